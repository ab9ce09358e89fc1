#include "platform/flashsdk/FSWFStream.h"

#include <cstring>
#include <limits>

namespace platform::flashsdk {

unsigned bitsForUnsigned(uint32_t value)
{
    unsigned bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

unsigned bitsForSigned(int32_t value)
{
    if (value == 0)
        return 0;
    // A negative value needs the bits of its complement plus the sign.
    uint32_t magnitude = value < 0 ? ~uint32_t(value) : uint32_t(value);
    return bitsForUnsigned(magnitude) + 1;
}

} // namespace platform::flashsdk

void FSWFStream::WriteByte(uint8_t value)
{
    FlushBits();
    m_bytes.push_back(value);
}

void FSWFStream::WriteWord(uint16_t value)
{
    WriteByte(uint8_t(value));
    WriteByte(uint8_t(value >> 8));
}

void FSWFStream::WriteDWord(uint32_t value)
{
    WriteWord(uint16_t(value));
    WriteWord(uint16_t(value >> 16));
}

void FSWFStream::WriteBytes(const void* data, size_t count)
{
    FlushBits();
    if (count == 0)
        return;
    auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + count);
}

void FSWFStream::WriteBits(uint32_t value, unsigned count)
{
    for (unsigned i = count; i-- > 0;) {
        m_bitByte = uint8_t(m_bitByte | (((value >> i) & 1u) << (7 - m_bitCount)));
        if (++m_bitCount == 8) {
            m_bytes.push_back(m_bitByte);
            m_bitByte = 0;
            m_bitCount = 0;
        }
    }
}

void FSWFStream::FlushBits()
{
    if (m_bitCount == 0)
        return;
    m_bytes.push_back(m_bitByte);
    m_bitByte = 0;
    m_bitCount = 0;
}

void FSWFStream::Append(FSWFStream& other)
{
    other.FlushBits();
    if (other.m_failed)
        m_failed = true;
    WriteBytes(other.m_bytes.data(), other.m_bytes.size());
}

void FSWFStream::AppendTag(uint16_t code, uint32_t length, const void* body)
{
    bool alwaysLong = code == kSWFTagSoundStreamBlock || code == kSWFTagDefineBitsLossless
        || code == kSWFTagDefineBitsLossless2;
    if (length < 63 && !alwaysLong) {
        WriteWord(uint16_t(code << 6 | length));
    } else {
        WriteWord(uint16_t(code << 6 | 63));
        WriteDWord(length);
    }
    WriteBytes(body, length);
}

void FSWFStream::AppendTag(uint16_t code, FSWFStream& body)
{
    body.FlushBits();
    if (body.m_failed)
        m_failed = true;
    AppendTag(code, body.Size(), body.Memory());
}

uint32_t FSWFStream::Size() const
{
    size_t size = m_bytes.size() + (m_bitCount ? 1 : 0);
    return size > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(size);
}
