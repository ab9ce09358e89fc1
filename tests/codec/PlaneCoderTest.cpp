#include "codec/HuffmanCodec.h"
#include "codec/PlaneCoder.h"
#include "codec/Transform4x4.h"

#include "CodecLowTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

using namespace codectest;
using ZELCapture::codec::rowBufferBytes;

namespace {

std::string bitsOf(const unsigned char* bytes, size_t bits)
{
    std::string s;
    for (size_t i = 0; i < bits; ++i)
        s += ((bytes[i / 8] >> (i % 8)) & 1) ? '1' : '0';
    return s;
}

std::string lsbFirst(uint32_t value, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += ((value >> i) & 1) ? '1' : '0';
    return s;
}

struct Coded {
    std::vector<unsigned char> bytes;
    size_t bits;
};

Coded encodeRow(PlaneCoderVariant const& v, std::vector<Plane> planes, int Q)
{
    auto s = settingsFor(Q);
    std::vector<unsigned char> buffer(rowBufferBytes(static_cast<int>((planes.size() + 2) / 3)));
    BitStream w;
    w.startWriting(buffer.data());
    for (auto& p : planes)
        v.encode(p.vectors(), s.get(), w);
    size_t bits = w.position();
    buffer.resize(w.byteLength());
    return {buffer, bits};
}

// Decodes `count` planes from exactly the given bytes (a heap copy of that size,
// so reading past it is an AddressSanitizer error).
struct Decoded {
    bool ok;
    std::vector<Plane> planes;
    size_t bitsRead;
};

Decoded decodeRow(PlaneCoderVariant const& v, std::vector<unsigned char> const& bytes, size_t count, int Q)
{
    auto s = settingsFor(Q);
    std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    BitStream r;
    r.startReading(exact.get(), bytes.size());
    Decoded d{true, std::vector<Plane>(count), 0};
    for (auto& p : d.planes)
        if (!v.decode(r, s.get(), p.vectors())) {
            d.ok = false;
            break;
        }
    d.bitsRead = r.position();
    return d;
}

// Bits of the transform path as the coder would write it: the oracle for its
// mode choice, worked out from the levels and the tables' code lengths.
size_t transformPathBits(Plane& p, int Q)
{
    auto s = settingsFor(Q);
    size_t bits = 1;
    int previous = 0;
    for (int i = 0; i < 8; ++i) {
        int levels[4][4];
        dct_8s_32s_C(reinterpret_cast<unsigned char(*)[16]>(p.s + 64 * (i / 4) + 4 * (i % 4)), levels, s.get());
        const int* n = &levels[0][0];
        int dc = n[0] & 0xFF;
        bits += i == 0 ? 8 : g_deltaDCQ2.length[(dc - previous) & 0xFF];
        previous = dc;
        int count = 0, last = 0;
        for (int k = 1; k < 16; ++k)
            if (int l = n[ZELCapture::codec::kScanToNatural[k]]) {
                bits += g_ACPair_intra[Q].length[((l & 0xFF) << 4) | (k - last - 1)];
                last = k;
                ++count;
            }
        bits += g_numCoefs_intra[Q].length[count];
    }
    return bits;
}

std::vector<PlaneCoderVariant> runnableVariants()
{
    std::vector<PlaneCoderVariant> out;
    for (auto const& v : planeCoderVariants())
        if (runnable(v))
            out.push_back(v);
    return out;
}

Plane filled(int value)
{
    Plane p;
    std::fill(std::begin(p.s), std::end(p.s), static_cast<unsigned char>(value));
    return p;
}

} // namespace

