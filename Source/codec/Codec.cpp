#include "codec/Codec.h"

#include "codec/CodecAssert.h"

namespace {

std::unique_ptr<ThreadTimingBreakdown[]> unsetRecords()
{
    std::unique_ptr<ThreadTimingBreakdown[]> records(new ThreadTimingBreakdown[Codec::kThreadRecords]);
    for (int k = 0; k < Codec::kThreadRecords; ++k)
        records[k] = {nullptr, -1};
    return records;
}

} // namespace

Codec::Codec()
    : m_encodeTiming(nullptr),
      m_decodeTiming(nullptr),
      m_encodeThreads(unsetRecords()),
      m_decodeThreads(unsetRecords())
{
}

Codec::~Codec() = default;

void Codec::setTimingBreakdownEncode(ITimingBreakdown* hook)
{
    m_encodeTiming = hook;
    for (int k = 0; k < kThreadRecords; ++k)
        m_encodeThreads[k] = {hook, k};
}

void Codec::setTimingBreakdownDecode(ITimingBreakdown* hook)
{
    m_decodeTiming = hook;
    for (int k = 0; k < kThreadRecords; ++k)
        m_decodeThreads[k] = {hook, k};
}

ThreadTimingBreakdown* Codec::timingBreakdownEncodeForThread(int thread)
{
    CODEC_ASSERT(thread >= 0 && thread < kThreadRecords);
    return &m_encodeThreads[thread];
}

ThreadTimingBreakdown* Codec::timingBreakdownDecodeForThread(int thread)
{
    CODEC_ASSERT(thread >= 0 && thread < kThreadRecords);
    return &m_decodeThreads[thread];
}
