// CoreGraphics colour spaces, data providers, images and bitmap contexts, as far
// as the framework calls them, over pixman. Every object is a Core Foundation
// object: CFRetain / CFRelease work on it as well as its own Retain / Release.
// Colour spaces carry a name only: no colour matching is done.
//
// Pixel layouts: 8 bits per component, 32 bits per pixel. The bitmap info is
// an alpha kind (kCGImageAlpha*) or'ed with a byte order (kCGBitmapByteOrder*):
// 0x2002 (premultiplied alpha first, 32-bit little-endian) has the bytes blue,
// green, red, alpha in memory; 0x4001 (premultiplied alpha last, 32-bit
// big-endian) red, green, blue, alpha. Contexts take premultiplied or
// skipped alpha only, as the system's do; images also take straight alpha.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/coregraphics/CGGeometry.h"

typedef struct CGColorSpace* CGColorSpaceRef;
typedef struct CGDataProvider* CGDataProviderRef;
typedef struct CGImage* CGImageRef;
typedef struct CGContext* CGContextRef;

typedef uint32_t CGBitmapInfo;
typedef uint32_t CGImageAlphaInfo;
typedef int32_t CGColorRenderingIntent;

constexpr CGImageAlphaInfo kCGImageAlphaNone = 0;
constexpr CGImageAlphaInfo kCGImageAlphaPremultipliedLast = 1;
constexpr CGImageAlphaInfo kCGImageAlphaPremultipliedFirst = 2;
constexpr CGImageAlphaInfo kCGImageAlphaLast = 3;
constexpr CGImageAlphaInfo kCGImageAlphaFirst = 4;
constexpr CGImageAlphaInfo kCGImageAlphaNoneSkipLast = 5;
constexpr CGImageAlphaInfo kCGImageAlphaNoneSkipFirst = 6;
constexpr CGImageAlphaInfo kCGImageAlphaOnly = 7;

constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
constexpr CGBitmapInfo kCGBitmapFloatComponents = 0x100;
constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0;
constexpr CGBitmapInfo kCGBitmapByteOrder16Little = 0x1000;
constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 0x2000;
constexpr CGBitmapInfo kCGBitmapByteOrder16Big = 0x3000;
constexpr CGBitmapInfo kCGBitmapByteOrder32Big = 0x4000;

constexpr CGColorRenderingIntent kCGRenderingIntentDefault = 0;
constexpr CGColorRenderingIntent kCGRenderingIntentAbsoluteColorimetric = 1;
constexpr CGColorRenderingIntent kCGRenderingIntentRelativeColorimetric = 2;
constexpr CGColorRenderingIntent kCGRenderingIntentPerceptual = 3;
constexpr CGColorRenderingIntent kCGRenderingIntentSaturation = 4;

extern const CFStringRef kCGColorSpaceGenericRGB;

CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name); // null for an unknown name
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space); // null is allowed

// Called when the provider goes, with the info, data and size it was made with.
typedef void (*CGDataProviderReleaseDataCallback)(void* info, const void* data, size_t size);
// Wraps `data` without copying; it must stay valid until the release callback
// (or, without one, for the provider's lifetime).
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData);
CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider);
void CGDataProviderRelease(CGDataProviderRef provider);

// Null when the layout is not one described above or the provider holds fewer
// than bytesPerRow x (height - 1) + width x 4 bytes. The image retains the
// provider and the colour space.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent);
CGImageRef CGImageRetain(CGImageRef image);
void CGImageRelease(CGImageRef image);
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
size_t CGImageGetBitsPerComponent(CGImageRef image);
size_t CGImageGetBitsPerPixel(CGImageRef image);
size_t CGImageGetBytesPerRow(CGImageRef image);
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image);
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image);
CGColorSpaceRef CGImageGetColorSpace(CGImageRef image);   // borrowed
CGDataProviderRef CGImageGetDataProvider(CGImageRef image); // borrowed

// A context drawing into `data` (rows top first, `bytesPerRow` apart); with
// `data` null the context allocates zeroed memory of its own. Null for a zero
// size, a row shorter than width x 4 bytes, or a layout contexts refuse.
// `data` must outlive the context.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo);
CGContextRef CGContextRetain(CGContextRef context);
void CGContextRelease(CGContextRef context);
void* CGBitmapContextGetData(CGContextRef context);
size_t CGBitmapContextGetWidth(CGContextRef context);
size_t CGBitmapContextGetHeight(CGContextRef context);
size_t CGBitmapContextGetBytesPerRow(CGContextRef context);
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef context);

// Draws `image` scaled into `rect`, composited over what the context holds
// (source over). Context coordinates have their origin at the bottom-left
// corner, y up: the image's first row lands on the rectangle's top edge, which
// is row (height - rect.y - rect.height) of the context's memory. Parts outside
// the context are clipped. Whole-pixel placements at the image's own size copy
// exactly; other placements are resampled.
void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image);
