#include "ZELCapture/VideoInput.h"

#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/ZELException.h"

namespace ZELCapture {

VideoInput::VideoInput(tagZELRect rect, float frameRate, uint32_t pixelFormat, unsigned int bytesPerPixel)
    : m_rect(rect), m_frameRate(frameRate), m_pixelFormat(pixelFormat), m_bytesPerPixel(bytesPerPixel),
      m_captureHandler(nullptr)
{
}

VideoInput::~VideoInput()
{
    if (m_captureHandler)
        m_captureHandler->release();
}

void VideoInput::getCaptureHandlers(std::set<CaptureHandler*>* handlers)
{
    if (m_captureHandler)
        handlers->insert(m_captureHandler);
}

bool VideoInput::isFlipped() { return false; }

tagZELRect VideoInput::getRect() { return m_rect; }

unsigned int VideoInput::getFrameRate()
{
    // Negative and NaN rates give 0; a huge one saturates rather than overflow.
    if (!(m_frameRate > 0.0f))
        return 0;
    if (m_frameRate >= 4294967295.0f)
        return 4294967295u;
    return static_cast<unsigned int>(m_frameRate);
}

uint32_t VideoInput::getPixelFormat() { return m_pixelFormat; }

unsigned int VideoInput::getBytesPerPixel() { return m_bytesPerPixel; }

void VideoInput::setCaptureHandler(VideoCaptureHandler* handler)
{
    if (!handler)
        throw ZELException("Setting MediaInput's capture handler to NULL.");
    Object::setObject(m_captureHandler, handler);
}

} // namespace ZELCapture
