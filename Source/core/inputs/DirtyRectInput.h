// The input that writes one "/dirtyrect.dat" record per screen refresh while it
// runs: the rectangles as the window server reports them (global display
// coordinates), stamped with recording time. Records are written on the X event
// thread; the input is driven from the recorder's thread.
#pragma once

#include "ZELCapture/Handler.h"
#include "ZELCapture/MediaInput.h"
#include "core/screen/DirtyRectArray.h"

namespace ZELCapture {

class DirtyRectInput : public MediaInput {
public:
    DirtyRectInput();
    // Stops the refreshes first if still running.
    ~DirtyRectInput() override;

    // Set-up thread: the new handler is retained, the one it replaces released.
    void setCaptureHandler(Handler<DirtyRectInput, DirtyRectArray>* handler);

    void prepareCapture() override;
    // Registers for screen refreshes; throws SetupException when there is no
    // display to watch.
    void startCapture() override;
    void pauseCapture() override;
    void unpauseCapture() override;
    // Returns once no refresh is being written.
    void stopCapture() override;
    void getCaptureHandlers(std::set<CaptureHandler*>* handlers) override;
    int state() const override;
    std::string name() const override { return "DirtyRectInput"; }

    struct DirtyRectInputImpl;

private:
    DirtyRectInputImpl* m_pimpl;
};

} // namespace ZELCapture
