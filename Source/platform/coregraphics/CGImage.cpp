#include "platform/coregraphics/CGImage.h"

#include <pixman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/coregraphics/CGObjects.h"
#include "platform/coregraphics/CGPixelKernels.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel layouts assume a little-endian host");

namespace platform::coregraphics {

std::optional<PixelLayout> layoutForBitmapInfo(CGBitmapInfo info)
{
    if (info & ~(kCGBitmapAlphaInfoMask | kCGBitmapByteOrderMask))
        return std::nullopt; // float components and unknown flags
    CGImageAlphaInfo alpha = info & kCGBitmapAlphaInfoMask;
    CGBitmapInfo order = info & kCGBitmapByteOrderMask;
    if (alpha < kCGImageAlphaPremultipliedLast || alpha > kCGImageAlphaNoneSkipFirst)
        return std::nullopt;
    if (order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder32Big && order != kCGBitmapByteOrder32Little)
        return std::nullopt;
    bool first = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaFirst
        || alpha == kCGImageAlphaNoneSkipFirst;
    PixelLayout layout{};
    // The word holds A,R,G,B (alpha first) or R,G,B,A from its most significant
    // byte down; big-endian and default orders keep that order in memory.
    int word[4];
    if (first) {
        word[0] = 3; // alpha
        word[1] = 0; // red
        word[2] = 1; // green
        word[3] = 2; // blue
    } else {
        word[0] = 0;
        word[1] = 1;
        word[2] = 2;
        word[3] = 3;
    }
    // word[c] is the channel's position from the most significant byte; channels: r0 g1 b2 a3.
    int position[4];
    for (int i = 0; i < 4; ++i)
        position[word[i]] = i;
    auto byteIndex = [&](int channel) {
        int fromTop = position[channel];
        return order == kCGBitmapByteOrder32Little ? 3 - fromTop : fromTop;
    };
    layout.red = byteIndex(0);
    layout.green = byteIndex(1);
    layout.blue = byteIndex(2);
    layout.alpha = byteIndex(3);
    switch (alpha) {
    case kCGImageAlphaPremultipliedLast:
    case kCGImageAlphaPremultipliedFirst:
        layout.kind = PixelLayout::Premultiplied;
        break;
    case kCGImageAlphaLast:
    case kCGImageAlphaFirst:
        layout.kind = PixelLayout::Straight;
        break;
    default:
        layout.kind = PixelLayout::Skipped;
        break;
    }
    return layout;
}

DataProvider::~DataProvider()
{
    if (releaseData)
        releaseData(info, data, size);
}

Image::~Image()
{
    CFRelease(provider);
    CFRelease(space);
}

Context::~Context()
{
    if (ownsData)
        std::free(data);
    CFRelease(space);
}

namespace {

// The pixman format with the same bytes in memory (pixman names the word from
// its most significant byte; the host is little-endian), premultiplied or opaque.
pixman_format_code_t pixmanFormat(PixelLayout const& layout)
{
    bool opaque = layout.kind == PixelLayout::Skipped;
    if (layout.blue == 0 && layout.green == 1 && layout.red == 2)
        return opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8;
    if (layout.red == 0 && layout.green == 1 && layout.blue == 2)
        return opaque ? PIXMAN_x8b8g8r8 : PIXMAN_a8b8g8r8;
    if (layout.red == 1 && layout.green == 2 && layout.blue == 3)
        return opaque ? PIXMAN_b8g8r8x8 : PIXMAN_b8g8r8a8;
    return opaque ? PIXMAN_r8g8b8x8 : PIXMAN_r8g8b8a8;
}

PixelLayout const kPixmanNativeLayout{2, 1, 0, 3, PixelLayout::Premultiplied}; // a8r8g8b8

bool isWhole(CGFloat v) { return std::floor(v) == v; }

// Composites through pixman: scaling, fractional placement.
void drawResampled(Context* context, Image* image, uint8_t const* source, CGFloat dx, CGFloat dy, CGFloat dw,
                   CGFloat dh)
{
    size_t const pixels = image->width * image->height;
    // pixman wants premultiplied pixels in rows of whole words: repack when the
    // image's rows are not, or its alpha is straight.
    std::vector<uint32_t> packed;
    uint32_t* sourceBits = nullptr;
    int sourceStride = int(image->bytesPerRow);
    pixman_format_code_t sourceFormat = pixmanFormat(image->layout);
    bool aligned = image->bytesPerRow % 4 == 0 && reinterpret_cast<uintptr_t>(source) % 4 == 0;
    if (image->layout.kind == PixelLayout::Straight || !aligned) {
        packed.resize(pixels);
        PixelLayout target = image->layout.kind == PixelLayout::Straight ? kPixmanNativeLayout : image->layout;
        for (size_t row = 0; row < image->height; ++row)
            convertRow(source + row * image->bytesPerRow, image->layout,
                       reinterpret_cast<uint8_t*>(packed.data() + row * image->width), target, image->width);
        sourceBits = packed.data();
        sourceStride = int(image->width * 4);
        if (image->layout.kind == PixelLayout::Straight)
            sourceFormat = PIXMAN_a8r8g8b8;
    } else {
        sourceBits = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(source));
    }
    pixman_image_t* src = pixman_image_create_bits(sourceFormat, int(image->width), int(image->height), sourceBits,
                                                   sourceStride);
    if (!src)
        return;

