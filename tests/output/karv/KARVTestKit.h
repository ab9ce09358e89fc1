// Helpers for the KARV stream tests: pictures of known pixels, a byte
// notation for expected streams, and a frame decoder built on the codec's
// own bounded decoder and zlib's inflate.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/images/ZELImage.h"
#include "output/karv/DRDTBlock.h"
#include "output/karv/DeltaRLE.h"
#include "output/karv/DirtyRectUtil.h"

namespace karvtest {

constexpr uint32_t kBGRA = 0x42475241;
constexpr uint32_t kARGB = 32;

// A packed 4-byte-pixel picture.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;

    Picture() = default;
    Picture(int w, int h, uint32_t fill = 0) : width(w), height(h), bytes(size_t(w) * size_t(h) * 4)
    {
        for (int i = 0; i < w * h; ++i)
            set(i % w, i / w, fill);
    }
    unsigned char* at(int x, int y) { return bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    const unsigned char* at(int x, int y) const
    {
        return bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    }
    uint32_t get(int x, int y) const
    {
        uint32_t v;
        std::memcpy(&v, at(x, y), 4);
        return v;
    }
    void set(int x, int y, uint32_t v) { std::memcpy(at(x, y), &v, 4); }
};

// Memory bytes of a pixel as a little-endian word (byte 0 lowest).
inline uint32_t pixel(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3)
{
    return uint32_t(b0) | (uint32_t(b1) << 8) | (uint32_t(b2) << 16) | (uint32_t(b3) << 24);
}

// "3 A 0 1": numbers are bytes, names are pixels stored as their 3 colour
// bytes (memory bytes 0 to 2, the 'BGRA' layout).
inline std::vector<unsigned char> bytesOf(std::string const& text, std::map<std::string, uint32_t> const& pixels)
{
    std::vector<unsigned char> out;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        auto named = pixels.find(token);
        if (named != pixels.end()) {
            for (int i = 0; i < 3; ++i)
                out.push_back(static_cast<unsigned char>(named->second >> (8 * i)));
        } else {
            out.push_back(static_cast<unsigned char>(std::stoi(token)));
        }
    }
    return out;
}

// Fills a picture with pixels from a small palette (runs happen) or fully random.
inline void fillRandom(Picture& p, std::mt19937& rng, int paletteSize)
{
    std::uniform_int_distribution<uint32_t> any;
    std::vector<uint32_t> palette;
    for (int i = 0; i < paletteSize; ++i)
        palette.push_back(any(rng));
    std::uniform_int_distribution<int> pick(0, paletteSize - 1);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.set(x, y, paletteSize > 0 ? palette[size_t(pick(rng))] : any(rng));
}

// The pixel as a decoder of `mask` gives it back: bits outside the mask set.
inline uint32_t decoded(uint32_t value, unsigned mask)
{
    return mask == 0xFFFFFFFFu ? value : (value | ~mask);
}

inline std::vector<unsigned char> inflateAll(const unsigned char* data, size_t length)
{
    std::vector<unsigned char> out;
    z_stream s{};
    if (inflateInit(&s) != Z_OK)
        throw std::runtime_error("inflateInit");
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = uInt(length);
    unsigned char chunk[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        s.next_out = chunk;
        s.avail_out = sizeof chunk;
        result = inflate(&s, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - s.avail_out));
        if (result == Z_BUF_ERROR && s.avail_in == 0)
            break;
    }
    const bool complete = result == Z_STREAM_END && s.avail_in == 0;
    inflateEnd(&s);
    if (!complete)
        throw std::runtime_error("not one complete zlib stream");
    return out;
}

// Decodes a frame's DRDT blocks (one per rectangle) onto `picture`; the
// payloads are zlib streams when `deflated`. Throws on any fault.
inline void decodeFrame(const unsigned char* data, size_t length, std::vector<CGRect> const& rects, bool deflated,
                        unsigned mask, Picture& picture)
{
    std::vector<ZELCapture::DRDTBlock::Payload> blocks;
    if (!ZELCapture::DRDTBlock::split(data, length, &blocks))
        throw std::runtime_error("malformed DRDT blocks");
    if (blocks.size() != rects.size())
        throw std::runtime_error("block count " + std::to_string(blocks.size()) + " for " +
                                 std::to_string(rects.size()) + " rectangles");
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::vector<unsigned char> stream;
        if (deflated)
            stream = inflateAll(blocks[i].data, blocks[i].length);
        else
            stream.assign(blocks[i].data, blocks[i].data + blocks[i].length);
        const auto r = ZELCapture::DirtyRectUtil::pixelRect(rects[i]);
        const long used = DeltaRLE::decompress32(picture.bytes.data(), stream.data(), stream.size(), picture.width,
                                                 picture.height, r.x, r.y, r.width, r.height, mask);
        if (used != long(stream.size()))
            throw std::runtime_error("corrupt DeltaRLE stream in block " + std::to_string(i));
    }
}

} // namespace karvtest
