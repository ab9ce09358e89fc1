// PNG pictures for the 'png ' sessions: 8-bit RGB, rows unfiltered, deflated
// at zlib's default level like libavcodec's PNG encoder, but in stripes of
// rows on the worker pool (each stripe primed with the 32 KiB before it), so
// that one picture uses several cores and is done when the call returns.
// One encoder per session; one thread uses it at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::quicktime {

// Where the picture's 8-bit red, green and blue sit in each source pixel.
struct RgbSource {
    const uint8_t* base;
    size_t rowBytes;
    int bytesPerPixel; // 3 or 4
    int red, green, blue;
};

// Rows [firstRow, firstRow + rows) of `source` as packed 8-bit R, G, B, each
// row `outStride` bytes after the one before. Any thread.
void rgbRows(RgbSource const& source, int width, int firstRow, int rows, uint8_t* out, size_t outStride);

class PngStripes {
public:
    // The whole PNG file of the width x height picture into `out` (replaced).
    // False when zlib fails (out of memory).
    bool encode(RgbSource const& source, int width, int height, std::vector<uint8_t>* out);

private:
    struct Stripe {
        std::vector<uint8_t> raw;        // filter bytes and RGB rows
        std::vector<uint8_t> dictionary; // the raw bytes before the stripe
        std::vector<uint8_t> deflated;
        uint32_t adler = 1;
        bool ok = false;
    };
    std::vector<Stripe> m_stripes;
};

} // namespace platform::quicktime
