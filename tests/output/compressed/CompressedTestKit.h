// Doubles for the compressed-video tests: encoded frames that tell their
// number, a pass-through sample creator, and a writer that records what
// reaches it (and can be told to fail).
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZELCapture/ZELException.h"
#include "core/images/CaptureBuffer.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/compressed/CompressedVideoWriter.h"
#include "output/quicktime/SampleCreator.h"

namespace compressedtest {

using namespace ZELCapture;

// An encoded frame of `periods` periods at `rate` whose 8 bytes hold `number`
// twice; the caller owns it (and its slot).
inline std::unique_ptr<CompressedCaptureBuffer> frame(uint32_t number, int periods, float rate, bool key = false)
{
    auto* slot = new CaptureBuffer(nullptr, 0);
    slot->m_periods = periods;
    slot->m_rate = rate;
    auto* data = static_cast<unsigned char*>(std::malloc(8));
    std::memcpy(data, &number, 4);
    std::memcpy(data + 4, &number, 4);
    return std::make_unique<CompressedCaptureBuffer>(slot, 8, 8, data, key);
}

inline uint32_t numberOf(std::string const& sample)
{
    uint32_t n = 0;
    if (sample.size() >= 4)
        std::memcpy(&n, sample.data(), 4);
    return n;
}

// The frame's own bytes are the sample, as on the zel2 route.
class PassThroughSampleCreator : public SampleCreator {
public:
    size_t create(CompressedCaptureBuffer* buffer, unsigned frameCount) override
    {
        m_data = buffer->m_data;
        m_size = size_t(buffer->m_usedDataSize);
        frameCounts.push_back(frameCount);
        return m_size;
    }
    const unsigned char* sampleBuffer() const override { return m_data; }
    size_t sampleBufferSize() const override { return m_size; }

    std::vector<unsigned> frameCounts;

private:
    unsigned char* m_data = nullptr;
    size_t m_size = 0;
};

class RecordingWriter final : public CompressedVideoWriter {
public:
    struct Sample {
        std::string bytes;
        long long duration;
        bool keyFrame;
    };
    void start() override { calls.push_back("start"); }
    void stop() override { calls.push_back("stop"); }
    void pause() override { calls.push_back("pause"); }
    void unpause() override { calls.push_back("unpause"); }
    void writeCompressedSample(const unsigned char* data, int size, long long duration, bool keyFrame) override
    {
        if (failAt != 0 && int(samples.size()) + 1 == failAt)
            throw ZELException("disk full");
        samples.push_back(Sample{std::string(reinterpret_cast<const char*>(data), size_t(size)), duration, keyFrame});
    }
    std::vector<uint32_t> numbers() const
    {
        std::vector<uint32_t> out;
        for (auto const& s : samples)
            out.push_back(numberOf(s.bytes));
        return out;
    }

    std::vector<Sample> samples;
    std::vector<std::string> calls;
    int failAt = 0; // the sample (from 1) that throws
};

} // namespace compressedtest
