#include "core/images/ZELImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ZELCapture/ZELException.h"

namespace {

size_t checkedByteCount(unsigned int width, unsigned int height, unsigned int bytesPerPixel)
{
    size_t rowBytes = 0;
    size_t total = 0;
    if (__builtin_mul_overflow(size_t(width), size_t(bytesPerPixel), &rowBytes)
        || __builtin_mul_overflow(rowBytes, size_t(height), &total))
        throw std::bad_alloc();
    return total;
}

// Zeroed memory of `size` bytes; null for 0 bytes.
unsigned char* allocateZeroed(size_t size)
{
    if (size == 0)
        return nullptr;
    auto* data = static_cast<unsigned char*>(std::calloc(size, 1));
    if (!data)
        throw std::bad_alloc();
    return data;
}

constexpr CGBitmapInfo kImageBitmapInfo = kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst; // 0x2002

} // namespace

ZELImage::ZELImage()
    : m_data(nullptr), m_width(0), m_height(0), m_pixelFormat(0), m_bytesPerPixel(0), m_cgContext(nullptr),
      m_cgImage(nullptr), m_created(false), m_ownsData(false), m_cvPixelBuffer(nullptr), m_cvPixelFormat(0)
{
}

ZELImage::ZELImage(tagZELImageFormat const* format) : ZELImage() { create(format); }

ZELImage::ZELImage(unsigned int width, unsigned int height, uint32_t pixelFormat, unsigned int bytesPerPixel,
                   unsigned char* pixels)
    : ZELImage()
{
    create(width, height, pixelFormat, bytesPerPixel, pixels);
}

ZELImage::ZELImage(ZELImage const& other)
    : Object(other), m_data(nullptr), m_width(0), m_height(0), m_pixelFormat(0), m_bytesPerPixel(0),
      m_cgContext(nullptr), m_cgImage(nullptr), m_created(false), m_ownsData(false), m_cvPixelBuffer(nullptr),
      m_cvPixelFormat(0)
{
    size_t size = checkedByteCount(other.m_width, other.m_height, other.m_bytesPerPixel);
    m_data = allocateZeroed(size);
    if (size && other.m_data)
        std::memcpy(m_data, other.m_data, size);
    m_width = other.m_width;
    m_height = other.m_height;
    m_pixelFormat = other.m_pixelFormat;
    m_bytesPerPixel = other.m_bytesPerPixel;
    m_created = other.m_created;
    m_ownsData = m_data != nullptr;
}

ZELImage::~ZELImage() { destroy(); }

void ZELImage::create(unsigned int width, unsigned int height, uint32_t pixelFormat, unsigned int bytesPerPixel,
                      unsigned char* pixels)
{
    size_t size = checkedByteCount(width, height, bytesPerPixel);
    if (pixels) {
        m_data = pixels;
        m_ownsData = false;
    } else {
        m_data = allocateZeroed(size);
        m_ownsData = m_data != nullptr;
    }
    m_width = width;
    m_height = height;
    m_pixelFormat = pixelFormat;
    m_bytesPerPixel = bytesPerPixel;
    m_cgContext = nullptr;
    m_cgImage = nullptr;
    m_created = true;
}

void ZELImage::create(tagZELImageFormat const* format)
{
    create(format->width, format->height, format->pixelFormat, format->bytesPerPixel, nullptr);
}

void ZELImage::destroy()
{
    m_width = 0;
    m_height = 0;
    m_pixelFormat = 0;
    m_bytesPerPixel = 0;
    // Every view wraps the memory that goes now; a CoreVideo view left behind
    // would point at freed bytes after the next create().
    releaseCVPixelBuffer();
    releaseCGViews();
    if (m_ownsData)
        std::free(m_data);
    m_data = nullptr;
    m_ownsData = false;
    m_created = false;
}

void ZELImage::getFormat(tagZELImageFormat* format) const
{
    format->width = m_width;
    format->height = m_height;
    format->pixelFormat = m_pixelFormat;
    format->bytesPerPixel = m_bytesPerPixel;
}

size_t ZELImage::byteCount() const { return size_t(m_width) * m_height * m_bytesPerPixel; }

void ZELImage::init() { createCVPixelBufferWithPixelFormat(m_pixelFormat); }