TEST(PlaneCoder, WorkedExamples)
{
    Plane checker;
    for (int i = 0; i < 128; ++i)
        checker.s[i] = ((i / 16 + i % 16) % 2) ? 101 : 100;
    Plane halves;
    for (int i = 0; i < 128; ++i)
        halves.s[i] = (i % 16) < 8 ? 60 : 200;
    const std::string zero = "0", dcSame = "1", count0AtQ2 = "0";
    const std::string escape140 = lsbFirst(10, 5) + lsbFirst(140, 8), escape116 = lsbFirst(10, 5) + lsbFirst(116, 8);
    const std::string halvesBits = zero + lsbFirst(60, 8) + count0AtQ2 + dcSame + count0AtQ2 + escape140 + count0AtQ2
                                   + dcSame + count0AtQ2 + escape116 + count0AtQ2 + dcSame + count0AtQ2 + escape140
                                   + count0AtQ2 + dcSame + count0AtQ2;
    ASSERT_EQ(halvesBits.size(), 60u);
    struct Case {
        const char* name;
        Plane plane;
        std::vector<int> qs;
        std::string bits;
        int decodedValue; // -1: compare with the input
    } cases[] = {{"flat 100", filled(100), {2, 3, 7, 8, 14}, "1100100110", 100},
                 {"checkerboard 100/101", checker, {8}, "11" + lsbFirst(101, 8), 101},
                 {"halves 60/200", halves, {2}, halvesBits, -1}};
    for (auto const& v : runnableVariants())
        for (auto const& c : cases)
            for (int Q : c.qs) {
                Coded coded = encodeRow(v, {c.plane}, Q);
                EXPECT_EQ(bitsOf(coded.bytes.data(), coded.bits), c.bits) << v.name << " " << c.name << " Q " << Q;
                EXPECT_EQ(coded.bytes.size(), (c.bits.size() + 7) / 8);
                Decoded d = decodeRow(v, coded.bytes, 1, Q);
                ASSERT_TRUE(d.ok);
                EXPECT_EQ(d.bitsRead, coded.bits);
                if (c.decodedValue >= 0)
                    EXPECT_EQ(d.planes[0], filled(c.decodedValue)) << v.name << " " << c.name;
                else
                    EXPECT_EQ(d.planes[0], c.plane) << v.name << " " << c.name;
            }
    Coded flat = encodeRow(planeCoderVariants()[0], {filled(100)}, 5);
    EXPECT_EQ(flat.bytes, (std::vector<unsigned char>{0x93, 0x01}));
}

// Walks a noise plane one sample at a time towards a transform path of `target` bits.
bool planeWithTransformPath(size_t target, Plane& p)
{
    std::mt19937 rng(static_cast<unsigned>(target));
    for (int attempt = 0; attempt < 50; ++attempt) {
        p = noisePlane(rng, 90, 166);
        for (int step = 0; step < 200; ++step) {
            size_t now = transformPathBits(p, 2);
            if (now == target)
                return true;
            // The single-sample change that lands closest to the target.
            long best = std::labs(static_cast<long>(now) - static_cast<long>(target));
            int bestIndex = -1, bestValue = 0;
            for (int i = static_cast<int>(rng() % 16); i < 128; i += 16)
                for (int value = 16; value <= 240; value += 7) {
                    unsigned char old = p.s[i];
                    p.s[i] = static_cast<unsigned char>(value);
                    long d = std::labs(static_cast<long>(transformPathBits(p, 2)) - static_cast<long>(target));
                    p.s[i] = old;
                    if (d < best) {
                        best = d;
                        bestIndex = i;
                        bestValue = value;
                    }
                }
            if (bestIndex < 0)
                break;
            p.s[bestIndex] = static_cast<unsigned char>(bestValue);
        }
    }
    return false;
}

TEST(PlaneCoder, RawOnlyFromA1026BitTransformPathOn)
{
    for (size_t path : {size_t(1025), size_t(1026)}) {
        Plane p;
        ASSERT_TRUE(planeWithTransformPath(path, p)) << path;
        for (auto const& v : runnableVariants()) {
            Coded coded = encodeRow(v, {p}, 2);
            EXPECT_EQ(coded.bits, path) << v.name;
            EXPECT_EQ(bitsOf(coded.bytes.data(), path == 1025 ? 1 : 2), path == 1025 ? "0" : "10") << v.name;
            Decoded d = decodeRow(v, coded.bytes, 1, 2);
            ASSERT_TRUE(d.ok);
            if (path == 1026) {
                EXPECT_EQ(d.planes[0], p); // raw is exact
            }
        }
    }
}