    std::vector<uint32_t> destCopy;
    uint32_t* destBits = reinterpret_cast<uint32_t*>(context->data);
    int destStride = int(context->bytesPerRow);
    bool destAligned = context->bytesPerRow % 4 == 0 && reinterpret_cast<uintptr_t>(context->data) % 4 == 0;
    if (!destAligned) {
        destCopy.resize(context->width * context->height);
        for (size_t row = 0; row < context->height; ++row)
            std::memcpy(destCopy.data() + row * context->width, context->data + row * context->bytesPerRow,
                        context->width * 4);
        destBits = destCopy.data();
        destStride = int(context->width * 4);
    }
    pixman_image_t* dst = pixman_image_create_bits(pixmanFormat(context->layout), int(context->width),
                                                   int(context->height), destBits, destStride);
    if (!dst) {
        pixman_image_unref(src);
        return;
    }

    // Maps destination pixels back into the image.
    double sx = double(image->width) / dw;
    double sy = double(image->height) / dh;
    pixman_transform_t transform;
    pixman_transform_init_identity(&transform);
    transform.matrix[0][0] = pixman_double_to_fixed(sx);
    transform.matrix[0][2] = pixman_double_to_fixed(-dx * sx);
    transform.matrix[1][1] = pixman_double_to_fixed(sy);
    transform.matrix[1][2] = pixman_double_to_fixed(-dy * sy);
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);

    double x0 = std::max(0.0, std::floor(double(dx)));
    double y0 = std::max(0.0, std::floor(double(dy)));
    double x1 = std::min(double(context->width), std::ceil(double(dx) + dw));
    double y1 = std::min(double(context->height), std::ceil(double(dy) + dh));
    if (x1 > x0 && y1 > y0)
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, int(x0), int(y0), 0, 0, int(x0), int(y0),
                                 int(x1 - x0), int(y1 - y0));
    pixman_image_unref(dst);
    pixman_image_unref(src);

    if (!destAligned)
        for (size_t row = 0; row < context->height; ++row)
            std::memcpy(context->data + row * context->bytesPerRow, destCopy.data() + row * context->width,
                        context->width * 4);
}

} // namespace
} // namespace platform::coregraphics

using namespace platform::coregraphics;

const CFStringRef kCGColorSpaceGenericRGB = CFSTR("kCGColorSpaceGenericRGB");

CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name)
{
    const char* text = CFStringGetCStringPtr(name, kCFStringEncodingUTF8);
    if (!text)
        return nullptr;
    std::string n(text);
    if (n != "kCGColorSpaceGenericRGB" && n != "kCGColorSpaceSRGB")
        return nullptr;
    return ref<CGColorSpaceRef>(new ColorSpace(n));
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() { return ref<CGColorSpaceRef>(new ColorSpace("DeviceRGB")); }

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space)
{
    CFRetain(space);
    return space;
}

void CGColorSpaceRelease(CGColorSpaceRef space) { CFRelease(space); }

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData)
{
    auto* provider = new DataProvider();
    provider->info = info;
    provider->data = data;
    provider->size = size;
    provider->releaseData = releaseData;
    return ref<CGDataProviderRef>(provider);
}

CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider)
{
    CFRetain(provider);
    return provider;
}

void CGDataProviderRelease(CGDataProviderRef provider) { CFRelease(provider); }

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat*, bool shouldInterpolate,
                         CGColorRenderingIntent intent)
{
    auto* p = object<DataProvider>(provider, kDataProviderType);
    auto* s = object<ColorSpace>(space, kColorSpaceType);
    auto layout = layoutForBitmapInfo(bitmapInfo);
    if (!p || !s || !layout || bitsPerComponent != 8 || bitsPerPixel != 32 || width == 0 || height == 0)
        return nullptr;
    if (bytesPerRow < width * 4 || (height - 1) > (SIZE_MAX - width * 4) / bytesPerRow)
        return nullptr;
    if (!p->data || p->size < bytesPerRow * (height - 1) + width * 4)
        return nullptr;
    auto* image = new Image();
    image->width = width;
    image->height = height;
    image->bitsPerComponent = bitsPerComponent;
    image->bitsPerPixel = bitsPerPixel;
    image->bytesPerRow = bytesPerRow;
    image->space = static_cast<ColorSpace*>(const_cast<void*>(CFRetain(s)));
    image->bitmapInfo = bitmapInfo;
    image->layout = *layout;
    image->provider = static_cast<DataProvider*>(const_cast<void*>(CFRetain(p)));
    image->interpolate = shouldInterpolate;
    image->intent = intent;
    return ref<CGImageRef>(image);
}

CGImageRef CGImageRetain(CGImageRef image)
{
    CFRetain(image);
    return image;
}

void CGImageRelease(CGImageRef image) { CFRelease(image); }

#define ZEL_IMAGE_GETTER(type, name, field, fallback)            \
    type name(CGImageRef image)                                  \
    {                                                            \
        auto* i = object<Image>(image, kImageType);              \
        return i ? i->field : fallback;                          \
    }
ZEL_IMAGE_GETTER(size_t, CGImageGetWidth, width, 0)
ZEL_IMAGE_GETTER(size_t, CGImageGetHeight, height, 0)
ZEL_IMAGE_GETTER(size_t, CGImageGetBitsPerComponent, bitsPerComponent, 0)
ZEL_IMAGE_GETTER(size_t, CGImageGetBitsPerPixel, bitsPerPixel, 0)
ZEL_IMAGE_GETTER(size_t, CGImageGetBytesPerRow, bytesPerRow, 0)
ZEL_IMAGE_GETTER(CGBitmapInfo, CGImageGetBitmapInfo, bitmapInfo, 0)
ZEL_IMAGE_GETTER(CGImageAlphaInfo, CGImageGetAlphaInfo, bitmapInfo & kCGBitmapAlphaInfoMask, 0)
ZEL_IMAGE_GETTER(CGColorSpaceRef, CGImageGetColorSpace, space ? ref<CGColorSpaceRef>(i->space) : nullptr, nullptr)
ZEL_IMAGE_GETTER(CGDataProviderRef, CGImageGetDataProvider, provider ? ref<CGDataProviderRef>(i->provider) : nullptr,
                 nullptr)
