// Receives the cursor of every screen frame on the zel2 route, where the
// cursor is not painted into the frames. start and stop come on the
// Recorder's thread, before the first and after the last frame; cursorEvent
// on the handler actor's thread, one frame at a time.
#pragma once

namespace ZELCapture {

class CursorBuffer;

class CursorDataHandler {
public:
    virtual ~CursorDataHandler() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // The cursor of a frame that stands for `frameCount` periods at
    // `timeScale` frames per second; `flipped` when the frame's first row is
    // its bottom. The cursor is the frame's own copy: it may be changed.
    virtual void cursorEvent(CursorBuffer* cursor, bool flipped, int frameCount, int timeScale) = 0;
};

} // namespace ZELCapture
