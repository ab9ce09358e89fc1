// What a poller subtracts from the current time to stamp a sample.
#pragma once

namespace ZELCapture {

class PollerTimeOffsetProvider {
public:
    virtual ~PollerTimeOffsetProvider() = default;
    // Seconds to subtract from CFAbsoluteTimeGetCurrent(): the pauses so far.
    // Read on the poll thread.
    virtual double offset() const = 0;
};

} // namespace ZELCapture
