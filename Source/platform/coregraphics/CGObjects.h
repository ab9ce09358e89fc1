// Internal to the CoreGraphics layer: the objects behind the opaque refs and
// the pixel layouts they describe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/corefoundation/CFObject.h"
#include "platform/coregraphics/CGImage.h"

namespace platform::coregraphics {

enum TypeID : CFTypeID {
    kColorSpaceType = 300,
    kDataProviderType = 301,
    kImageType = 302,
    kContextType = 303,
};

// Where each channel of a 32-bit pixel sits in memory (byte index 0-3), and
// what its alpha byte means.
struct PixelLayout {
    enum Alpha { Premultiplied, Straight, Skipped };
    int red, green, blue, alpha;
    Alpha kind;
};

// The layout a bitmap info describes for 8-bit components in 32-bit pixels.
std::optional<PixelLayout> layoutForBitmapInfo(CGBitmapInfo info);

struct ColorSpace : corefoundation::Object {
    explicit ColorSpace(std::string n) : corefoundation::Object(kColorSpaceType), name(std::move(n)) {}
    std::string name;
};

struct DataProvider : corefoundation::Object {
    DataProvider() : corefoundation::Object(kDataProviderType) {}
    ~DataProvider() override;
    void* info = nullptr;
    const void* data = nullptr;
    size_t size = 0;
    CGDataProviderReleaseDataCallback releaseData = nullptr;
};

struct Image : corefoundation::Object {
    Image() : corefoundation::Object(kImageType) {}
    ~Image() override;
    size_t width = 0, height = 0, bitsPerComponent = 8, bitsPerPixel = 32, bytesPerRow = 0;
    ColorSpace* space = nullptr;
    CGBitmapInfo bitmapInfo = 0;
    PixelLayout layout{};
    DataProvider* provider = nullptr;
    bool interpolate = false;
    CGColorRenderingIntent intent = kCGRenderingIntentDefault;
};

struct Context : corefoundation::Object {
    Context() : corefoundation::Object(kContextType) {}
    ~Context() override;
    uint8_t* data = nullptr;
    bool ownsData = false;
    size_t width = 0, height = 0, bitsPerComponent = 8, bytesPerRow = 0;
    ColorSpace* space = nullptr;
    CGBitmapInfo bitmapInfo = 0;
    PixelLayout layout{};
};

template <class T, class Ref>
T* object(Ref ref, CFTypeID id)
{
    return corefoundation::as<T>(static_cast<CFTypeRef>(ref), id);
}

template <class Ref>
Ref ref(corefoundation::Object* object)
{
    return reinterpret_cast<Ref>(object);
}

} // namespace platform::coregraphics