void ZELImage::createCVPixelBufferWithPixelFormat(uint32_t pixelFormat)
{
    releaseCVPixelBuffer();
    CVPixelBufferRef buffer = nullptr;
    CVReturn result = CVPixelBufferCreateWithBytes(kCFAllocatorDefault, m_width, m_height, pixelFormat, m_data,
                                                   size_t(m_width) * m_bytesPerPixel, nullptr, nullptr, nullptr,
                                                   &buffer);
    if (result != kCVReturnSuccess || !buffer)
        throw SetupException("error creating new cv pixel buffer", 0);
    m_cvPixelBuffer = buffer;
    m_cvPixelFormat = pixelFormat;
}

CVPixelBufferRef ZELImage::getCVPixelBuffer()
{
    if (!m_cvPixelBuffer)
        createCVPixelBufferWithPixelFormat(m_pixelFormat);
    return m_cvPixelBuffer;
}

CVPixelBufferRef ZELImage::getCVPixelBufferWithPixelFormat(uint32_t pixelFormat)
{
    if (!m_cvPixelBuffer || m_cvPixelFormat != pixelFormat)
        createCVPixelBufferWithPixelFormat(pixelFormat);
    return m_cvPixelBuffer;
}

CGContextRef ZELImage::getCGContextRef()
{
    if (!m_cgContext && m_data) {
        CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
        m_cgContext = CGBitmapContextCreate(m_data, m_width, m_height, 8, size_t(m_width) * m_bytesPerPixel, space,
                                            kImageBitmapInfo);
        CGColorSpaceRelease(space);
    }
    return m_cgContext;
}

void ZELImage::releaseCGContextRef()
{
    if (m_cgContext)
        CGContextRelease(m_cgContext);
    m_cgContext = nullptr;
}

CGImageRef ZELImage::getCGImageRef()
{
    if (!m_cgImage && m_data) {
        CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
        CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, m_data, byteCount(), nullptr);
        m_cgImage = CGImageCreate(m_width, m_height, 8, 8 * size_t(m_bytesPerPixel), size_t(m_width) * m_bytesPerPixel,
                                  space, kImageBitmapInfo, provider, nullptr, false, kCGRenderingIntentDefault);
        CGDataProviderRelease(provider);
        CGColorSpaceRelease(space);
    }
    return m_cgImage;
}

void ZELImage::blitOnto(ZELImage* target) const
{
    if (!target || !m_data || !target->m_data)
        return;
    size_t size = std::min(byteCount(), target->byteCount());
    if (size)
        std::memmove(target->m_data, m_data, size);
}

void ZELImage::alphaBlit(ZELImage* source, tagZELRect* rect)
{
    if (!source || !rect || !m_data || !source->m_data || m_bytesPerPixel < 4 || source->m_bytesPerPixel < 4)
        return;
    // The rectangle, the destination and the source (standing at the
    // rectangle's origin) intersected, in 64-bit integers so that no coordinate
    // rounds: pixels are drawn only where all three have them.
    auto span = [](int64_t origin, int64_t size, int64_t limit, int64_t sourceSize, int64_t* lo, int64_t* hi) {
        *lo = std::max({int64_t(0), origin, std::min(origin, origin + size)});
        *hi = std::min({limit, origin + sourceSize, std::max(origin, origin + size)});
        return *hi > *lo;
    };
    int64_t x0, x1, y0, y1;
    if (!span(rect->x, rect->width, m_width, source->m_width, &x0, &x1)
        || !span(rect->y, rect->height, m_height, source->m_height, &y0, &y1))
        return;

    // Channel positions of the source as this operation reads its codes.
    int sr, sg, sb, sa;
    switch (source->m_pixelFormat) {
    case kZELPixelFormatBGRA: sb = 0, sg = 1, sr = 2, sa = 3; break;
    case kZELPixelFormatARGB: sr = 0, sg = 1, sb = 2, sa = 3; break;
    case kZELPixelFormatRGBA: sa = 0, sr = 1, sg = 2, sb = 3; break;
    default: return;
    }
    int dr, dg, db, da;
    switch (m_pixelFormat) {
    case kZELPixelFormatBGRA: db = 0, dg = 1, dr = 2, da = 3; break;
    case kZELPixelFormatRGBA: dr = 0, dg = 1, db = 2, da = 3; break;
    case kZELPixelFormatARGB:
        if (source->m_pixelFormat == kZELPixelFormatBGRA)
            return;
        da = 0, dr = 1, dg = 2, db = 3;
        break;
    default: return;
    }

    for (int64_t y = y0; y < y1; ++y) {
        unsigned char* to = m_data + (size_t(y) * m_width + size_t(x0)) * m_bytesPerPixel;
        unsigned char const* from = source->m_data
            + (size_t(y - rect->y) * source->m_width + size_t(x0 - rect->x)) * source->m_bytesPerPixel;
        for (int64_t x = x0; x < x1; ++x, to += m_bytesPerPixel, from += source->m_bytesPerPixel) {
            int a = from[sa];
            auto blend = [a](int s, int d) { return (unsigned char)((s * a + d * (255.0 - a)) / 255.0); };
            unsigned char r = blend(from[sr], to[dr]);
            unsigned char g = blend(from[sg], to[dg]);
            unsigned char b = blend(from[sb], to[db]);
            to[dr] = r;
            to[dg] = g;
            to[db] = b;
            to[da] = 255;
        }
    }
}

