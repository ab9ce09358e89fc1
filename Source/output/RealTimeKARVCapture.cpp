#include "output/RealTimeKARVCapture.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdio>
#include <iostream>

#include "ZELCapture/VideoEventIssuer.h"
#include "ZELCapture/ZELException.h"
#include "core/foundation/ZELAssert.h"
#include "output/compressed/QTCompressedVideoHandler.h"
#include "output/compressed/SynchronousCompressedVideoWriter.h"
#include "output/quicktime/KARVSampleCreator.h"
#include "output/quicktime/QTAudioHandler.h"
#include "output/quicktime/QTICMVideoTrack.h"
#include "output/quicktime/QTWriter.h"
#include "platform/corefoundation/CFTime.h"
#include "platform/quicktime/ImageCompression.h"
#include "platform/quicktime/MacTypes.h"

namespace ZELCapture {

RealTimeKARVCapture::RealTimeKARVCapture(std::string path, unsigned width, unsigned height, long keyFrameRate,
                                         long long, unsigned long pixelFormat, CompressionStrategy*,
                                         std::string recoveryPath)
    : m_outputPath(std::move(path)),
      m_pVideoInputScreen(nullptr),
      m_width(width),
      m_height(height),
      m_keyFrameRate(keyFrameRate),
      m_pixelFormat(pixelFormat),
      m_samplesAtStart(0),
      m_startTime(0),
      m_writer(nullptr),
      m_bIsRunning(false),
      m_streamFormat{width, height, kZELPixelFormatBGRA, 4},
      m_pausing(false),
      m_finalized(false)
{
    const bool recoverable = !recoveryPath.empty();
    Object::setObject(m_writer, new QTWriter(m_outputPath, width, height, recoverable, recoveryPath.c_str()));
    try {
        m_audioHandler = std::make_unique<QTAudioHandler>(m_writer, FOUR_CHAR_CODE("aacl"));
    } catch (...) {
        m_writer->release();
        throw;
    }
}

RealTimeKARVCapture::~RealTimeKARVCapture()
{
    // Both handlers borrow the writer (the video handler its track): they go first.
    m_videoHandler.reset();
    m_audioHandler.reset();
    Object::setObject(m_writer, static_cast<QTWriter*>(nullptr));
}

void RealTimeKARVCapture::addInput(VideoEventIssuer* input)
{
    ZEL_ASSERT(m_pVideoInputScreen == NULL);
    ZEL_ASSERT(m_videoHandler == NULL);
    auto* track = new QTICMVideoTrack(m_writer->movie(), input->getRect(), 0, m_writer->recoveryFile());
    m_writer->addTrack(track);
    ++m_writer->m_numVideoTracks;
    auto writer = boost::make_shared<SynchronousCompressedVideoWriter>(track, m_streamFormat, FOUR_CHAR_CODE("KARV"));
    auto creator = boost::make_shared<KARVSampleCreator>(m_streamFormat);
    m_videoHandler = std::make_unique<QTCompressedVideoHandler>(writer, creator);
    m_pVideoInputScreen = input;
}

void RealTimeKARVCapture::startCapture()
{
    if (m_finalized)
        throw ZELException("RealTimeKARVCapture: the movie was already finalized: " + m_outputPath);
    ZEL_ASSERT(!m_bIsRunning);
    ZEL_ASSERT(m_videoHandler != NULL);
    m_bIsRunning = true;
    m_pausing = false;
    m_videoHandler->startCapture();
    m_writer->start();
    m_startTime = CFAbsoluteTimeGetCurrent();
    m_samplesAtStart = m_videoHandler->samplesWritten();
}

int RealTimeKARVCapture::getNumScreenFramesWritten()
{
    return m_videoHandler ? m_videoHandler->samplesWritten() - m_samplesAtStart : 0;
}

void RealTimeKARVCapture::stopCapture()
{
    // A stop may come twice (after a failure stopped everything, then the
    // host's own): the movie is finalized, and the statistics printed, once.
    if (m_finalized)
        return;
    m_finalized = true;
    if (m_videoHandler)
        m_videoHandler->stopCapture();
    if (m_bIsRunning) {
        m_writer->flushTrackDataToDisk();
        m_writer->finalizeTracksWithShortestTrackMediaDuration();
        m_bIsRunning = false;
    }
    m_writer->finalizeOrRemoveMovie();
    const int frames = getNumScreenFramesWritten();
    const double seconds = m_startTime > 0 ? CFAbsoluteTimeGetCurrent() - m_startTime : 0.0;
    std::printf("Number of frames written: %d\n", frames);
    std::printf("Seconds recorded: %f\n", seconds);
    std::printf("FPS: %f\n", seconds > 0 ? double(frames) / seconds : 0.0);
    std::fflush(stdout);
}

double RealTimeKARVCapture::pausingCapture(double secondsRecorded)
{
    m_pausing = true;
    if (m_videoHandler)
        m_videoHandler->pausingCapture(secondsRecorded);
    m_audioHandler->pausingCapture(secondsRecorded);
    return maxSecondsRecorded();
}

void RealTimeKARVCapture::pauseCapture(double pausePoint)
{
    ZEL_ASSERT(m_bIsRunning);
    m_bIsRunning = false;
    m_pausing = false;
    if (m_videoHandler)
        m_videoHandler->pauseCapture(pausePoint);
    m_audioHandler->pauseCapture(pausePoint);
    m_writer->flushTrackDataToDisk();
    m_writer->pauseTracksWithShortestTrackMediaDuration();
    std::cerr << "num qt audio seconds:" << m_audioHandler->maxSecondsRecorded() << "\n"
              << "num karv seconds:" << (m_videoHandler ? m_videoHandler->maxSecondsRecorded() : 0.0) << std::endl;
}

void RealTimeKARVCapture::unpauseCapture()
{
    if (m_bIsRunning && m_pausing) {
        // A pause the inputs never reached (it timed out): the Recorder resumes
        // without a pauseCapture. The handlers give up holding back and write
        // what they held; the tracks never paused.
        m_pausing = false;
        if (m_videoHandler)
            m_videoHandler->unpauseCapture();
        m_audioHandler->unpauseCapture();
        return;
    }
    if (m_finalized)
        throw ZELException("RealTimeKARVCapture: the movie was already finalized: " + m_outputPath);
    ZEL_ASSERT(!m_bIsRunning);
    m_bIsRunning = true;
    m_writer->unpauseTracks();
}

double RealTimeKARVCapture::maxSecondsRecorded() const
{
    const double video = m_videoHandler ? m_videoHandler->maxSecondsRecorded() : 0.0;
    return std::max(video, m_audioHandler->maxSecondsRecorded());
}

double RealTimeKARVCapture::minSecondsRecorded() const
{
    const double video = m_videoHandler ? m_videoHandler->minSecondsRecorded() : 0.0;
    return std::min(video, m_audioHandler->minSecondsRecorded());
}

double RealTimeKARVCapture::pauseBufferLength()
{
    const double video = m_videoHandler ? m_videoHandler->pauseBufferLength() : 0.0;
    return std::min(video, m_audioHandler->pauseBufferLength());
}

void RealTimeKARVCapture::videoEvent(VideoEventIssuer* input, CompressedCaptureBuffer* buffer)
{
    ZEL_ASSERT(m_videoHandler != NULL);
    m_videoHandler->videoEvent(input, buffer);
}

void RealTimeKARVCapture::videoEvent(VideoEventIssuer*, CaptureBuffer*) { ZEL_ASSERT(false); }

void RealTimeKARVCapture::videoEvent(VideoEventIssuer*, CVBufferRef, int64_t, int64_t, int32_t, uint32_t,
                                     ICMCompressionFrameOptionsRef)
{
    ZEL_ASSERT(false);
}

void RealTimeKARVCapture::videoEvent(VideoEventIssuer*, unsigned char*, long, long, ImageDescription**)
{
    ZEL_ASSERT(false);
}

long RealTimeKARVCapture::videoDuration(VideoEventIssuer*) const { return 0; }

void RealTimeKARVCapture::addInput(AudioInput* input) { m_audioHandler->addInput(input); }

void RealTimeKARVCapture::audioEvent(AudioInput* input, short* samples, unsigned int byteCount,
                                     SoundDescription** description)
{
    m_audioHandler->audioEvent(input, samples, byteCount, description);
}

void RealTimeKARVCapture::audioEvent(AudioInput* input, short* data, unsigned int byteCount, int32_t* packetInfo,
                                     int32_t packetValue1, int32_t packetValue2, SoundDescription** description)
{
    m_audioHandler->audioEvent(input, data, byteCount, packetInfo, packetValue1, packetValue2, description);
}

void RealTimeKARVCapture::setLevelContainer(AudioLevelContainer* container)
{
    m_audioHandler->setLevelContainer(container);
}

AudioLevelContainer* RealTimeKARVCapture::getLevelContainer() { return m_audioHandler->getLevelContainer(); }

} // namespace ZELCapture
