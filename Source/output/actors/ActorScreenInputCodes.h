// The message codes every screen pipeline shares. Route-specific codes lie
// between kCapturedFrame and kFrameToWrite.
#pragma once

#include "platform/actorlib/Message.h"

namespace ZELCapture {
namespace ScreenPipeline {

constexpr int kBufferFree = 0;      // to capture: a buffer is free (payload: the buffer)
constexpr int kFrameTick = 1;       // screen timer's 'timr' at the capture actor
constexpr int kCapturedFrame = 2;   // capture -> first actor of the route (payload: the buffer)
constexpr int kDrained = 3;         // capture -> receiver as 'pawd': every buffer is home
constexpr int kFrameToWrite = 4;    // last actor of the route -> handler (payload: the route's)
constexpr int kBufferWritten = 5;   // handler -> capture as kBufferFree (payload: the buffer)
constexpr int kCursorImage = 28;    // cursor capture -> capture (payload: Buffer<CursorBuffer*>)
constexpr int kCursorTick = 29;     // cursor timer's 'timr' at the cursor-capture actor
constexpr int kCursorTaken = 30;    // capture -> cursor capture: the image was copied

constexpr int kPause = ActorLib::fourcc("paws");
constexpr int kPaused = ActorLib::fourcc("pawd");
constexpr int kResume = ActorLib::fourcc("resm");

} // namespace ScreenPipeline
} // namespace ZELCapture
