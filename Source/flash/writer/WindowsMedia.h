// The Windows bitmap and sound header records the SWF writer is written
// against. Plain values in their Windows layouts.
#pragma once

#include <cstdint>

#pragma pack(push, 2)
struct tagBITMAPINFOHEADER {
    uint32_t biSize;        // 40
    int32_t biWidth;
    int32_t biHeight;       // positive: the first memory row is the bottom row
    uint16_t biPlanes;      // 1
    uint16_t biBitCount;
    uint32_t biCompression; // 0: uncompressed
    uint32_t biSizeImage;   // bytes; 0: computed from the rows
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct tagRGBQUAD {
    uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct tagBITMAPINFO {
    tagBITMAPINFOHEADER bmiHeader;
    tagRGBQUAD bmiColors[1];
};

struct tWAVEFORMATEX {
    uint16_t wFormatTag; // 1: PCM
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(tagBITMAPINFOHEADER) == 40, "the Windows bitmap header is 40 bytes");
static_assert(sizeof(tWAVEFORMATEX) == 18, "the Windows sound format header is 18 bytes");
