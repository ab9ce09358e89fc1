// The write thread of a CursorScreenComposite: hands every captured slot of
// the ring, oldest first, to the input's video handler, then frees the slot.
//
// Runs its own thread (priority 15, round robin). It ends when the composite's
// keepWriting() is false; the composite's stop sequence wakes it by marking
// every slot captured, and it then writes nothing. The composite must outlive it.
#pragma once

#include "core/foundation/Thread.h"

namespace ZELCapture {

class CaptureBufferArray;
class CursorScreenComposite;
class VideoCaptureHandler;

class WriteThread : public Thread {
public:
    // Retains the ring and the handler (required).
    WriteThread(CaptureBufferArray* buffers, VideoCaptureHandler* handler, CursorScreenComposite* composite);
    ~WriteThread() override;

    void run() override;
    // Called after every frame handed over; does nothing here.
    virtual void doAdditionalWriting() {}

protected:
    CaptureBufferArray* m_pCaptureBuffers;
    VideoCaptureHandler* m_pCaptureHandler;
    CursorScreenComposite* m_pComposite;
};

} // namespace ZELCapture
