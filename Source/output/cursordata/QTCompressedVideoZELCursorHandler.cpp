#include "output/cursordata/QTCompressedVideoZELCursorHandler.h"

#include "ZELCapture/VideoEventIssuer.h"
#include "core/images/CaptureBuffer.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/compressed/QTCompressedVideoHandler.h"
#include "output/cursordata/ZELCursorDataHandler.h"

namespace ZELCapture {

QTCompressedVideoZELCursorHandler::QTCompressedVideoZELCursorHandler(boost::shared_ptr<CompressedVideoWriter> writer,
                                                                     boost::shared_ptr<SampleCreator> sampleCreator,
                                                                     std::string const& cursorDataPath)
    : m_videoHandler(std::make_unique<QTCompressedVideoHandler>(std::move(writer), std::move(sampleCreator))),
      m_cursorHandler(std::make_unique<ZELCursorDataHandler>(cursorDataPath))
{
}

QTCompressedVideoZELCursorHandler::~QTCompressedVideoZELCursorHandler()
{
    m_cursorHandler.reset();
    m_videoHandler.reset();
}

void QTCompressedVideoZELCursorHandler::startCapture()
{
    m_videoHandler->startCapture();
    m_cursorHandler->start();
}

void QTCompressedVideoZELCursorHandler::stoppingCapture() { m_videoHandler->stoppingCapture(); }

void QTCompressedVideoZELCursorHandler::stopCapture()
{
    m_videoHandler->stopCapture();
    m_cursorHandler->stop();
}

double QTCompressedVideoZELCursorHandler::pausingCapture(double elapsed)
{
    return m_videoHandler->pausingCapture(elapsed);
}

void QTCompressedVideoZELCursorHandler::pauseCapture(double pausePoint) { m_videoHandler->pauseCapture(pausePoint); }

void QTCompressedVideoZELCursorHandler::unpauseCapture() { m_videoHandler->unpauseCapture(); }

int QTCompressedVideoZELCursorHandler::getNumScreenFramesWritten()
{
    return m_videoHandler->getNumScreenFramesWritten();
}

double QTCompressedVideoZELCursorHandler::maxSecondsRecorded() const { return m_videoHandler->maxSecondsRecorded(); }

double QTCompressedVideoZELCursorHandler::minSecondsRecorded() const { return m_videoHandler->minSecondsRecorded(); }

double QTCompressedVideoZELCursorHandler::pauseBufferLength() { return m_videoHandler->pauseBufferLength(); }

void QTCompressedVideoZELCursorHandler::videoEvent(VideoEventIssuer* issuer, CompressedCaptureBuffer* buffer)
{
    m_videoHandler->videoEvent(issuer, buffer);
    CaptureBuffer* slot = buffer->m_buffer;
    CursorBuffer* cursor = slot ? slot->getCursorBuffer() : nullptr;
    if (!cursor)
        return;
    m_cursorHandler->cursorEvent(cursor, issuer->isFlipped(), slot->m_periods, static_cast<int>(slot->m_rate));
}

} // namespace ZELCapture
