// The SWF byte stream the tag kit writes into: little-endian values, bit
// fields most significant bit first, and tag records. One stream belongs to
// one writer at a time; it is not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum : uint16_t {
    kSWFTagEnd = 0,
    kSWFTagShowFrame = 1,
    kSWFTagDefineShape = 2,
    kSWFTagDoAction = 12,
    kSWFTagDefineSound = 14,
    kSWFTagSoundStreamBlock = 19,
    kSWFTagDefineBitsLossless = 20,
    kSWFTagDefineShape2 = 22,
    kSWFTagPlaceObject2 = 26,
    kSWFTagRemoveObject2 = 28,
    kSWFTagDefineShape3 = 32,
    kSWFTagDefineButton2 = 34,
    kSWFTagDefineBitsLossless2 = 36,
    kSWFTagSoundStreamHead2 = 45,
    kSWFTagDefineVideoStream = 60,
};

class FSWFStream {
public:
    FSWFStream() = default;

    // Byte-level writes first close a partly filled bit byte (its free bits are 0).
    void WriteByte(uint8_t value);
    void WriteWord(uint16_t value);
    void WriteDWord(uint32_t value);
    void WriteBytes(const void* data, size_t count);

    // The low `count` bits of `value` (count 0 to 32), most significant first.
    void WriteBits(uint32_t value, unsigned count);
    // A signed field of `count` bits (two's complement).
    void WriteSignedBits(int32_t value, unsigned count) { WriteBits(uint32_t(value), count); }
    // Closes a partly filled bit byte.
    void FlushBits();

    // Appends the whole of `other` (its bits flushed).
    void Append(FSWFStream& other);

    // One tag: the short header (code x 64 + length) for a body under 63 bytes,
    // else the long one (code x 64 + 63, then the u32 length). SoundStreamBlock
    // and the two lossless bitmap tags always take the long header.
    void AppendTag(uint16_t code, uint32_t length, const void* body);
    void AppendTag(uint16_t code, FSWFStream& body);

    // A record that cannot be encoded (a value too large for its field) writes
    // nothing and marks the stream failed; appending a failed stream fails the
    // stream appended to. A movie is never written from a failed stream.
    void MarkFailed() { m_failed = true; }
    bool Failed() const { return m_failed; }

    // Bytes written so far, a partly filled bit byte included.
    uint32_t Size() const;
    // The stream's bytes (FlushBits first to include a partial bit byte); valid
    // until the next write.
    const uint8_t* Memory() const { return m_bytes.data(); }
    std::vector<uint8_t> const& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint8_t m_bitByte = 0;
    unsigned m_bitCount = 0; // bits already set in m_bitByte
    bool m_failed = false;
};

namespace platform::flashsdk {

// Bits an unsigned field needs for `value` (0 for 0).
unsigned bitsForUnsigned(uint32_t value);
// Bits a two's-complement field needs for `value` (0 for 0, 1 for -1).
unsigned bitsForSigned(int32_t value);

} // namespace platform::flashsdk
