#include "platform/flashsdk/FDTDefineBitsLossless.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

uint32_t FDTDefineBitsLosslessBase::RowBytes(int format, uint32_t width)
{
    switch (format) {
    case 3: return (width + 3) & ~3u;
    case 4: return (width * 2 + 3) & ~3u;
    case 5: return width * 4;
    default: return 0;
    }
}

FDTDefineBitsLosslessBase::FDTDefineBitsLosslessBase(uint16_t code, FObjCollection* movie, int format, uint16_t width,
                                                     uint16_t height, int colourCount, const void* colourTable,
                                                     const void* pixels)
    : m_code(code), m_id(movie ? movie->Increment() : 0), m_format(uint8_t(format)), m_width(width),
      m_height(height), m_colourCount(format == 3 ? std::clamp(colourCount, 1, 256) : 0)
{
    // Colour table and pixels go through one deflate stream.
    size_t entryBytes = code == kSWFTagDefineBitsLossless2 ? 4 : 3;
    size_t tableBytes = format == 3 ? size_t(m_colourCount) * entryBytes : 0; // no table given: all black
    size_t pixelBytes = pixels ? size_t(RowBytes(format, width)) * height : 0;
    std::vector<uint8_t> raw(tableBytes + pixelBytes);
    if (tableBytes && colourTable)
        std::memcpy(raw.data(), colourTable, tableBytes);
    if (pixelBytes)
        std::memcpy(raw.data() + tableBytes, pixels, pixelBytes);

    uLongf size = compressBound(uLong(raw.size()));
    m_data.resize(size);
    if (compress2(m_data.data(), &size, raw.data(), uLong(raw.size()), 9) != Z_OK)
        throw std::bad_alloc(); // the only failure with a large enough output is running out of memory
    m_data.resize(size);
}

void FDTDefineBitsLosslessBase::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream body;
    body.WriteWord(m_id);
    body.WriteByte(m_format);
    body.WriteWord(m_width);
    body.WriteWord(m_height);
    if (m_format == 3)
        body.WriteByte(uint8_t(m_colourCount - 1));
    body.WriteBytes(m_data.data(), m_data.size());
    stream->AppendTag(m_code, body);
}
