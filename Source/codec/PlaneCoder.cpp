#include "codec/PlaneCoder.h"

#include "codec/HuffmanCodec.h"
#include "codec/Transform4x4.h"
#include "codec/VectorConstants.h"

#include <cstring>

using namespace ZELCapture::codec;

namespace {

template <int N, int L>
inline void put(BitStream& w, HuffmanCodec<N, L> const& table, int symbol)
{
    w.write(table.code[symbol], table.length[symbol]);
}

template <int N, int L>
inline int take(BitStream& r, HuffmanCodec<N, L> const& table)
{
    int s = table.lookup[r.peek(L)];
    if (s < 0) { // no code starts with these bits: not a stream of ours
        r.m_overrun = true;
        return 0;
    }
    r.skip(table.length[s]);
    if (s == HuffmanCodec<N, L>::kEscape)
        s = static_cast<int>(r.read(N));
    return s;
}

bool hasTables(const ZelDCT4x4Settings* s) { return s->Q >= kMinQuantiser && s->Q <= kMaxQuantiser; }

void writeRaw(BitStream& w, const unsigned char* samples)
{
    w.write(1, 2);
    for (int i = 0; i < 128; i += 4) {
        uint32_t word;
        std::memcpy(&word, samples + i, 4);
        w.write(word, 32);
    }
}

// Levels of one strip's four sub-blocks in scan order, per variant.
struct PlainStrip {
    static void levels(const unsigned char* strip, ZelDCT4x4Settings* s, int (*out)[16])
    {
        for (int b = 0; b < 4; ++b) {
            int natural[4][4];
            dct_8s_32s_C(reinterpret_cast<unsigned char(*)[16]>(const_cast<unsigned char*>(strip + 4 * b)),
                         natural, s);
            for (int k = 0; k < 16; ++k)
                out[b][k] = (&natural[0][0])[kScanToNatural[k]];
        }
    }
};

template <void (*Transform)(V16*, __m128i*, ZelDCT4x4Settings*), StripLaneTable const& Lanes>
struct VectorStrip {
    static void levels(const unsigned char* strip, ZelDCT4x4Settings* s, int (*out)[16])
    {
        V16 samples[8];
        alignas(16) short lanes[64];
        widenStrip(reinterpret_cast<const __m128i*>(strip), samples);
        Transform(samples, reinterpret_cast<__m128i*>(lanes), s);
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < 16; ++k)
                out[b][k] = lanes[Lanes.lane[b][k]];
    }
};

template <typename Strip>
void encodePlane(__m128i* planeVectors, ZelDCT4x4Settings* settings, BitStream& w)
{
    auto* plane = reinterpret_cast<const unsigned char*>(planeVectors);
    const size_t p0 = w.position();
    if (!hasTables(settings)) { // no codes for this Q: the raw form needs none
        writeRaw(w, plane);
        return;
    }
    const DeltaDCCodec& dcTable = g_deltaDCQ2;
    const CoefCountCodec& countTable = g_numCoefs_intra[settings->Q];
    const ACPairCodec& pairTable = g_ACPair_intra[settings->Q];

    w.write(0, 1);
    int previousDC = 0;
    bool noLevels = true, sameDC = true;
    for (int half = 0; half < 2; ++half) {
        int levels[4][16];
        Strip::levels(plane + 64 * half, settings, levels);
        for (int b = 0; b < 4; ++b) {
            const int* l = levels[b];
            const int dc = l[0] & 0xFF;
            if (half == 0 && b == 0) {
                w.write(static_cast<uint32_t>(dc), 8);
            } else {
                const int difference = (dc - previousDC) & 0xFF;
                sameDC = sameDC && difference == 0;
                put(w, dcTable, difference);
            }
            previousDC = dc;
            int count = 0;
            for (int k = 1; k < 16; ++k)
                count += l[k] != 0;
            noLevels = noLevels && count == 0;
            put(w, countTable, count);
            int last = 0;
            for (int k = 1; k < 16; ++k)
                if (l[k]) {
                    put(w, pairTable, ((l[k] & 0xFF) << 4) | (k - last - 1));
                    last = k;
                }
        }
    }

    if (noLevels && sameDC) {
        unsigned sum = 0;
        for (int i = 0; i < 128; ++i)
            sum += plane[i];
        w.rewind(p0);
        w.write(3, 2);
        w.write((sum + 64) >> 7, 8);
    } else if (w.position() - p0 >= kPlaneMaxBits) {
        w.rewind(p0);
        writeRaw(w, plane);
    }
}

// Where decoded levels go before the inverse transform, per variant.
struct ZigBytes {
    alignas(16) signed char bytes[64];
    void clear() { std::memset(bytes, 0, sizeof bytes); }
    void dc(int b, int value) { bytes[16 * b] = static_cast<signed char>(value - 128); }
    void level(int b, int scan, int value) { bytes[16 * b + scan] = static_cast<signed char>(value); }
};

