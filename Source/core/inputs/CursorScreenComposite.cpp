#include "core/inputs/CursorScreenComposite.h"

#include "core/images/CaptureBufferArray.h"
#include "core/position/CapturePosition.h"
#include "core/cursor/CursorCapture.h"
#include "core/cursor/MouseLocationCapture.h"
#include "core/screen/ScreenCapture.h"
#include "core/foundation/ZELAssert.h"

namespace ZELCapture {

namespace {
tagZELImageFormat formatOf(ScreenCapture* capture)
{
    ZEL_ASSERT(capture);
    return capture->getFormat();
}
} // namespace

CursorScreenComposite::CursorScreenComposite(ScreenCapture* screenCapture, CursorCapture* cursorCapture,
                                             float frameRate, bool option, int value)
    : VideoInput(screenCapture->getArea(), frameRate, formatOf(screenCapture).pixelFormat,
                 formatOf(screenCapture).bytesPerPixel),
      m_pMouseLocationCapture(nullptr),
      m_pScreenCapture(nullptr),
      m_pCursorCapture(nullptr),
      m_option(option),
      m_value(value),
      m_bKeepCapturing(true),
      m_bKeepWriting(true),
      m_pCaptureBuffers(nullptr)
{
    Object::setObject(m_pScreenCapture, screenCapture);
    Object::setObject(m_pCursorCapture, cursorCapture);
    Object::setObject(m_pMouseLocationCapture, MouseLocationCapture::create());
    if (m_pCursorCapture)
        m_pCursorCapture->setMouseLocationCapture(m_pMouseLocationCapture);
    if (CapturePosition* origin = m_pScreenCapture->getOrigin())
        origin->setMouseLocationCapture(m_pMouseLocationCapture);
}

CursorScreenComposite::~CursorScreenComposite()
{
    ZEL_ASSERT(m_pScreenCapture);
    m_pScreenCapture->release();
    if (m_pCursorCapture)
        m_pCursorCapture->release();
    if (m_pMouseLocationCapture)
        m_pMouseLocationCapture->release();
    if (m_pCaptureBuffers)
        m_pCaptureBuffers->release();
}

bool CursorScreenComposite::isFlipped() { return m_pScreenCapture->isFlipped(); }

void CursorScreenComposite::setCaptureBuffers(CaptureBufferArray* buffers)
{
    Object::setObject(m_pCaptureBuffers, buffers);
}

} // namespace ZELCapture
