// One screen frame: an image with its CoreVideo view made at construction and
// the rectangles that changed since the previous frame. Its pixels are memory
// the X server can grab into directly when the framework's connection is open
// at construction (plain memory otherwise). Used by one thread at a time
// (capture slots hand it over); the rectangle vector may be shared between
// threads through its shared pointer.
#pragma once

#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/images/ZELImage.h"
#include "platform/coregraphics/CGGeometry.h"

namespace ZELCapture {

class FrameBuffer : public ZELImage {
public:
    typedef boost::shared_ptr<std::vector<CGRect>> DirtyRects;

    // Owned zeroed pixels and the CoreVideo view; throws SetupException
    // "error creating new cv pixel buffer" when the view cannot be made.
    explicit FrameBuffer(tagZELImageFormat const* format);
    FrameBuffer(unsigned int width, unsigned int height, uint32_t pixelFormat, unsigned int bytesPerPixel);
    // Own pixels, no views; shares the rectangle vector.
    FrameBuffer(FrameBuffer const& other);
    ~FrameBuffer() override;

    // A copy with a reference count of 0 (the caller takes it).
    FrameBuffer* clone() const;
    void init();
    // Marks the frame full again; rectangles and pixels stay.
    void reset();
    // Null when no capture set any; the caller becomes one more owner.
    DirtyRects getDirtyRects() const;
    void setDirtyRects(DirtyRects rects);

    bool m_fullFrame;
    DirtyRects m_dirtyRects;

private:
    void createPixels(tagZELImageFormat const& format);

    void* m_screenMemory = nullptr; // the pixels from the server-shared allocator, if they came from it
};

} // namespace ZELCapture