struct PlainInverse : ZigBytes {
    void apply(unsigned char* strip, ZelDCT4x4Settings* s)
    {
        idct_4x_16s_8s_zig_C(reinterpret_cast<__m128i*>(strip), reinterpret_cast<__m128i*>(bytes), s);
    }
};

struct SSE2Inverse : ZigBytes {
    void apply(unsigned char* strip, ZelDCT4x4Settings* s)
    {
        idct_4x_16s_8s_zig_SSE2(reinterpret_cast<__m128i*>(strip), reinterpret_cast<__m128i*>(bytes), s);
    }
};

// Gathers the levels straight into horizontal-major 16-bit lanes.
struct SSSE3Inverse {
    alignas(16) short lanes[64];
    void clear() { std::memset(lanes, 0, sizeof lanes); }
    void dc(int b, int value) { lanes[kHorizontalMajorLanes.lane[b][0]] = static_cast<short>(value); }
    void level(int b, int scan, int value)
    {
        lanes[kHorizontalMajorLanes.lane[b][scan]] = static_cast<signed char>(value);
    }
    void apply(unsigned char* strip, ZelDCT4x4Settings* s)
    {
        V16 samples[8];
        idct_4x_16s_16s_SSE2(samples, reinterpret_cast<__m128i*>(lanes), s);
        auto* rows = reinterpret_cast<__m128i*>(strip);
        for (int y = 0; y < 4; ++y)
            _mm_store_si128(rows + y, _mm_packus_epi16(samples[y].v, samples[4 + y].v));
        clampPixelValues_8u_SSE2(rows);
    }
};

template <typename Inverse>
bool decodePlane(BitStream& r, ZelDCT4x4Settings* settings, __m128i* planeVectors)
{
    auto* plane = reinterpret_cast<unsigned char*>(planeVectors);
    if (!hasTables(settings))
        return false;
    if (r.read(1)) {
        if (r.read(1) == 0) {
            for (int i = 0; i < 128; i += 4) {
                uint32_t word = r.read(32);
                std::memcpy(plane + i, &word, 4);
            }
        } else {
            std::memset(plane, static_cast<int>(r.read(8)), 128);
        }
        return !r.m_overrun;
    }
    const DeltaDCCodec& dcTable = g_deltaDCQ2;
    const CoefCountCodec& countTable = g_numCoefs_intra[settings->Q];
    const ACPairCodec& pairTable = g_ACPair_intra[settings->Q];

    int dc = 0;
    for (int half = 0; half < 2; ++half) {
        Inverse levels;
        levels.clear();
        for (int b = 0; b < 4; ++b) {
            dc = (half == 0 && b == 0) ? static_cast<int>(r.read(8)) : (dc + take(r, dcTable)) & 0xFF;
            levels.dc(b, dc);
            int count = take(r, countTable);
            if (count == CoefCountCodec::kEscape)
                count = static_cast<int>(r.read(4));
            int scan = 0;
            for (int j = 0; j < count; ++j) {
                int s = take(r, pairTable);
                scan += (s & 15) + 1;
                if (scan > 15)
                    return false;
                levels.level(b, scan, (s >> 4) & 0xFF);
            }
            if (r.m_overrun)
                return false;
        }
        levels.apply(plane + 64 * half, settings);
    }
    return true;
}

} // namespace

void h261_compress_16x8_block_C(__m128i* plane, ZelDCT4x4Settings* settings, BitStreamWriter& stream)
{
    encodePlane<PlainStrip>(plane, settings, stream);
}

void h261_compress_16x8_block_SSE2(__m128i* plane, ZelDCT4x4Settings* settings, BitStreamWriter& stream)
{
    encodePlane<VectorStrip<dct_4x_16s_16s_SSE2, kHorizontalMajorLanes>>(plane, settings, stream);
}

void h261_compress_16x8_block_SSSE3(__m128i* plane, ZelDCT4x4Settings* settings, BitStreamWriter& stream)
{
    encodePlane<VectorStrip<dct_4x_16s_16s_SSSE3, kVerticalMajorLanes>>(plane, settings, stream);
}

bool h261_decompress_16x8_block_C(BitStreamReader& stream, ZelDCT4x4Settings* settings, __m128i* plane)
{
    return decodePlane<PlainInverse>(stream, settings, plane);
}

bool h261_decompress_16x8_block_SSE2(BitStreamReader& stream, ZelDCT4x4Settings* settings, __m128i* plane)
{
    return decodePlane<SSE2Inverse>(stream, settings, plane);
}

bool h261_decompress_16x8_block_SSSE3(BitStreamReader& stream, ZelDCT4x4Settings* settings, __m128i* plane)
{
    return decodePlane<SSSE3Inverse>(stream, settings, plane);
}
