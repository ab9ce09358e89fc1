#include "platform/flashsdk/FPrimitives.h"

#include <algorithm>
#include <initializer_list>

using platform::flashsdk::bitsForSigned;

namespace {

unsigned signedBits(std::initializer_list<int32_t> values)
{
    unsigned bits = 0;
    for (int32_t v : values)
        bits = std::max(bits, bitsForSigned(v));
    return bits;
}

} // namespace

void FString::WriteToSWFStream(FSWFStream* stream, bool nullTerminate)
{
    stream->WriteBytes(m_text.data(), m_text.size());
    if (nullTerminate)
        stream->WriteByte(0);
}

void FColor::WriteToSWFStream(FSWFStream* stream, bool withAlpha) const
{
    stream->WriteByte(m_r);
    stream->WriteByte(m_g);
    stream->WriteByte(m_b);
    if (withAlpha)
        stream->WriteByte(m_a);
}

void FRect::WriteToSWFStream(FSWFStream* stream) const
{
    unsigned bits = std::max(1u, signedBits({m_xmin, m_xmax, m_ymin, m_ymax}));
    stream->WriteBits(bits, 5);
    for (int32_t v : {m_xmin, m_xmax, m_ymin, m_ymax})
        stream->WriteSignedBits(v, bits);
    stream->FlushBits();
}

void FMatrix::WriteToSWFStream(FSWFStream* stream) const
{
    stream->WriteBits(m_hasScale, 1);
    if (m_hasScale) {
        unsigned bits = signedBits({m_scaleX, m_scaleY});
        stream->WriteBits(bits, 5);
        stream->WriteSignedBits(m_scaleX, bits);
        stream->WriteSignedBits(m_scaleY, bits);
    }
    stream->WriteBits(m_hasRotate, 1);
    if (m_hasRotate) {
        unsigned bits = signedBits({m_skew0, m_skew1});
        stream->WriteBits(bits, 5);
        stream->WriteSignedBits(m_skew0, bits);
        stream->WriteSignedBits(m_skew1, bits);
    }
    unsigned bits = signedBits({m_translateX, m_translateY});
    stream->WriteBits(bits, 5);
    stream->WriteSignedBits(m_translateX, bits);
    stream->WriteSignedBits(m_translateY, bits);
    stream->FlushBits();
}

void FCXFormWithAlpha::WriteToSWFStream(FSWFStream* stream) const
{
    unsigned bits = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_hasMult)
            bits = std::max(bits, bitsForSigned(m_mult[i]));
        if (m_hasAdd)
            bits = std::max(bits, bitsForSigned(m_add[i]));
    }
    // The field width has 4 bits: terms beyond 15-bit range are held at its ends.
    bits = std::min(bits, 15u);
    auto held = [](int16_t v) { return std::clamp<int32_t>(v, -16384, 16383); };
    stream->WriteBits(m_hasAdd, 1);
    stream->WriteBits(m_hasMult, 1);
    stream->WriteBits(bits, 4);
    if (m_hasMult)
        for (int16_t v : m_mult)
            stream->WriteSignedBits(held(v), bits);
    if (m_hasAdd)
        for (int16_t v : m_add)
            stream->WriteSignedBits(held(v), bits);
    stream->FlushBits();
}
