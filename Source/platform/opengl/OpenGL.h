// CGL contexts and front-buffer reads, as far as the screen grabber calls them.
// No GPU is involved: a full-screen context's front buffer is its display's
// screen, read with the same grab as the display images, rows counted from the
// display's bottom edge as OpenGL counts them.
#pragma once

#include <cstdint>

#include "platform/coregraphics/CGDisplay.h"

typedef struct _CGLContextObject* CGLContextObj;
typedef struct _CGLPixelFormatObject* CGLPixelFormatObj;
typedef int32_t CGLPixelFormatAttribute;
typedef int32_t CGLError;

typedef uint32_t GLenum;
typedef int32_t GLint;
typedef int32_t GLsizei;
typedef void GLvoid;

enum : CGLPixelFormatAttribute {
    kCGLPFAFullScreen = 54,
    kCGLPFADisplayMask = 84,
};

enum : CGLError {
    kCGLNoError = 0,
    kCGLBadAttribute = 10000,
    kCGLBadPixelFormat = 10002,
    kCGLBadContext = 10004,
    kCGLBadDisplay = 10012,
};

enum : GLenum {
    GL_NO_ERROR = 0,
    GL_INVALID_ENUM = 0x0500,
    GL_INVALID_VALUE = 0x0501,
    GL_INVALID_OPERATION = 0x0502,
    GL_INVALID_FRAMEBUFFER_OPERATION = 0x0506,
    GL_FRONT = 0x0404,
    GL_BACK = 0x0405,
    GL_PACK_ROW_LENGTH = 0x0D02,
    GL_PACK_SKIP_ROWS = 0x0D03,
    GL_PACK_SKIP_PIXELS = 0x0D04,
    GL_PACK_ALIGNMENT = 0x0D05,
    GL_UNSIGNED_BYTE = 0x1401,
    GL_RGBA = 0x1908,
    GL_BGRA = 0x80E1,
    GL_UNSIGNED_INT_8_8_8_8_REV = 0x8367,
};

// `attributes` ends with 0. A display mask chooses the display (lowest set bit);
// without one the main display. `*pixelFormat` is null and the result an error
// when the mask names no display.
CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute* attributes, CGLPixelFormatObj* pixelFormat,
                              GLint* virtualScreenCount);
CGLError CGLDestroyPixelFormat(CGLPixelFormatObj pixelFormat);
// Sharing is accepted and ignored (nothing is shared between simulated contexts).
CGLError CGLCreateContext(CGLPixelFormatObj pixelFormat, CGLContextObj share, CGLContextObj* context);
// A context still current on some thread must not be destroyed.
CGLError CGLDestroyContext(CGLContextObj context);
// Current contexts are per thread; null clears this thread's.
CGLError CGLSetCurrentContext(CGLContextObj context);
CGLContextObj CGLGetCurrentContext();
// Attaches the context to its display's whole screen (needs a full-screen pixel format).
CGLError CGLSetFullScreen(CGLContextObj context);

// These act on this thread's current context; without one they do nothing.
void glReadBuffer(GLenum mode);
void glPixelStorei(GLenum name, GLint value);
// Reads the rectangle whose bottom-left corner is (x, y) in the display's
// coordinates (origin at its bottom-left corner), bottom row first, into `pixels`
// laid out by the pack parameters. GL_BGRA / GL_UNSIGNED_INT_8_8_8_8_REV gives the
// bytes blue, green, red, alpha; GL_RGBA / GL_UNSIGNED_BYTE red, green, blue, alpha.
// Outside the display the pixels are black.
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels);
// The first error since the last call (GL_NO_ERROR when none), then clears it.
GLenum glGetError();
