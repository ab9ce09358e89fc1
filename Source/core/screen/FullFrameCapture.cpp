#include "core/screen/FullFrameCapture.h"

#include "core/images/FrameBuffer.h"
#include "core/foundation/ZELAssert.h"

#include <boost/make_shared.hpp>

namespace ZELCapture {

FullFrameCapture::FullFrameCapture(tagZELImageFormat* format, CapturePosition* origin) : ScreenCapture(format, origin)
{
}

bool FullFrameCapture::captureFrame(FrameBuffer* frame)
{
    captureDirtyArea(frame);
    return true;
}

void FullFrameCapture::captureDirtyArea(FrameBuffer* frame)
{
    auto rects = boost::make_shared<std::vector<CGRect>>();
    rects->push_back(CGRectMake(0, 0, CGFloat(m_captureRect.width), CGFloat(m_captureRect.height)));
    frame->setDirtyRects(rects);
    unsigned char* buffer = frame->m_data;
    ZEL_ASSERT(buffer);
    captureScreenRectToBuffer(buffer);
}

} // namespace ZELCapture
