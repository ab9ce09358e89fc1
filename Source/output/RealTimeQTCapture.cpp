#include "output/RealTimeQTCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ZELCapture/VideoEventIssuer.h"
#include "ZELCapture/ZELException.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/FrameBuffer.h"
#include "core/foundation/ZELAssert.h"
#include "output/quicktime/QTAudioHandler.h"
#include "output/quicktime/QTICMVideoTrack.h"
#include "output/quicktime/QTWriter.h"
#include "platform/corevideo/CoreVideo.h"
#include "platform/quicktime/ImageCompression.h"

namespace ZELCapture {

RealTimeQTCapture::VideoEventInfo::VideoEventInfo(VideoEventIssuer* source, CVBufferRef pixelBuffer,
                                                  long long displayTime, long long displayDuration, long timeScale,
                                                  unsigned long validTimeFlags,
                                                  ICMCompressionFrameOptionsRef frameOptions)
    : m_source(source),
      m_pixelBuffer(pixelBuffer ? CVBufferRetain(pixelBuffer) : nullptr),
      m_displayTime(displayTime),
      m_displayDuration(displayDuration),
      m_timeScale(timeScale),
      m_validTimeFlags(validTimeFlags),
      m_frameOptions(ICMCompressionFrameOptionsRetain(frameOptions))
{
}

RealTimeQTCapture::VideoEventInfo::~VideoEventInfo()
{
    if (m_pixelBuffer)
        CVBufferRelease(m_pixelBuffer);
    ICMCompressionFrameOptionsRelease(m_frameOptions);
}

RealTimeQTCapture::RealTimeQTCapture(std::string path, unsigned width, unsigned height, unsigned long codecType,
                                     unsigned long codecQuality, long keyFrameRate, unsigned long pixelFormat,
                                     bool recoverable, std::string recoveryPath, unsigned audioFormat)
    : m_outputPath(std::move(path)),
      m_writer(nullptr),
      m_audioHandler(nullptr),
      m_lastSource(nullptr),
      m_width(width),
      m_height(height),
      m_codecType(codecType),
      m_codecQuality(codecQuality),
      m_keyFrameRate(keyFrameRate),
      m_pixelFormat(pixelFormat),
      m_isRunning(false),
      m_gammaCorrection(false),
      m_compressedSound(true),
      m_finalized(false)
{
    Object::setObject(m_writer, new QTWriter(m_outputPath, width, height, recoverable, recoveryPath.c_str()));
    try {
        Object::setObject(m_audioHandler, new QTAudioHandler(m_writer, audioFormat));
    } catch (...) {
        m_writer->release();
        throw;
    }
}

RealTimeQTCapture::~RealTimeQTCapture()
{
    m_camera.lock()->heldFrames.clear();
    // The audio handler borrows the writer: it goes first.
    Object::setObject(m_audioHandler, static_cast<QTAudioHandler*>(nullptr));
    Object::setObject(m_writer, static_cast<QTWriter*>(nullptr));
}

QTICMVideoTrack* RealTimeQTCapture::trackOf(VideoEventIssuer* source) const
{
    auto found = m_tracks.find(source);
    return found == m_tracks.end() ? nullptr : found->second;
}

double RealTimeQTCapture::mediaSeconds(QTICMVideoTrack* track, long long duration) const
{
    return static_cast<double>(duration) / static_cast<double>(GetMediaTimeScale(track->media()));
}

void RealTimeQTCapture::addInput(VideoEventIssuer* source)
{
    ZEL_ASSERT(source != nullptr);
    if (m_finalized.load() || m_writer->isFinalized())
        throw ZELException("RealTimeQTCapture: the movie was already finalized: " + m_outputPath);
    const tagZELRect rect = source->getRect();
    const unsigned long pixelFormat = source->getPixelFormat();
    const unsigned bytesPerPixel = source->getBytesPerPixel();
    auto* track = new QTICMVideoTrack(m_writer->m_numVideoTracks, rect, 0.0f, pixelFormat, bytesPerPixel,
                                      m_writer->movie(), m_codecType, m_codecQuality, m_keyFrameRate,
                                      m_writer->recoveryFile());
    track->retain(); // ours until the writer holds it: a refusal frees it
    try {
        m_writer->addTrack(track);
    } catch (...) {
        track->release();
        throw;
    }
    track->release();
    ++m_writer->m_numVideoTracks;
    m_framesWritten[source].store(0);
    m_periodsWritten[source].store(0);
    track->setTrackLayer(0);
    if (m_gammaCorrection)
        track->setInputCVPixelBufferGamma(2.2f);
    m_lastSource = source;
    m_tracks[source] = track;
}

void RealTimeQTCapture::videoEvent(VideoEventIssuer* source, CaptureBuffer* buffer)
{
    QTICMVideoTrack* track = trackOf(source);
    ZEL_ASSERT(track != nullptr);
    FrameBuffer* frame = buffer->m_frame;
    if (source->isFlipped())
        frame->flipInPlace();
    // At 30000 units a second a frame of n periods at 15 frames a second lasts
    // n x 2000; at rates that do not divide the scale the frames' durations
    // differ by a unit, as the periods' media times round.
    const double unitsPerPeriod = static_cast<double>(GetMediaTimeScale(track->media())) / buffer->m_rate;
    const uint64_t periods = static_cast<uint64_t>(std::max(0, buffer->m_periods));
    const uint64_t before = m_periodsWritten[source].fetch_add(periods);
    auto mediaTime = [&](uint64_t p) { return std::llround(static_cast<double>(p) * unitsPerPeriod); };
    const long duration = static_cast<long>(mediaTime(before + periods) - mediaTime(before));
    track->compressAndWriteZELImage(frame, duration);
    ++m_framesWritten[source];
}

double RealTimeQTCapture::writeCameraFrame(QTICMVideoTrack* track, CVBufferRef pixelBuffer, long long displayTime,
                                           long long displayDuration, long timeScale, unsigned long validTimeFlags,
                                           ICMCompressionFrameOptionsRef frameOptions)
{
    track->writeICMFrame(pixelBuffer, displayTime, displayDuration, timeScale, validTimeFlags, frameOptions);
    return mediaSeconds(track, displayDuration);
}

void RealTimeQTCapture::videoEvent(VideoEventIssuer* source, CVBufferRef pixelBuffer, int64_t displayTime,
                                   int64_t displayDuration, int32_t timeScale, uint32_t validTimeFlags,
                                   ICMCompressionFrameOptionsRef frameOptions)
{
    QTICMVideoTrack* track = trackOf(source);
    ZEL_ASSERT(track != nullptr);
    auto camera = m_camera.lock();
    switch (camera->mode) {
    case Camera::Mode::Holding:
        camera->heldFrames.push_back(std::make_unique<VideoEventInfo>(source, pixelBuffer, displayTime,
                                                                      displayDuration, timeScale, validTimeFlags,
                                                                      frameOptions));
        return;
    case Camera::Mode::Dropping:
        return;
    case Camera::Mode::Writing:
        camera->seconds +=
            writeCameraFrame(track, pixelBuffer, displayTime, displayDuration, timeScale, validTimeFlags, frameOptions);
        return;
    }
}

void RealTimeQTCapture::videoEvent(VideoEventIssuer*, CompressedCaptureBuffer*)
{
    ZEL_ASSERT(false);
}

void RealTimeQTCapture::videoEvent(VideoEventIssuer* source, unsigned char* data, long size, long duration,
                                   ImageDescription** description)
{
    QTICMVideoTrack* track = trackOf(source);
    ZEL_ASSERT(track != nullptr);
    track->writeSample(data, size, duration, description, 0, 0);
}

double RealTimeQTCapture::pausingCapture(double secondsRecorded)
{
    auto camera = m_camera.lock();
    camera->mode = Camera::Mode::Holding;
    m_audioHandler->pausingCapture(secondsRecorded);
    return std::max(m_audioHandler->maxSecondsRecorded(), camera->seconds);
}

double RealTimeQTCapture::maxSecondsRecorded() const
{
    return std::max(m_audioHandler->maxSecondsRecorded(), cameraSeconds());
}

double RealTimeQTCapture::minSecondsRecorded() const
{
    return std::min(m_audioHandler->minSecondsRecorded(), cameraSeconds());
}

double RealTimeQTCapture::pauseBufferLength()
{
    auto camera = m_camera.lock();
    double held = 0.0;
    for (auto const& info : camera->heldFrames) {
        QTICMVideoTrack* track = trackOf(info->m_source);
        if (track)
            held += mediaSeconds(track, info->m_displayDuration);
    }
    return std::min(m_audioHandler->pauseBufferLength(), held);
}

double RealTimeQTCapture::cameraSeconds() const
{
    return m_camera.lock()->seconds;
}

void RealTimeQTCapture::releaseHeldFrames(double until, Camera::Mode next)
{
    for (;;) {
        HeldFrames frames; // released outside the lock
        double written = 0.0;
        {
            auto camera = m_camera.lock();
            frames.swap(camera->heldFrames);
            if (frames.empty() || camera->seconds >= until) {
                camera->mode = next;
                return;
            }
            written = camera->seconds;
        }
        for (auto const& info : frames) {
            if (written >= until)
                break;
            QTICMVideoTrack* track = trackOf(info->m_source);
            if (!track)
                continue;
            std::printf("---catching up qt video\n");
            const double frameSeconds =
                static_cast<double>(info->m_displayDuration) / static_cast<double>(info->m_timeScale);
            if (written + frameSeconds > until)
                info->m_displayDuration = static_cast<long long>(
                    std::ceil(static_cast<double>(info->m_timeScale) * (until - written)));
            const double seconds = writeCameraFrame(track, info->m_pixelBuffer, info->m_displayTime,
                                                    info->m_displayDuration, info->m_timeScale,
                                                    info->m_validTimeFlags, info->m_frameOptions);
            written += seconds;
            m_camera.lock()->seconds += seconds;
        }
    }
}

void RealTimeQTCapture::pauseCapture(double pausePoint)
{
    ZEL_ASSERT(m_isRunning);
    m_isRunning = false;
    releaseHeldFrames(pausePoint, Camera::Mode::Dropping);
    m_audioHandler->pauseCapture(pausePoint);
    m_writer->flushTrackDataToDisk();
    m_writer->pauseTracksWithShortestTrackMediaDuration();
    std::printf("num qt audio seconds:%f\n", m_audioHandler->maxSecondsRecorded());
    std::printf("num qt video seconds:%f\n", cameraSeconds());
}

void RealTimeQTCapture::startCapture()
{
    if (m_finalized.load())
        throw ZELException("RealTimeQTCapture: the movie was already finalized: " + m_outputPath);
    ZEL_ASSERT(!m_isRunning);
    m_isRunning = true;
    m_writer->start();
}

void RealTimeQTCapture::unpauseCapture()
{
    if (m_isRunning && m_camera.lock()->mode == Camera::Mode::Holding) {
        // A pause the inputs never reached (it timed out): the Recorder resumes
        // without a pauseCapture. Give up the hold-back, writing what was held,
        // so neither the camera frames nor the sound stay held for good.
        releaseHeldFrames(std::numeric_limits<double>::infinity(), Camera::Mode::Writing);
        m_audioHandler->unpauseCapture();
        return;
    }
    if (m_finalized.load())
        throw ZELException("RealTimeQTCapture: the movie was already finalized: " + m_outputPath);
    ZEL_ASSERT(!m_isRunning);
    m_isRunning = true;
    m_writer->unpauseTracks();
    m_camera.lock()->mode = Camera::Mode::Writing;
}

void RealTimeQTCapture::stopCapture()
{
    // A stop may come twice (after a failure stopped everything, then the
    // host's own stop): the movie is finalized once.
    if (m_finalized.load())
        return;
    {
        // No camera frame goes into the tracks while they are finalized.
        HeldFrames dropped; // released outside the lock
        auto camera = m_camera.lock();
        dropped.swap(camera->heldFrames);
        camera->mode = Camera::Mode::Dropping;
    }
    if (m_isRunning) {
        m_writer->flushTrackDataToDisk();
        m_writer->finalizeTracksWithShortestTrackMediaDuration();
        m_isRunning = false;
    }
    // A stop before the first sample (a set-up that failed, a recording that
    // never got a frame) leaves no movie without streams behind.
    m_writer->finalizeOrRemoveMovie();
    m_finalized.store(true);
}

int RealTimeQTCapture::getNumScreenFramesWritten()
{
    if (!m_lastSource)
        return 0;
    return m_framesWritten[m_lastSource].load();
}

long RealTimeQTCapture::videoDuration(VideoEventIssuer* source) const
{
    QTICMVideoTrack* track = source ? trackOf(source) : nullptr;
    return track ? static_cast<long>(GetMediaDuration(track->media())) : 0;
}

void RealTimeQTCapture::setIsCompressed(bool compressed)
{
    m_compressedSound = compressed;
    m_audioHandler->setIsCompressed(compressed);
}

void RealTimeQTCapture::setEnableSnowLeopardGammaHack(bool enable) { m_gammaCorrection = enable; }

void RealTimeQTCapture::addInput(AudioInput* input) { m_audioHandler->addInput(input); }

void RealTimeQTCapture::audioEvent(AudioInput* input, short* samples, unsigned int byteCount,
                                   SoundDescription** description)
{
    m_audioHandler->audioEvent(input, samples, byteCount, description);
}

void RealTimeQTCapture::audioEvent(AudioInput* input, short* data, unsigned int byteCount, int32_t* packetInfo,
                                   int32_t packetValue1, int32_t packetValue2, SoundDescription** description)
{
    m_audioHandler->audioEvent(input, data, byteCount, packetInfo, packetValue1, packetValue2, description);
}

void RealTimeQTCapture::setLevelContainer(AudioLevelContainer* container)
{
    m_audioHandler->setLevelContainer(container);
}

AudioLevelContainer* RealTimeQTCapture::getLevelContainer() { return m_audioHandler->getLevelContainer(); }

} // namespace ZELCapture
