// Turns one encoded screen frame into the bytes of one video sample. Owned
// through a shared pointer by the compressed-video handler that calls it, on
// the handler actor's thread, one frame at a time.
#pragma once

namespace ZELCapture {

class CompressedCaptureBuffer;

class SampleCreator {
public:
    virtual ~SampleCreator() = default;
    // Builds the sample for `buffer`, which stands for `frameCount` frame
    // periods; returns its size in bytes. The sample stays valid until the
    // next create, or while `buffer` lives for creators that pass its bytes on.
    virtual int create(CompressedCaptureBuffer* buffer, unsigned frameCount) = 0;
    virtual unsigned char* sampleBuffer() = 0;
    virtual int sampleBufferSize() = 0;
};

} // namespace ZELCapture