TEST(PlaneCoder, AStreamStartingMidWordKeepsTheBitsBelowIt)
{
    std::mt19937 rng(9);
    for (auto const& v : runnableVariants())
        for (Plane p : {filled(77), noisePlane(rng, 0, 255)}) { // flat and raw rewinds
            auto s = settingsFor(4);
            std::vector<unsigned char> buffer(rowBufferBytes(1), 0xEE);
            BitStream w;
            w.startWriting(buffer.data());
            w.write(0b10110, 5);
            v.encode(p.vectors(), s.get(), w);
            EXPECT_EQ(bitsOf(buffer.data(), 5), "01101") << v.name;
            BitStream r;
            r.startReading(buffer.data(), w.byteLength());
            EXPECT_EQ(r.read(5), 0b10110u);
            Plane back;
            ASSERT_TRUE(v.decode(r, s.get(), back.vectors()));
            EXPECT_EQ(r.position(), w.position());
            if (p.s[0] == 77) {
                EXPECT_EQ(back, p);
            }
        }
}

TEST(PlaneCoder, ScanIndexLimits)
{
    auto s = settingsFor(8);
    auto const& pairs = g_ACPair_intra[8];
    auto const& counts = g_numCoefs_intra[8];
    // One sub-block with `runs` (each run - 1 in the symbol), the rest flat.
    auto stream = [&](std::vector<int> runs) {
        std::vector<unsigned char> buffer(rowBufferBytes(1));
        BitStream w;
        w.startWriting(buffer.data());
        w.write(0, 1);
        w.write(128, 8);
        w.write(counts.code[runs.size()], counts.length[runs.size()]);
        for (int run : runs)
            w.write(pairs.code[(1 << 4) | (run - 1)], pairs.length[(1 << 4) | (run - 1)]);
        for (int i = 1; i < 8; ++i) {
            w.write(g_deltaDCQ2.code[0], g_deltaDCQ2.length[0]);
            w.write(counts.code[0], counts.length[0]);
        }
        buffer.resize(w.byteLength());
        return buffer;
    };
    struct Case {
        const char* name;
        std::vector<int> runs;
        bool valid;
    } cases[] = {{"fifteen runs of 1", std::vector<int>(15, 1), true},
                 {"last level at scan 15", {5, 9, 1}, true},
                 {"a pair reaching scan 16", {5, 9, 2}, false},
                 {"a single run past the end", {1, 16 - 1, 1}, false}};
    for (auto const& v : runnableVariants())
        for (auto const& c : cases) {
            auto bytes = stream(c.runs);
            BitStream r;
            r.startReading(bytes.data(), bytes.size());
            Plane p;
            EXPECT_EQ(v.decode(r, s.get(), p.vectors()), c.valid) << v.name << " " << c.name;
        }
}

TEST(PlaneCoder, VariantsCodeBitIdenticallyAndDecodeIdentically)
{
    std::mt19937 rng(77);
    std::vector<Plane> planes;
    for (int i = 0; i < 60; ++i) {
        planes.push_back(noisePlane(rng));
        planes.push_back(noisePlane(rng, 100, 140));
        planes.push_back(screenPlane(rng));
        planes.push_back(gradientPlane(i % 7 - 3, i % 5 - 2, 60 + i));
        planes.push_back(filled(16 + i));
    }
    auto variants = runnableVariants();
    for (int Q = 2; Q <= 14; ++Q) {
        Coded reference = encodeRow(variants[0], planes, Q);
        Decoded referenceDecode = decodeRow(variants[0], reference.bytes, planes.size(), Q);
        ASSERT_TRUE(referenceDecode.ok);
        EXPECT_EQ(referenceDecode.bitsRead, reference.bits) << "Q " << Q;
        for (auto const& v : variants) {
            Coded coded = encodeRow(v, planes, Q);
            ASSERT_EQ(coded.bits, reference.bits) << v.name << " Q " << Q;
            ASSERT_EQ(coded.bytes, reference.bytes) << v.name << " Q " << Q;
            Decoded d = decodeRow(v, reference.bytes, planes.size(), Q);
            ASSERT_TRUE(d.ok) << v.name;
            EXPECT_EQ(d.bitsRead, reference.bits);
            for (size_t i = 0; i < planes.size(); ++i)
                ASSERT_EQ(d.planes[i], referenceDecode.planes[i]) << v.name << " Q " << Q << " plane " << i;
        }
        // Raw planes come back exactly, flat ones as their mean, all in 16..239 after a transform.
        for (size_t i = 0; i < planes.size(); ++i) {
            Coded one = encodeRow(variants[0], {planes[i]}, Q);
            Plane const& back = referenceDecode.planes[i];
            if (one.bits == 1026) {
                EXPECT_EQ(back, planes[i]);
            } else if (one.bits == 10) {
                int mean = (std::accumulate(planes[i].s, planes[i].s + 128, 0) + 64) >> 7;
                EXPECT_EQ(back, filled(mean));
            } else {
                for (int k = 0; k < 128; ++k)
                    ASSERT_TRUE(back.s[k] >= 16 && back.s[k] <= 239);
            }
        }
    }
}

