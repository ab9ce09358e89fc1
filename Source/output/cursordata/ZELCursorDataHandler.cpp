#include "output/cursordata/ZELCursorDataHandler.h"

#include "core/images/CursorBuffer.h"

namespace ZELCapture {

ZELCursorDataHandler::ZELCursorDataHandler(std::string const& path)
    : m_writer(ZELCursorData::CrossPlatformWriter::create(path)), m_time(0), m_eventCount(0)
{
}

ZELCursorDataHandler::~ZELCursorDataHandler() = default;

void ZELCursorDataHandler::start()
{
    m_time = 0;
    m_eventCount = 0;
    m_writer->start();
}

void ZELCursorDataHandler::stop() { m_writer->stop(); }

void ZELCursorDataHandler::cursorEvent(CursorBuffer* cursor, bool flipped, int frameCount, int timeScale)
{
    ZELCursorData::TimeStamp stamp(static_cast<long long>(m_time), static_cast<unsigned>(timeScale));
    if (cursor->m_data != nullptr) {
        if (flipped)
            cursor->flipInPlace();
        else
            cursor->m_hotSpot.y = static_cast<float>(cursor->m_height) - cursor->m_hotSpot.y;
        const unsigned visibility = cursor->m_visible && cursor->m_needsDrawing ? 255 : 0;
        m_writer->writeCursorImage(stamp, static_cast<long long>(cursor->m_cursorId), visibility, cursor->m_width,
                                   cursor->m_height, cursor->m_width * cursor->m_bytesPerPixel,
                                   cursor->m_pixelFormat, cursor->m_data, cursor->m_hotSpot.x, cursor->m_hotSpot.y);
    }
    if (m_eventCount % 15 == 0)
        m_writer->flush();
    m_time += frameCount;
    m_eventCount += 1;
}

} // namespace ZELCapture
