// Plane decoder on arbitrary bits (every variant, any Q), and the encoder's
// round trip on arbitrary planes: identical streams and planes across variants.
#include "codec/CPUFeatures.h"
#include "codec/PlaneCoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct alignas(16) Plane {
    unsigned char s[128];
    __m128i* v() { return reinterpret_cast<__m128i*>(s); }
};

const ZELCapture::codec::PlaneEncoder kEncoders[] = {h261_compress_16x8_block_C, h261_compress_16x8_block_SSE2,
                                                     h261_compress_16x8_block_SSSE3};
const ZELCapture::codec::PlaneDecoder kDecoders[] = {h261_decompress_16x8_block_C, h261_decompress_16x8_block_SSE2,
                                                     h261_decompress_16x8_block_SSSE3};

int variants() { return has_ssse3() ? 3 : 2; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int Q = 2 + data[0] % 13;
    auto settings = ZELCapture::codec::makeSettings(Q);
    data += 2;
    size -= 2;

    // Decode: exactly `size` readable bytes; every variant stays inside them.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[size ? size : 1]);
    if (size)
        std::memcpy(exact.get(), data, size);
    for (int v = 0; v < variants(); ++v) {
        BitStream r;
        r.startReading(exact.get(), size);
        Plane p;
        for (int i = 0; i < 24 && kDecoders[v](r, settings.get(), p.v()); ++i) {
        }
        if (r.position() > size * 8)
            std::abort();
    }

    // Round trip of the first 128 bytes as a plane.
    if (size >= 128) {
        Plane in;
        std::memcpy(in.s, data, 128);
        std::unique_ptr<unsigned char[]> ref;
        size_t refBits = 0;
        Plane refOut;
        for (int v = 0; v < variants(); ++v) {
            size_t bytes = ZELCapture::codec::rowBufferBytes(1);
            std::unique_ptr<unsigned char[]> buffer(new unsigned char[bytes]);
            BitStream w;
            w.startWriting(buffer.get());
            kEncoders[v](in.v(), settings.get(), w);
            size_t bits = w.position();
            BitStream r;
            r.startReading(buffer.get(), w.byteLength());
            Plane out;
            if (bits > ZELCapture::codec::kPlaneMaxBits || !kDecoders[v](r, settings.get(), out.v()) || r.position() != bits)
                std::abort();
            if (v == 0) {
                ref = std::move(buffer);
                refBits = bits;
                refOut = out;
            } else if (bits != refBits || std::memcmp(ref.get(), buffer.get(), (bits + 7) / 8) != 0
                       || std::memcmp(out.s, refOut.s, 128) != 0) {
                std::abort();
            }
        }
    }
    return 0;
}