// The worst a writer can do: noise over the full sample range, every plane of a
// small row, into a buffer of exactly the size the coder asks for.
TEST(PlaneCoder, WorstCaseNoiseFitsTheRowBuffer)
{
    std::mt19937 rng(1);
    for (auto const& v : runnableVariants())
        for (int blocks : {1, 2, 5})
            for (int Q : {2, 14}) {
                auto s = settingsFor(Q);
                std::unique_ptr<unsigned char[]> buffer(new unsigned char[rowBufferBytes(blocks)]);
                BitStream w;
                w.startWriting(buffer.get());
                size_t maxBits = 0;
                for (int i = 0; i < 3 * blocks; ++i) {
                    Plane p = noisePlane(rng, 0, 255);
                    size_t before = w.position();
                    v.encode(p.vectors(), s.get(), w);
                    maxBits = std::max(maxBits, w.position() - before);
                }
                EXPECT_LE(maxBits, ZELCapture::codec::kPlaneMaxBits);
                EXPECT_LE(w.byteLength(), rowBufferBytes(blocks));
            }
}

TEST(PlaneCoder, CorruptStreamsFailWithoutReadingPastTheData)
{
    std::mt19937 rng(31);
    std::vector<Plane> planes = {screenPlane(rng), gradientPlane(2, 1, 40), noisePlane(rng, 110, 150),
                                 filled(90), noisePlane(rng), screenPlane(rng)};
    for (auto const& v : runnableVariants()) {
        Coded coded = encodeRow(planeCoderVariants()[0], planes, 6);
        // Every truncation: the planes that fit decode, the cut one fails.
        for (size_t length = 0; length < coded.bytes.size(); ++length) {
            std::vector<unsigned char> cut(coded.bytes.begin(), coded.bytes.begin() + length);
            Decoded d = decodeRow(v, cut, planes.size(), 6);
            EXPECT_FALSE(d.ok) << v.name << " length " << length;
            EXPECT_LE(d.bitsRead, length * 8);
        }
        // Every single bit flipped: any result, but no read past the data.
        for (size_t bit = 0; bit < coded.bits; ++bit) {
            auto flipped = coded.bytes;
            flipped[bit / 8] ^= static_cast<unsigned char>(1 << (bit % 8));
            Decoded d = decodeRow(v, flipped, planes.size(), 6);
            EXPECT_LE(d.bitsRead, flipped.size() * 8);
        }
        // Q without code tables.
        for (int badQ : {-1, 0, 1, 15, 16, 255}) {
            ZelDCT4x4Settings* s = createZelDCT4x4Settings(badQ < 1 ? 1 : badQ);
            s->Q = badQ;
            BitStream r;
            r.startReading(coded.bytes.data(), coded.bytes.size());
            Plane p;
            EXPECT_FALSE(v.decode(r, s, p.vectors())) << v.name << " Q " << badQ;
            deleteZelDCT4x4Settings(s);
        }
    }
}

TEST(PlaneCoder, EncoderWithoutCodeTablesFallsBackToRaw)
{
    ZelDCT4x4Settings* s = createZelDCT4x4Settings(15);
    Plane p = gradientPlane(1, 1, 50);
    std::vector<unsigned char> buffer(rowBufferBytes(1));
    BitStream w;
    w.startWriting(buffer.data());
    h261_compress_16x8_block_C(p.vectors(), s, w);
    EXPECT_EQ(w.position(), 1026u);
    deleteZelDCT4x4Settings(s);
}
