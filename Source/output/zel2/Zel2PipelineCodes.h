// The message codes of the zel2 route, between the capture actor's frame (2)
// and the handler actor's frame to write (4).
//
//   capture 2 -> "sam" 23      captured frame (CompressedCaptureBuffer with its slot)
//   "sam" 25 -> handler 4      coded frame (the same buffer, its data a zel2 frame)
//   "sam" 26 -> capture 0      a frame not coded (the priming frame): the buffer is free
//   'quit' capture -> "sam" -> handler
// The payload travels with its ownership; the receiver takes it out of the message.
#pragma once

namespace ZELCapture {
namespace Zel2Pipeline {

constexpr int kFrame = 23;
constexpr int kCodedFrame = 25;
constexpr int kUncodedFrame = 26;

} // namespace Zel2Pipeline
} // namespace ZELCapture
