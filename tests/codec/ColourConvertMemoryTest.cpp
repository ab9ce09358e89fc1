// The converters touch exactly the pixels of their block: any pixel
// alignment, any row stride (negative ones too), and rows fenced by protected
// pages on both sides.
#include "ColourConverters.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace colourtest;

namespace {

std::vector<unsigned char> randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<unsigned char> v(n);
    for (auto& b : v)
        b = static_cast<unsigned char>(rng());
    return v;
}

bool sameBlock(const YUVBlock16x8& a, const YUVBlock16x8& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

YUVBlock16x8 randomBlock(unsigned seed)
{
    YUVBlock16x8 block;
    const auto bytes = randomBytes(sizeof block, seed);
    std::memcpy(&block, bytes.data(), sizeof block);
    return block;
}

// Strides to try for a pixel size: packed rows, odd gaps, a multiple of 16
// (the aligned paths), and each of them downward.
std::vector<int> stridesFor(int bpp)
{
    const int packed = 16 * bpp;
    std::vector<int> strides = {packed, packed + 5, (packed + 31) & ~15, packed * 3 + 3};
    const std::size_t n = strides.size();
    for (std::size_t i = 0; i < n; ++i)
        strides.push_back(-strides[i]);
    return strides;
}

// A frame buffer holding 8 rows `stride` apart with a margin around them;
// origin() is row 0 at the given misalignment from a 16-byte boundary.
struct StridedRows {
    StridedRows(int stride, int alignment, std::size_t rowBytes)
        : m_stride(stride), m_storage(std::size_t(std::abs(stride)) * 8 + rowBytes + 128)
    {
        auto base = reinterpret_cast<uintptr_t>(m_storage.data()) + 32;
        base = (base + 15) & ~uintptr_t(15);
        m_origin = reinterpret_cast<unsigned char*>(base) + alignment + (stride < 0 ? std::size_t(-stride) * 7 : 0);
    }
    unsigned char* origin() { return m_origin; }
    unsigned char* row(int r) { return m_origin + std::ptrdiff_t(r) * m_stride; }
    std::vector<unsigned char>& storage() { return m_storage; }

private:
    int m_stride;
    std::vector<unsigned char> m_storage;
    unsigned char* m_origin;
};

TEST(ColourMemory, EncodersAgreeAtEveryAlignmentAndStride)
{
    for (const EncoderFormat& f : encoderFormats()) {
        const std::size_t rowBytes = std::size_t(16 * f.bytesPerPixel);
        const auto packed = randomBytes(rowBytes * 8, 7);
        YUVBlock16x8 expected;
        f.plain(packed.data(), int(rowBytes), expected);
        for (int stride : stridesFor(f.bytesPerPixel)) {
            for (int alignment = 0; alignment < 16; ++alignment) {
                StridedRows rows(stride, alignment, rowBytes);
                for (auto& b : rows.storage())
                    b = 0xEE;
                for (int r = 0; r < 8; ++r)
                    std::memcpy(rows.row(r), packed.data() + r * rowBytes, rowBytes);
                for (const auto& variant : allVariants(f)) {
                    YUVBlock16x8 actual;
                    variant.fn(rows.origin(), stride, actual);
                    ASSERT_TRUE(sameBlock(expected, actual))
                        << variant.name << " stride " << stride << " alignment " << alignment;
                }
            }
        }
    }
}

TEST(ColourMemory, DecodersWriteOnlyTheBlockAtEveryAlignmentAndStride)
{
    const YUVBlock16x8 block = randomBlock(11);
    for (const DecoderFormat& f : decoderFormats()) {
        const std::size_t rowBytes = std::size_t(16 * f.bytesPerPixel);
        for (const auto& variant : allVariants(f)) {
            std::vector<unsigned char> packed(rowBytes * 8);
            YUVBlock16x8 in = block;
            variant.fn(packed.data(), int(rowBytes), in);
            for (int stride : stridesFor(f.bytesPerPixel)) {
                for (int alignment = 0; alignment < 16; ++alignment) {
                    StridedRows rows(stride, alignment, rowBytes);
                    for (auto& b : rows.storage())
                        b = 0xEE;
                    variant.fn(rows.origin(), stride, in);
                    std::vector<unsigned char> want(rows.storage().size(), 0xEE);
                    for (int r = 0; r < 8; ++r)
                        std::memcpy(want.data() + (rows.row(r) - rows.storage().data()), packed.data() + r * rowBytes, rowBytes);
                    ASSERT_EQ(rows.storage(), want) << variant.name << " stride " << stride << " alignment " << alignment;
                }
            }
            EXPECT_TRUE(sameBlock(in, block)) << variant.name << " changed its block";
        }
    }
}

// Eight rows, each in a page of its own between two inaccessible pages, so
// that any byte touched before or after a row faults. Rows sit either right
// after the guard below them or right before the guard above them.
class GuardedRows {
public:
    GuardedRows(std::size_t rowBytes, bool downward, bool againstUpperGuard)
        : m_page(std::size_t(sysconf(_SC_PAGESIZE))), m_size(m_page * 17), m_rowBytes(rowBytes)
    {
        void* p = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        m_base = static_cast<unsigned char*>(p);
        std::memset(m_base, 0xEE, m_size);
        for (int i = 0; i < 17; i += 2)
            mprotect(m_base + i * m_page, m_page, PROT_NONE);
        m_stride = int(2 * m_page) * (downward ? -1 : 1);
        const std::size_t slot0 = downward ? 7 : 0;
        m_origin = m_base + (2 * slot0 + 1) * m_page + (againstUpperGuard ? m_page - rowBytes : 0);
    }
    ~GuardedRows() { munmap(m_base, m_size); }
    GuardedRows(const GuardedRows&) = delete;
    GuardedRows& operator=(const GuardedRows&) = delete;

    unsigned char* origin() const { return m_origin; }
    int stride() const { return m_stride; }
    unsigned char* row(int r) const { return m_origin + std::ptrdiff_t(r) * m_stride; }

private:
    std::size_t m_page, m_size, m_rowBytes;
    unsigned char* m_base;
    unsigned char* m_origin;
    int m_stride;
};

struct Placement {
    bool downward, againstUpperGuard;
};
const Placement kPlacements[] = {{false, false}, {false, true}, {true, false}, {true, true}};

TEST(ColourMemory, EncodersReadNothingOutsideTheBlock)
{
    for (const EncoderFormat& f : encoderFormats()) {
        const std::size_t rowBytes = std::size_t(16 * f.bytesPerPixel);
        const auto packed = randomBytes(rowBytes * 8, 3);
        YUVBlock16x8 expected;
        f.plain(packed.data(), int(rowBytes), expected);
        for (const Placement& at : kPlacements) {
            GuardedRows rows(rowBytes, at.downward, at.againstUpperGuard);
            for (int r = 0; r < 8; ++r)
                std::memcpy(rows.row(r), packed.data() + r * rowBytes, rowBytes);
            for (const auto& variant : allVariants(f)) {
                YUVBlock16x8 actual;
                variant.fn(rows.origin(), rows.stride(), actual);
                EXPECT_TRUE(sameBlock(expected, actual)) << variant.name;
            }
        }
    }
}

TEST(ColourMemory, DecodersWriteNothingOutsideTheBlock)
{
    YUVBlock16x8 block = randomBlock(5);
    for (const DecoderFormat& f : decoderFormats()) {
        const std::size_t rowBytes = std::size_t(16 * f.bytesPerPixel);
        for (const auto& variant : allVariants(f)) {
            std::vector<unsigned char> packed(rowBytes * 8);
            variant.fn(packed.data(), int(rowBytes), block);
            for (const Placement& at : kPlacements) {
                GuardedRows rows(rowBytes, at.downward, at.againstUpperGuard);
                variant.fn(rows.origin(), rows.stride(), block);
                for (int r = 0; r < 8; ++r)
                    EXPECT_EQ(std::memcmp(rows.row(r), packed.data() + r * rowBytes, rowBytes), 0) << variant.name << " row " << r;
            }
        }
    }
}

// The edge-block entries reach only the width x height pixels of the frame.
TEST(ColourMemory, EdgeBlocksStayInsideTheirPixels)
{
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{5, 3}, {16, 5}, {1, 1}, {15, 8}, {16, 8}, {4, 7}};
    for (const EncoderFormat& f : encoderFormats()) {
        for (const Size& s : sizes) {
            const std::size_t rowBytes = std::size_t(s.width * f.bytesPerPixel);
            const auto packed = randomBytes(rowBytes * std::size_t(s.height), 9);
            YUVBlock16x8 expected;
            Partial_Encode_YUV(f.plain, packed.data(), int(rowBytes), expected, s.width, s.height, f.bytesPerPixel);
            for (const Placement& at : kPlacements) {
                GuardedRows rows(rowBytes, at.downward, at.againstUpperGuard);
                for (int r = 0; r < s.height; ++r)
                    std::memcpy(rows.row(r), packed.data() + r * rowBytes, rowBytes);
                for (const auto& variant : allVariants(f)) {
                    YUVBlock16x8 actual;
                    Partial_Encode_YUV(variant.fn, rows.origin(), rows.stride(), actual, s.width, s.height, f.bytesPerPixel);
                    EXPECT_TRUE(sameBlock(expected, actual)) << variant.name << " " << s.width << "x" << s.height;
                }
            }
        }
    }
    YUVBlock16x8 block = randomBlock(13);
    for (const DecoderFormat& f : decoderFormats()) {
        for (const Size& s : sizes) {
            const std::size_t rowBytes = std::size_t(s.width * f.bytesPerPixel);
            for (const auto& variant : allVariants(f)) {
                std::vector<unsigned char> packed(rowBytes * std::size_t(s.height));
                Partial_Decode_YUV(variant.fn, packed.data(), int(rowBytes), block, s.width, s.height, f.bytesPerPixel);
                for (const Placement& at : kPlacements) {
                    GuardedRows rows(rowBytes, at.downward, at.againstUpperGuard);
                    Partial_Decode_YUV(variant.fn, rows.origin(), rows.stride(), block, s.width, s.height, f.bytesPerPixel);
                    for (int r = 0; r < s.height; ++r)
                        EXPECT_EQ(std::memcmp(rows.row(r), packed.data() + r * rowBytes, rowBytes), 0)
                            << variant.name << " " << s.width << "x" << s.height << " row " << r;
                }
            }
        }
    }
}

} // namespace
