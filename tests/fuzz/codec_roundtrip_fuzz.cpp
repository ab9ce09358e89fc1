// Arbitrary pictures through the zel2 codec at every processor level: frames
// byte-identical across levels, decoded pictures identical to the plain ones,
// and an unchanged second frame coded as the empty frame.
#include "codec/CPUFeatures.h"
#include "codec/VeskH263.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using ZELCapture::codec::Variant;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int width = 1 + data[0] % 48, height = 1 + data[1] % 24;
    const int qHi = 2 + data[2] % 13, qLo = 2 + data[3] % 13;
    data += 4;
    size -= 4;
    std::vector<unsigned char> picture(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = size ? data[i % size] : 0;
    const int rowBytes = width * 4;
    const size_t need = VeskH263::requiredEncodeBufferSize(width, height);

    std::vector<unsigned char> referenceFrame, referencePicture;
    const Variant levels[] = {Variant::Plain, Variant::SSE2, Variant::SSSE3};
    for (Variant level : levels) {
        if (level == Variant::SSSE3 && !has_ssse3())
            continue;
        ZELCapture::codec::forceVariant(level);
        VeskH263 codec(qHi, qLo, false);
        codec.init(width, height, rowBytes, kPixelFormatBGRA);
        ZELCapture::codec::clearForcedVariant();
        std::vector<unsigned char> frame(static_cast<size_t>(need));
        unsigned long n = codec.compressFrame(picture.data(), picture.size(), nullptr, frame.data(), frame.size());
        if (n < 1 || n > frame.size())
            std::abort();
        frame.resize(n);
        std::vector<unsigned char> decoded(picture.size(), 0);
        if (codec.decompressFrame(frame.data(), n, decoded.data(), decoded.size()) != 0)
            std::abort();
        if (level == Variant::Plain) {
            referenceFrame = frame;
            referencePicture = decoded;
        } else if (frame != referenceFrame || decoded != referencePicture) {
            std::abort();
        }
        std::vector<unsigned char> still(static_cast<size_t>(need));
        if (codec.compressFrame(picture.data(), picture.size(), picture.data(), still.data(), still.size()) != 1
            || still[0] != 0)
            std::abort();
    }
    return 0;
}
