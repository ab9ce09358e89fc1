// An input that records every mouse-button event of every application while it
// runs: the Carbon button number times 2, plus 1 for a release. Abstract: a host
// that derives from it supplies state() and name(). Events are written on the X
// event thread; the input is driven from the recorder's thread.
#pragma once

#include "ZELCapture/Handler.h"
#include "ZELCapture/MediaInput.h"

namespace ZELCapture {

class CursorActionInput : public MediaInput {
public:
    CursorActionInput();
    // Removes the event handlers if still installed.
    ~CursorActionInput() override;

    // Set-up thread: the new handler is retained, the one it replaces released.
    void setCaptureHandler(Handler<CursorActionInput, int>* handler);

    // Installs the mouse-down and mouse-up handlers; throws SetupException when
    // there is no display (or no XInput 2) to watch.
    void prepareCapture() override;
    void startCapture() override;
    void pauseCapture() override;
    void unpauseCapture() override;
    // Removes the handlers; returns once none is running.
    void stopCapture() override;
    void getCaptureHandlers(std::set<CaptureHandler*>* handlers) override;

    struct CursorActionInputImpl;

private:
    CursorActionInputImpl* m_pimpl;
};

} // namespace ZELCapture
