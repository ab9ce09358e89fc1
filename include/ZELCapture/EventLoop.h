// The host's thread runs its event loop while it waits, so that what the
// framework posts to that thread runs there (the Recorder runs it itself
// while it waits for its inputs).
#pragma once

namespace ZELCapture {

// Runs the calling thread's event loop for `seconds` (0: only what is due now).
void runEventLoop(double seconds);

} // namespace ZELCapture
