// Shared fixtures of the codec's low-layer tests: the three variants of each
// routine side by side, and planes with known content.
#pragma once

#include "codec/CPUFeatures.h"
#include "codec/PlaneCoder.h"
#include "codec/ZelDCT4x4Settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace codectest {

struct PlaneCoderVariant {
    std::string name;
    ZELCapture::codec::PlaneEncoder encode;
    ZELCapture::codec::PlaneDecoder decode;
    bool needsSSSE3;
};

inline std::vector<PlaneCoderVariant> planeCoderVariants()
{
    return {{"C", h261_compress_16x8_block_C, h261_decompress_16x8_block_C, false},
            {"SSE2", h261_compress_16x8_block_SSE2, h261_decompress_16x8_block_SSE2, false},
            {"SSSE3", h261_compress_16x8_block_SSSE3, h261_decompress_16x8_block_SSSE3, true}};
}

inline bool runnable(PlaneCoderVariant const& v) { return !v.needsSSSE3 || has_ssse3(); }

struct alignas(16) Plane {
    unsigned char s[128];
    __m128i* vectors() { return reinterpret_cast<__m128i*>(s); }
    bool operator==(Plane const& o) const { return std::equal(s, s + 128, o.s); }
};

// Samples in 16..240, as the colour conversion gives them.
inline Plane noisePlane(std::mt19937& rng, int lo = 16, int hi = 240)
{
    std::uniform_int_distribution<int> d(lo, hi);
    Plane p;
    for (auto& v : p.s)
        v = static_cast<unsigned char>(d(rng));
    return p;
}

// Text-like screen content: a flat background with a few sharp strokes.
inline Plane screenPlane(std::mt19937& rng)
{
    Plane p;
    std::uniform_int_distribution<int> bg(16, 240), coin(0, 9);
    int background = bg(rng), ink = bg(rng);
    for (int i = 0; i < 128; ++i)
        p.s[i] = static_cast<unsigned char>(coin(rng) < 2 ? ink : background);
    return p;
}

inline Plane gradientPlane(int dx, int dy, int base)
{
    Plane p;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            p.s[y * 16 + x] = static_cast<unsigned char>(std::clamp(base + dx * x + dy * y, 16, 240));
    return p;
}

// A writer buffer with room for `planes` planes, its size exactly what the
// coder asks for so AddressSanitizer sees any write past it.
struct RowBuffer {
    std::vector<unsigned char> bytes;
    explicit RowBuffer(int blocks) : bytes(ZELCapture::codec::rowBufferBytes(blocks)) {}
};

inline ZELCapture::codec::SettingsPtr settingsFor(int q) { return ZELCapture::codec::makeSettings(q); }

} // namespace codectest
