#include "output/compressed/AsynchronousCompressedVideoWriter.h"

#include <memory>

#include "ZELCapture/ZELException.h"
#include "core/foundation/ZELAssert.h"
#include "output/compressed/QTVTrackWriterActor.h"

namespace ZELCapture {

AsynchronousCompressedVideoWriter::AsynchronousCompressedVideoWriter(QTICMVideoTrack* track,
                                                                     tagZELImageFormat const& format,
                                                                     unsigned long codecType)
    : m_track(track), m_format(format), m_codecType(codecType)
{
}

AsynchronousCompressedVideoWriter::~AsynchronousCompressedVideoWriter()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    stopLocked();
}

void AsynchronousCompressedVideoWriter::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ZEL_ASSERT(!m_vtrackWriterActor);
    m_vtrackWriterActor.reset(new QTVTrackWriterActor(m_track, m_format, m_codecType));
    m_vtrackWriterActor->start();
}

void AsynchronousCompressedVideoWriter::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    stopLocked();
}

void AsynchronousCompressedVideoWriter::stopLocked()
{
    if (!m_vtrackWriterActor)
        return;
    ActorLib::Message quit(nullptr, ActorLib::kQuit);
    m_vtrackWriterActor->receive(&quit);
    m_vtrackWriterActor->join();
    if (m_failure.empty() && m_vtrackWriterActor->failed())
        m_failure = m_vtrackWriterActor->failure();
    m_vtrackWriterActor.reset();
}

void AsynchronousCompressedVideoWriter::writeCompressedSample(const unsigned char* data, int size, long long duration,
                                                              bool keyFrame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ZEL_ASSERT(m_vtrackWriterActor);
    if (m_failure.empty() && m_vtrackWriterActor->failed())
        m_failure = m_vtrackWriterActor->failure();
    if (!m_failure.empty())
        throw ZELException("writing the video track failed: " + m_failure);
    auto sample = std::make_unique<QuicktimeSampleBuffer>();
    sample->copyFromData(data, size, duration, keyFrame);
    ActorLib::TypedMessage<QuicktimeSampleBuffer> message(QTVTrackWriterActor::kWriteSample,
                                                          ActorLib::unique_ptr<QuicktimeSampleBuffer>(sample.get()));
    m_vtrackWriterActor->receive(&message);
    sample.release(); // queued: the actor owns it now
}

std::string AsynchronousCompressedVideoWriter::failure() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failure.empty() && m_vtrackWriterActor && m_vtrackWriterActor->failed())
        return m_vtrackWriterActor->failure();
    return m_failure;
}

} // namespace ZELCapture
