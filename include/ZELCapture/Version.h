// The framework's version and a quick self-check a host can run at start-up.
#pragma once

namespace ZELCapture {

const char* versionString();
// Runs the clock and a short fixed-rate timer; prints what it found; true when all is well.
bool selfCheck();

} // namespace ZELCapture
