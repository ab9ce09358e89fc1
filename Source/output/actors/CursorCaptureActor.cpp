#include "output/actors/CursorCaptureActor.h"

#include <cstring>

#include "core/foundation/Buffer.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "core/cursor/CursorCapture.h"
#include "core/foundation/ZELAssert.h"
#include "output/actors/ActorScreenInputCodes.h"

namespace ZELCapture {

using namespace ScreenPipeline;

CursorCaptureActor::CursorCaptureActor(CursorCapture* cursorCapture)
    : m_cursorCapture(cursorCapture), m_lastImage(nullptr), m_inFlight(false)
{
    ZEL_ASSERT(m_cursorCapture);
    setName("cursorCapture");
    m_cursorCapture->retain();
}

CursorCaptureActor::~CursorCaptureActor()
{
    m_cursorCapture->release();
    delete m_lastImage;
}

void CursorCaptureActor::joinHook()
{
    ActorLib::Message leftover;
    while (takeLeftoverMessage(&leftover)) {
    }
    m_inFlight = false;
    delete m_lastImage;
    m_lastImage = nullptr;
}

void CursorCaptureActor::handleMessage(ActorLib::Message* message)
{
    switch (message->code) {
    case kCursorTick:
        onTick();
        break;
    case kCursorTaken:
        m_inFlight = false;
        break;
    default:
        ZEL_ASSERT(false);
    }
}

namespace {
size_t byteLength(ZELImage const* image)
{
    return static_cast<size_t>(image->m_width) * image->m_height * image->m_bytesPerPixel;
}

bool sameImage(ZELImage const* a, ZELImage const* b)
{
    const size_t length = byteLength(a);
    if (length != byteLength(b))
        return false;
    return length == 0 || (a->m_data && b->m_data && std::memcmp(a->m_data, b->m_data, length) == 0);
}
} // namespace

void CursorCaptureActor::onTick()
{
    if (m_inFlight)
        return;
    ZELImage* image = m_cursorCapture->getCursorImage();
    if (image == nullptr)
        return; // the source could not read the cursor: no change
    if (m_lastImage && sameImage(m_lastImage, image))
        return;
    tagZELImageFormat format;
    image->getFormat(&format);
    auto* copy = new CursorBuffer(&format);
    image->blitOnto(copy);
    copy->m_hotSpot = m_cursorCapture->getHotSpot();
    delete m_lastImage;
    m_lastImage = copy;
    m_inFlight = true;
    auto* carrier = new Buffer<CursorBuffer*>();
    carrier->m_value = copy;
    emit(kCursorImage, ActorLib::unique_ptr<Buffer<CursorBuffer*>>(carrier));
}

} // namespace ZELCapture
