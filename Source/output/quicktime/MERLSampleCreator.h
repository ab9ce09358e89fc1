// The sample creator of the zel2 route: its frames are complete samples
// already, so the sample is the frame's own bytes. Owns nothing.
#pragma once

#include "output/quicktime/SampleCreator.h"

namespace ZELCapture {

class MERLSampleCreator : public SampleCreator {
public:
    MERLSampleCreator() = default;
    // Records the frame's data and used size; the frame count is not needed.
    size_t create(CompressedCaptureBuffer* buffer, unsigned frameCount) override;
    const unsigned char* sampleBuffer() const override { return m_data; }
    size_t sampleBufferSize() const override { return m_usedDataSize; }

private:
    const unsigned char* m_data = nullptr;
    size_t m_usedDataSize = 0;
};

} // namespace ZELCapture
