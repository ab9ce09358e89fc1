#include "platform/opengl/OpenGL.h"

#include "platform/coregraphics/ScreenPixels.h"

#include <cstddef>
#include <cstdint>

struct _CGLPixelFormatObject {
    CGDirectDisplayID display;
    bool fullScreen;
};

struct _CGLContextObject {
    CGDirectDisplayID display;
    bool fullScreenFormat;
    bool attached = false;
    GLenum readBuffer = GL_BACK;
    GLint packRowLength = 0, packSkipRows = 0, packSkipPixels = 0, packAlignment = 4;
    GLenum error = GL_NO_ERROR;
};

namespace {

thread_local CGLContextObj t_current = nullptr;

void setError(CGLContextObj context, GLenum error)
{
    if (context->error == GL_NO_ERROR)
        context->error = error;
}

} // namespace

CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute* attributes, CGLPixelFormatObj* pixelFormat,
                              GLint* virtualScreenCount)
{
    if (!pixelFormat || !attributes)
        return kCGLBadAttribute;
    *pixelFormat = nullptr;
    bool fullScreen = false;
    bool haveMask = false;
    CGOpenGLDisplayMask mask = 0;
    for (const CGLPixelFormatAttribute* a = attributes; *a != 0; ++a) {
        if (*a == kCGLPFAFullScreen) {
            fullScreen = true;
        } else if (*a == kCGLPFADisplayMask) {
            haveMask = true;
            mask = CGOpenGLDisplayMask(*++a);
            if (*a == 0)
                break;
        } else {
            return kCGLBadAttribute;
        }
    }
    auto list = platform::coregraphics::currentDisplays(true);
    CGDirectDisplayID display = list.displays[list.mainIndex].id;
    if (haveMask) {
        display = kCGNullDirectDisplay;
        for (int i = 0; i < list.count && i < 32; ++i)
            if (mask & (1u << i)) {
                display = list.displays[i].id;
                break;
            }
        if (display == kCGNullDirectDisplay)
            return kCGLBadDisplay;
    }
    *pixelFormat = new _CGLPixelFormatObject{display, fullScreen};
    if (virtualScreenCount)
        *virtualScreenCount = 1;
    return kCGLNoError;
}

CGLError CGLDestroyPixelFormat(CGLPixelFormatObj pixelFormat)
{
    delete pixelFormat;
    return kCGLNoError;
}

CGLError CGLCreateContext(CGLPixelFormatObj pixelFormat, CGLContextObj, CGLContextObj* context)
{
    if (!context)
        return kCGLBadContext;
    *context = nullptr;
    if (!pixelFormat)
        return kCGLBadPixelFormat;
    *context = new _CGLContextObject{pixelFormat->display, pixelFormat->fullScreen};
    return kCGLNoError;
}

CGLError CGLDestroyContext(CGLContextObj context)
{
    if (!context)
        return kCGLBadContext;
    if (t_current == context)
        t_current = nullptr;
    delete context;
    return kCGLNoError;
}

CGLError CGLSetCurrentContext(CGLContextObj context)
{
    t_current = context;
    return kCGLNoError;
}

CGLContextObj CGLGetCurrentContext()
{
    return t_current;
}

CGLError CGLSetFullScreen(CGLContextObj context)
{
    if (!context)
        return kCGLBadContext;
    if (!context->fullScreenFormat)
        return kCGLBadPixelFormat;
    context->attached = true;
    return kCGLNoError;
}

void glReadBuffer(GLenum mode)
{
    if (!t_current)
        return;
    if (mode != GL_FRONT && mode != GL_BACK)
        setError(t_current, GL_INVALID_ENUM);
    else
        t_current->readBuffer = mode;
}

void glPixelStorei(GLenum name, GLint value)
{
    CGLContextObj c = t_current;
    if (!c)
        return;
    switch (name) {
    case GL_PACK_ROW_LENGTH:
    case GL_PACK_SKIP_ROWS:
    case GL_PACK_SKIP_PIXELS:
        if (value < 0)
            return setError(c, GL_INVALID_VALUE);
        (name == GL_PACK_ROW_LENGTH ? c->packRowLength
                                    : name == GL_PACK_SKIP_ROWS ? c->packSkipRows : c->packSkipPixels) = value;
        return;
    case GL_PACK_ALIGNMENT:
        if (value != 1 && value != 2 && value != 4 && value != 8)
            return setError(c, GL_INVALID_VALUE);
        c->packAlignment = value;
        return;
    default:
        setError(c, GL_INVALID_ENUM);
    }
}

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels)
{
    CGLContextObj c = t_current;
    if (!c)
        return;
    if (width < 0 || height < 0)
        return setError(c, GL_INVALID_VALUE);
    platform::coregraphics::PixelOrder order;
    if (format == GL_BGRA && type == GL_UNSIGNED_INT_8_8_8_8_REV)
        order = platform::coregraphics::PixelOrder::BGRA;
    else if (format == GL_RGBA && type == GL_UNSIGNED_BYTE)
        order = platform::coregraphics::PixelOrder::RGBA;
    else
        return setError(c, GL_INVALID_ENUM);
    // Only a context attached to its screen has a front buffer to read.
    if (!c->attached || c->readBuffer != GL_FRONT)
        return setError(c, GL_INVALID_FRAMEBUFFER_OPERATION);
    if (width == 0 || height == 0 || !pixels)
        return;
    CGRect bounds = CGDisplayBounds(c->display);
    platform::coregraphics::PixelRect display{int(bounds.origin.x), int(bounds.origin.y), int(bounds.size.width),
                                              int(bounds.size.height)};
    if (display.width == 0)
        return setError(c, GL_INVALID_FRAMEBUFFER_OPERATION);
    size_t rowLength = size_t(c->packRowLength > 0 ? c->packRowLength : width);
    size_t alignment = size_t(c->packAlignment);
    size_t stride = (rowLength * 4 + alignment - 1) / alignment * alignment;
    uint8_t* first = static_cast<uint8_t*>(pixels) + size_t(c->packSkipRows) * stride + size_t(c->packSkipPixels) * 4;
    // The read's top row in global coordinates; it is the last row written.
    platform::coregraphics::PixelRect rect{display.x + x, display.y + display.height - y - height, width, height};
    platform::coregraphics::grabScreenPixels(rect, first + size_t(height - 1) * stride, -ptrdiff_t(stride), order,
                                             &display);
}

GLenum glGetError()
{
    CGLContextObj c = t_current;
    if (!c)
        return GL_NO_ERROR;
    GLenum error = c->error;
    c->error = GL_NO_ERROR;
    return error;
}