void ZELImage::swapBytes()
{
    if (m_bytesPerPixel != 4 || !m_data)
        return;
    size_t pixels = size_t(m_width) * m_height;
    size_t i = 0;
#if defined(__SSE2__)
    // Bytes swapped within each 16-bit half, then the halves swapped: four pixels at a time.
    for (; i + 4 <= pixels; i += 4) {
        auto* p = reinterpret_cast<__m128i*>(m_data + i * 4);
        __m128i v = _mm_loadu_si128(p);
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
        _mm_storeu_si128(p, v);
    }
#endif
    for (; i < pixels; ++i) {
        uint32_t word;
        std::memcpy(&word, m_data + i * 4, 4);
        word = __builtin_bswap32(word);
        std::memcpy(m_data + i * 4, &word, 4);
    }
    if (m_pixelFormat == kZELPixelFormatARGB)
        m_pixelFormat = kZELPixelFormatBGRA;
    else if (m_pixelFormat == kZELPixelFormatBGRA)
        m_pixelFormat = kZELPixelFormatARGB;
}

void ZELImage::flipInPlace()
{
    size_t size = byteCount();
    if (!m_data || size == 0)
        return;
    unsigned char* flipped = allocateZeroed(size);
    size_t rowBytes = size_t(m_width) * m_bytesPerPixel;
    for (uint32_t row = 0; row < m_height; ++row)
        std::memcpy(flipped + size_t(row) * rowBytes, m_data + size_t(m_height - 1 - row) * rowBytes, rowBytes);
    if (m_ownsData)
        std::free(m_data);
    m_data = flipped;
    m_ownsData = true;
    releaseCVPixelBuffer();
    releaseCGViews();
}

void ZELImage::writePPM(char const* path) const
{
    FILE* file = std::fopen(path, "w");
    if (!file)
        return;
    std::fprintf(file, "P3\n%d %d\n%d\n", int(m_width), int(m_height), 255);
    int red, green, blue;
    bool known = true;
    switch (m_pixelFormat) {
    case kZELPixelFormatRGBA: red = 0, green = 1, blue = 2; break;
    case kZELPixelFormatBGRA: red = 2, green = 1, blue = 0; break;
    case kZELPixelFormatARGB: red = 1, green = 2, blue = 3; break;
    default: red = green = blue = 0, known = false; break;
    }
    // A pixel too small to hold the channels the format names writes nothing either.
    known = known && m_data && unsigned(std::max({red, green, blue})) < m_bytesPerPixel;
    for (uint32_t row = 0; row < m_height; ++row) {
        if (known)
            for (uint32_t column = 0; column < m_width; ++column) {
                unsigned char const* p = m_data + (size_t(row) * m_width + column) * m_bytesPerPixel;
                std::fprintf(file, "%d %d %d ", p[red], p[green], p[blue]);
            }
        std::fputc('\n', file);
    }
    std::fclose(file);
}

void ZELImage::releaseCVPixelBuffer()
{
    if (m_cvPixelBuffer)
        CVPixelBufferRelease(m_cvPixelBuffer);
    m_cvPixelBuffer = nullptr;
}

void ZELImage::releaseCGViews()
{
    releaseCGContextRef();
    if (m_cgImage)
        CGImageRelease(m_cgImage);
    m_cgImage = nullptr;
}
