// The source side of a recording: every input the Recorder drives.
#pragma once

#include <set>
#include <string>

#include "ZELCapture/CaptureState.h"
#include "ZELCapture/ErrorObserver.h"
#include "ZELCapture/Object.h"

namespace ZELCapture {

class CaptureHandler;

class MediaInput : public virtual Object {
public:
    MediaInput();
    // Frees the observer set; no observer is released (they are not owned).
    ~MediaInput() override;

    // The Recorder calls these on the host's thread, in this order over a
    // recording; prepareCapture may reach Prepared later, on another thread.
    virtual void prepareCapture() = 0;
    virtual void startCapture() = 0;
    virtual void pauseCapture() = 0;
    virtual void unpauseCapture() = 0;
    virtual void stopCapture() = 0;
    // Adds every handler this input feeds to the caller's set.
    virtual void getCaptureHandlers(std::set<CaptureHandler*>* handlers) = 0;
    // A CaptureState code; may be read from any thread.
    virtual int state() const = 0;
    // The input's name in messages.
    virtual std::string name() const = 0;

    // Observers are changed on the set-up thread only, never while the input
    // runs; they must outlive their attachment.
    void attachObserver(ErrorObserver* observer);
    void detachObserver(ErrorObserver* observer);
    // Tells every observer that this input failed, on the calling thread.
    void notify();

protected:
    bool m_bIsRunning;
    std::set<ErrorObserver*> m_observers;
};

} // namespace ZELCapture
