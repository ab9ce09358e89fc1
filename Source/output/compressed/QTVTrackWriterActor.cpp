#include "output/compressed/QTVTrackWriterActor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "core/foundation/ZELAssert.h"
#include "output/quicktime/ImageDescriptionUtil.h"
#include "output/quicktime/QTICMVideoTrack.h"

namespace ZELCapture {

QuicktimeSampleBuffer::~QuicktimeSampleBuffer() { std::free(data); }

void QuicktimeSampleBuffer::copyFromData(const unsigned char* bytes, int count, long long sampleDuration, bool key)
{
    const size_t n = count > 0 ? size_t(count) : 0;
    void* copy = std::malloc(n ? n : 1);
    if (!copy)
        throw std::bad_alloc();
    if (n)
        std::memcpy(copy, bytes, n);
    std::free(data);
    data = copy;
    size = long(n);
    duration = sampleDuration;
    keyFrame = key;
}

QTVTrackWriterActor::QTVTrackWriterActor(QTICMVideoTrack* track, tagZELImageFormat const& format,
                                         unsigned long codecType)
    : m_track(track), m_imageDescH(nullptr)
{
    OSErr err = ImageDescriptionUtil::makeImageDescription(format, 1, codecType, &m_imageDescH);
    ZEL_ASSERT(err == noErr);
    m_track->retain();
}

QTVTrackWriterActor::~QTVTrackWriterActor()
{
    join();
    ActorLib::Message left;
    while (takeLeftoverMessage(&left))
        if (left.code == kWriteSample)
            delete ActorLib::safe_cast<QuicktimeSampleBuffer>(&left);
    DisposeHandle(reinterpret_cast<Handle>(m_imageDescH));
    m_track->release();
}

std::string QTVTrackWriterActor::failure() const
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    return m_failure;
}

void QTVTrackWriterActor::handleMessage(ActorLib::Message* message)
{
    if (message->code != kWriteSample)
        return;
    std::unique_ptr<QuicktimeSampleBuffer> sample(ActorLib::safe_cast<QuicktimeSampleBuffer>(message));
    message->payload = nullptr;
    if (!sample || m_failed.load())
        return;
    // This thread's edge: a failing track must not end the process. The
    // failure is kept for the writer, which fails the recording with it on
    // the handler's thread.
    try {
        m_track->writeSample(static_cast<unsigned char*>(sample->data), sample->size, sample->duration, m_imageDescH,
                             sample->keyFrame ? 0u : unsigned(mediaSampleNotSync), 0);
    } catch (std::exception const& e) {
        std::lock_guard<std::mutex> lock(m_failureMutex);
        m_failure = e.what();
        m_failed.store(true);
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_failureMutex);
        m_failure = "unknown exception writing a video sample";
        m_failed.store(true);
    }
    if (m_failed.load())
        std::fprintf(stderr, "QTVTrackWriterActor: %s\n", failure().c_str());
}

} // namespace ZELCapture
