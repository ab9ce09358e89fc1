// The lossless bitmap tags, DefineBitsLossless (20) and DefineBitsLossless2
// (36, with alpha). The pixels are deflated with zlib at level 9 when the tag
// is made; the tag keeps only the compressed data. It takes its character ID
// from `movie` when made.
//
// Formats: 3, 8-bit colour-mapped (rows padded to 4 bytes; a colour table of
// `colourCount` entries (1 to 256; none given: black), RGB for DefineBitsLossless, RGBA for
// DefineBitsLossless2); 4, 15-bit RGB (big-endian pixels, rows padded to 4
// bytes); 5, 32-bit pixels (XRGB, or ARGB for DefineBitsLossless2), in rows top
// down. `pixels` must hold height rows of that size; it is only read.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/flashsdk/FObj.h"

class FDTDefineBitsLosslessBase : public FDT {
public:
    uint16_t ID() override { return m_id; }
    void WriteToSWFStream(FSWFStream* stream) override;
    // The compressed colour table and pixels as written.
    std::vector<uint8_t> const& CompressedData() const { return m_data; }
    // Bytes one row of `format` takes for `width` pixels (0 for an unknown format).
    static uint32_t RowBytes(int format, uint32_t width);

protected:
    FDTDefineBitsLosslessBase(uint16_t code, FObjCollection* movie, int format, uint16_t width, uint16_t height,
                              int colourCount, const void* colourTable, const void* pixels);

private:
    uint16_t m_code;
    uint16_t m_id;
    uint8_t m_format;
    uint16_t m_width, m_height;
    int m_colourCount;
    std::vector<uint8_t> m_data;
};

class FDTDefineBitsLossless : public FDTDefineBitsLosslessBase {
public:
    FDTDefineBitsLossless(FObjCollection* movie, int format, uint16_t width, uint16_t height, int colourCount,
                          const void* colourTable, const void* pixels)
        : FDTDefineBitsLosslessBase(kSWFTagDefineBitsLossless, movie, format, width, height, colourCount, colourTable,
                                    pixels) {}
};

class FDTDefineBitsLossless2 : public FDTDefineBitsLosslessBase {
public:
    FDTDefineBitsLossless2(FObjCollection* movie, int format, uint16_t width, uint16_t height, int colourCount,
                           const void* colourTable, const void* pixels)
        : FDTDefineBitsLosslessBase(kSWFTagDefineBitsLossless2, movie, format, width, height, colourCount,
                                    colourTable, pixels) {}
};
