#include "core/screen/openglscreencapture.h"

#include "core/foundation/ZELAssert.h"
#include "platform/coregraphics/CGDisplayImage.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ScreenMemory.h"
#include "platform/opengl/OpenGL.h"

#include <atomic>
#include <cmath>

namespace {

// Grabber state, one per process.
CGDirectDisplayID s_display = kCGNullDirectDisplay;
CGLContextObj s_glContext = nullptr;

typedef void (*SetupFunction)(CGDirectDisplayID);
typedef void (*RectFunction)(CGRect, CGRect, CGRect, uint32_t, unsigned char*);
typedef uint32_t (*PixelFormatFunction)();
typedef int (*IsFlippedFunction)();

std::atomic<SetupFunction> s_setup{nullptr};
std::atomic<RectFunction> s_rect{nullptr};
std::atomic<PixelFormatFunction> s_pixelFormat{nullptr};
std::atomic<IsFlippedFunction> s_isFlipped{nullptr};

bool openglChosen()
{
    int version = getOSVersion();
    return version - 105 == 0 || version - 105 == 1;
}

template <class F>
F bound(std::atomic<F>& slot, F opengl, F coreGraphics)
{
    F f = slot.load();
    if (!f) {
        f = openglChosen() ? opengl : coreGraphics;
        slot.store(f);
    }
    return f;
}

} // namespace

void screenCaptureSetup(CGDirectDisplayID display)
{
    bound(s_setup, &openglScreenCaptureSetup, &cgScreenCaptureSetup)(display);
}

void screenCaptureRect(CGRect rect, CGRect area, CGRect displayBounds, uint32_t pixelFormat, unsigned char* buffer)
{
    bound(s_rect, &openglScreenCaptureRect, &cgScreenCaptureRect)(rect, area, displayBounds, pixelFormat, buffer);
}

uint32_t screenCapturePixelFormat()
{
    return bound(s_pixelFormat, &openglScreenCapturePixelFormat, &cgScreenCapturePixelFormat)();
}

int screenCaptureIsFlipped()
{
    return bound(s_isFlipped, &openglScreenCaptureIsFlipped, &cgScreenCaptureIsFlipped)();
}

namespace ZELCapture {
void resetScreenCaptureMethodForTesting()
{
    s_setup = nullptr;
    s_rect = nullptr;
    s_pixelFormat = nullptr;
    s_isFlipped = nullptr;
}
} // namespace ZELCapture

// CoreGraphics method

void cgScreenCaptureSetup(CGDirectDisplayID display)
{
    s_display = display;
}

namespace {

bool isWhole(CGFloat v) { return std::isfinite(v) && std::floor(v) == v; }

// A frame in memory the server can write into, at whole-pixel places, is
// grabbed straight into place: the pixels cross memory once, in the server.
bool grabStraightIntoFrame(CGRect rect, CGRect area, uint32_t pixelFormat, unsigned char* buffer)
{
    if (!isWhole(rect.origin.x) || !isWhole(rect.origin.y) || !isWhole(rect.size.width) || !isWhole(rect.size.height)
        || !isWhole(area.origin.x) || !isWhole(area.origin.y) || !isWhole(area.size.width) || !isWhole(area.size.height))
        return false;
    platform::coregraphics::PixelRect global{int(rect.origin.x), int(rect.origin.y), int(rect.size.width),
                                             int(rect.size.height)};
    auto order = pixelFormat == k32BGRAPixelFormat ? platform::coregraphics::PixelOrder::BGRA
                                                   : platform::coregraphics::PixelOrder::RGBA;
    return platform::coregraphics::grabScreenIntoFrame(global, buffer, int(area.size.width), int(area.size.height),
                                                       int(rect.origin.x - area.origin.x),
                                                       int(rect.origin.y - area.origin.y), order);
}

} // namespace

// The window server's image of the rectangle drawn into a context over the
// frame, unless the frame can take the grab straight (the same pixels in the
// same place, without the image's copy).
void cgScreenCaptureRect(CGRect rect, CGRect area, CGRect displayBounds, uint32_t pixelFormat, unsigned char* buffer)
{
    if (grabStraightIntoFrame(rect, area, pixelFormat, buffer))
        return;
    CGImageRef image =
        CGDisplayCreateImageForRect(s_display, CGRectOffset(rect, -displayBounds.origin.x, -displayBounds.origin.y));
    if (!image)
        return; // the frame keeps what it had
    CGRect r = CGRectOffset(rect, -area.origin.x, -area.origin.y);
    size_t width = size_t(unsigned(area.size.width));
    size_t height = size_t(unsigned(area.size.height));
    CGBitmapInfo info = pixelFormat == k32BGRAPixelFormat
                            ? CGBitmapInfo(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little
                            : CGBitmapInfo(kCGImageAlphaPremultipliedLast) | kCGBitmapByteOrder32Big;
    CGContextRef context = CGBitmapContextCreate(buffer, width, height, 8, 4 * width, CGImageGetColorSpace(image), info);
    if (context) {
        CGContextDrawImage(context,
                           CGRectMake(r.origin.x, area.size.height - r.origin.y - r.size.height, r.size.width,
                                      r.size.height),
                           image);
        CGContextRelease(context);
    }
    CGImageRelease(image);
}

uint32_t cgScreenCapturePixelFormat()
{
    return k32RGBAPixelFormat;
}

int cgScreenCaptureIsFlipped()
{
    return 0;
}

// OpenGL method

void openglScreenCaptureSetup(CGDirectDisplayID display)
{
    if (s_glContext) {
        CGLSetCurrentContext(nullptr);
        CGLDestroyContext(s_glContext);
        s_glContext = nullptr;
    }
    CGLPixelFormatAttribute attributes[] = {kCGLPFAFullScreen, kCGLPFADisplayMask,
                                            CGLPixelFormatAttribute(CGDisplayIDToOpenGLDisplayMask(display)), 0};
    CGLPixelFormatObj format = nullptr;
    GLint screens = 0;
    CGLChoosePixelFormat(attributes, &format, &screens);
    CGLCreateContext(format, nullptr, &s_glContext);
    CGLDestroyPixelFormat(format);
    CGLSetCurrentContext(s_glContext);
    CGLSetFullScreen(s_glContext);
}

void openglScreenCaptureRect(CGRect rect, CGRect area, CGRect displayBounds, uint32_t pixelFormat,
                             unsigned char* buffer)
{
    ZEL_ASSERT(pixelFormat == k32BGRAPixelFormat);
    CGLSetCurrentContext(s_glContext);
    glReadBuffer(GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(area.size.width));
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    GLint x = GLint(rect.origin.x - displayBounds.origin.x);
    GLint y = GLint(GLint(displayBounds.size.height - rect.origin.y - rect.size.height) + displayBounds.origin.y);
    long offset = long((area.size.height - (rect.origin.y - area.origin.y) - rect.size.height) * area.size.width +
                       (rect.origin.x - area.origin.x));
    glReadPixels(x, y, GLsizei(rect.size.width), GLsizei(rect.size.height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 buffer + 4 * offset);
}

uint32_t openglScreenCapturePixelFormat()
{
    return k32BGRAPixelFormat;
}

int openglScreenCaptureIsFlipped()
{
    return 1;
}
