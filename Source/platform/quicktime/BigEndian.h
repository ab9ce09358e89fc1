// Big-endian byte building for the movie file's atoms and descriptions.
// Private to the quicktime layer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform::quicktime {

class ByteWriter {
public:
    void u8(uint8_t v) { m_bytes.push_back(v); }
    void u16(uint16_t v)
    {
        u8(uint8_t(v >> 8));
        u8(uint8_t(v));
    }
    void u24(uint32_t v)
    {
        u8(uint8_t(v >> 16));
        u16(uint16_t(v));
    }
    void u32(uint32_t v)
    {
        u16(uint16_t(v >> 16));
        u16(uint16_t(v));
    }
    void u64(uint64_t v)
    {
        u32(uint32_t(v >> 32));
        u32(uint32_t(v));
    }
    void i16(int16_t v) { u16(uint16_t(v)); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void fourcc(uint32_t v) { u32(v); }
    void zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    void bytes(const void* data, size_t n)
    {
        auto p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
    }
    // A Pascal string in a field of `fieldSize` bytes (count byte included).
    void pascal(std::string const& s, size_t fieldSize)
    {
        size_t n = s.size() < fieldSize - 1 ? s.size() : fieldSize - 1;
        u8(uint8_t(n));
        bytes(s.data(), n);
        zeros(fieldSize - 1 - n);
    }

    // An atom: its size is patched by end() once the children are written.
    size_t begin(uint32_t type)
    {
        size_t at = m_bytes.size();
        u32(0);
        fourcc(type);
        return at;
    }
    // A full atom: version and 24 bits of flags after the type.
    size_t beginFull(uint32_t type, uint8_t version, uint32_t flags)
    {
        size_t at = begin(type);
        u8(version);
        u24(flags);
        return at;
    }
    void end(size_t at) { patch32(at, uint32_t(m_bytes.size() - at)); }
    void patch32(size_t at, uint32_t v)
    {
        m_bytes[at] = uint8_t(v >> 24);
        m_bytes[at + 1] = uint8_t(v >> 16);
        m_bytes[at + 2] = uint8_t(v >> 8);
        m_bytes[at + 3] = uint8_t(v);
    }

    size_t size() const { return m_bytes.size(); }
    std::vector<uint8_t>& data() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

inline uint16_t readU16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t readU32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

} // namespace platform::quicktime
