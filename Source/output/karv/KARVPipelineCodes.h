// The message codes of the KARV route, between the capture actor's frame (2)
// and the handler actor's frame to write (4).
//
//   capture 2 -> rle 6                  captured frame (CaptureBuffer)
//   rle 8 -> pool 10                    one coded rectangle
//   rle 7 -> pool 9                     the frame's end (carries the capture slot)
//   pool 'cr  '|i -> worker i as 10     rectangle for worker i
//   pool 'cb  '|i -> worker i as 9      frame end for worker i
//   worker 12 -> pool 14                frame end with the frame's DRDT blocks
//   pool 12 -> handler 4                the same, in arrival order
//   rle 'quit' -> pool 15               end the workers
//   pool 'cq  '|i -> worker i 'quit'    end worker i
//   worker 'quit' -> pool 13            worker i has ended
// Payloads are CompressedCaptureBuffers; the receiver takes them out and owns them.
#pragma once

#include "platform/actorlib/Message.h"

namespace ZELCapture {
namespace KARVPipeline {

constexpr int kFrame = 6;
constexpr int kFrameEnd = 7;
constexpr int kRect = 8;
constexpr int kWorkerFrameEnd = 9;
constexpr int kWorkerRect = 10;
constexpr int kFinishedFrame = 12;
constexpr int kWorkerEnded = 13;
constexpr int kWorkerFinished = 14;
constexpr int kEndWorkers = 15;

// Per-worker codes: the worker's index in the low bits, below 32 (the codes
// end in a blank).
constexpr int kQuitWorker = ActorLib::fourcc("cq  ");
constexpr int kRectForWorker = ActorLib::fourcc("cr  ");
constexpr int kFrameEndForWorker = ActorLib::fourcc("cb  ");
constexpr unsigned kMaxWorkers = 32;

} // namespace KARVPipeline
} // namespace ZELCapture
