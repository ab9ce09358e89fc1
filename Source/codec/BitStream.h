// The bit stream of one coded block row: least significant bit first through
// little-endian 32-bit words. One per row and per worker; never shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct BitStream {
    uint32_t* m_start;     // first word of the stream
    uint32_t m_startBit;   // bit of m_start where the stream begins (0 for every codec stream)
    uint32_t* m_current;   // word holding the next bit
    uint32_t m_bit;        // next bit within m_current, 0..31
    // Reading only: bytes readable from m_start. A read past them fails the
    // plane being decoded and touches no memory beyond them.
    size_t m_limitBytes;
    bool m_overrun;

    BitStream() {} // sets nothing: the sessions set every field per row

    // Points the writer at a row buffer (4-byte multiple, see
    // ZELCapture::codec::rowBufferBytes) and clears its first word.
    void startWriting(unsigned char* row)
    {
        m_start = m_current = reinterpret_cast<uint32_t*>(row);
        m_startBit = m_bit = 0;
        m_limitBytes = 0;
        m_overrun = false;
        storeWord(m_current, 0);
    }

    // Points the reader at `bytes` bytes of coded data (any alignment).
    void startReading(const unsigned char* data, size_t bytes)
    {
        m_start = m_current = reinterpret_cast<uint32_t*>(const_cast<unsigned char*>(data));
        m_startBit = m_bit = 0;
        m_limitBytes = bytes;
        m_overrun = false;
    }

    size_t position() const { return static_cast<size_t>(m_current - m_start) * 32 + m_bit; }
    // Bytes the stream occupies so far: whole bytes, the last one partly used.
    size_t byteLength() const { return (position() - m_startBit + 7) / 8; }

    // Writer. 1 <= n <= 32, value < 2^n.
    void write(uint32_t value, uint32_t n)
    {
        if (m_bit == 0)
            storeWord(m_current, 0);
        storeWord(m_current, loadWord(m_current) | (value << m_bit));
        if (m_bit + n > 32)
            storeWord(m_current + 1, value >> (32 - m_bit));
        m_bit += n;
        if (m_bit >= 32) {
            ++m_current;
            m_bit -= 32;
        }
    }

    // Moves the writer back to bit p, clearing the bits from p upward in that word.
    void rewind(size_t p)
    {
        m_current = m_start + p / 32;
        m_bit = static_cast<uint32_t>(p % 32);
        uint32_t keep = m_bit ? (0xFFFFFFFFu >> (32 - m_bit)) : 0;
        storeWord(m_current, loadWord(m_current) & keep);
    }

    // Reader. The next n bits (n <= 32); bits past the data read as 0.
    uint32_t peek(uint32_t n) const
    {
        size_t word = static_cast<size_t>(m_current - m_start);
        uint64_t bits = readableWord(word) >> m_bit;
        if (m_bit + n > 32)
            bits |= static_cast<uint64_t>(readableWord(word + 1)) << (32 - m_bit);
        return n >= 32 ? static_cast<uint32_t>(bits) : static_cast<uint32_t>(bits & ((1u << n) - 1));
    }

    // Advances by n bits; past the data's end the reader stops there and fails.
    void skip(uint32_t n)
    {
        size_t p = position() + n;
        if (p > m_limitBytes * 8) {
            m_overrun = true;
            p = m_limitBytes * 8;
        }
        m_current = m_start + p / 32;
        m_bit = static_cast<uint32_t>(p % 32);
    }

    uint32_t read(uint32_t n)
    {
        uint32_t v = peek(n);
        skip(n);
        return v;
    }

private:
    static uint32_t loadWord(const uint32_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static void storeWord(uint32_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

    uint32_t readableWord(size_t word) const
    {
        size_t first = word * 4;
        if (first + 4 <= m_limitBytes)
            return loadWord(m_start + word);
        uint32_t v = 0;
        auto* bytes = reinterpret_cast<const unsigned char*>(m_start);
        for (size_t i = first; i < m_limitBytes && i < first + 4; ++i)
            v |= static_cast<uint32_t>(bytes[i]) << (8 * (i - first));
        return v;
    }
};

using BitStreamWriter = BitStream;
using BitStreamReader = BitStream;