#undef ZEL_IMAGE_GETTER

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo)
{
    auto* s = object<ColorSpace>(space, kColorSpaceType);
    auto layout = layoutForBitmapInfo(bitmapInfo);
    if (!s || !layout || layout->kind == PixelLayout::Straight || bitsPerComponent != 8 || width == 0 || height == 0)
        return nullptr;
    if (width > SIZE_MAX / 4)
        return nullptr;
    if (bytesPerRow == 0 && !data)
        bytesPerRow = width * 4;
    if (bytesPerRow < width * 4 || height > SIZE_MAX / bytesPerRow)
        return nullptr;
    auto* context = new Context();
    if (!data) {
        data = std::calloc(height, bytesPerRow);
        if (!data) {
            delete context;
            return nullptr;
        }
        context->ownsData = true;
    }
    context->data = static_cast<uint8_t*>(data);
    context->width = width;
    context->height = height;
    context->bitsPerComponent = bitsPerComponent;
    context->bytesPerRow = bytesPerRow;
    context->space = static_cast<ColorSpace*>(const_cast<void*>(CFRetain(s)));
    context->bitmapInfo = bitmapInfo;
    context->layout = *layout;
    return ref<CGContextRef>(context);
}

CGContextRef CGContextRetain(CGContextRef context)
{
    CFRetain(context);
    return context;
}

void CGContextRelease(CGContextRef context) { CFRelease(context); }

#define ZEL_CONTEXT_GETTER(type, name, field)                    \
    type name(CGContextRef context)                              \
    {                                                            \
        auto* c = object<Context>(context, kContextType);        \
        return c ? c->field : type{};                            \
    }
ZEL_CONTEXT_GETTER(size_t, CGBitmapContextGetWidth, width)
ZEL_CONTEXT_GETTER(size_t, CGBitmapContextGetHeight, height)
ZEL_CONTEXT_GETTER(size_t, CGBitmapContextGetBytesPerRow, bytesPerRow)
ZEL_CONTEXT_GETTER(CGBitmapInfo, CGBitmapContextGetBitmapInfo, bitmapInfo)
#undef ZEL_CONTEXT_GETTER

void* CGBitmapContextGetData(CGContextRef context)
{
    auto* c = object<Context>(context, kContextType);
    return c ? c->data : nullptr;
}

void CGContextDrawImage(CGContextRef contextRef, CGRect rect, CGImageRef imageRef)
{
    auto* context = object<Context>(contextRef, kContextType);
    auto* image = object<Image>(imageRef, kImageType);
    if (!context || !image || CGRectIsEmpty(rect))
        return;
    rect = CGRectStandardize(rect);
    if (!std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) || !std::isfinite(rect.size.width)
        || !std::isfinite(rect.size.height))
        return;
    auto const* source = static_cast<uint8_t const*>(image->provider->data);
    // Device space: memory row 0 is the top; user space has y up from the bottom.
    CGFloat dx = rect.origin.x;
    CGFloat dy = CGFloat(context->height) - rect.origin.y - rect.size.height;

    if (dx >= CGFloat(context->width) || dy >= CGFloat(context->height) || dx + rect.size.width <= 0
        || dy + rect.size.height <= 0)
        return; // wholly outside the context
    bool sameSize = rect.size.width == CGFloat(image->width) && rect.size.height == CGFloat(image->height);
    if (!sameSize || !isWhole(dx) || !isWhole(dy)) {
        drawResampled(context, image, source, dx, dy, rect.size.width, rect.size.height);
        return;
    }
    // Whole-pixel placement at the image's size: each pixel maps to one pixel.
    long x0 = std::max(0L, long(dx));
    long y0 = std::max(0L, long(dy));
    long x1 = std::min(long(context->width), long(dx) + long(image->width));
    long y1 = std::min(long(context->height), long(dy) + long(image->height));
    if (x1 <= x0 || y1 <= y0)
        return;
    size_t count = size_t(x1 - x0);
    for (long y = y0; y < y1; ++y) {
        uint8_t const* from = source + size_t(y - long(dy)) * image->bytesPerRow + size_t(x0 - long(dx)) * 4;
        uint8_t* to = context->data + size_t(y) * context->bytesPerRow + size_t(x0) * 4;
        compositeRowOver(from, image->layout, to, context->layout, count);
    }
}
