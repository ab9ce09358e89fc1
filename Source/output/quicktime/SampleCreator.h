// Turns one encoded screen frame into the bytes of one QuickTime video
// sample. The compressed-video handler owns its creator (through a shared
// pointer) and calls it on its writing thread only.
#pragma once

#include <cstddef>

namespace ZELCapture {

class CompressedCaptureBuffer;

class SampleCreator {
public:
    virtual ~SampleCreator() = default;
    // Builds the sample of `buffer`, a frame standing for `frameCount` frame
    // periods; answers its size in bytes.
    virtual size_t create(CompressedCaptureBuffer* buffer, unsigned frameCount) = 0;
    // The last sample built: valid until the next create, or, for a creator
    // that passes the frame's own bytes through, while that frame lives.
    virtual const unsigned char* sampleBuffer() const = 0;
    virtual size_t sampleBufferSize() const = 0;
};

} // namespace ZELCapture
