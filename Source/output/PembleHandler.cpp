#include "output/PembleHandler.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdio>

#include "ZELCapture/ZELException.h"
#include "core/foundation/ZELAssert.h"
#include "output/compressed/AsynchronousCompressedVideoWriter.h"
#include "output/compressed/QTCompressedVideoHandler.h"
#include "output/cursordata/QTCompressedVideoZELCursorHandler.h"
#include "output/quicktime/MERLSampleCreator.h"
#include "output/quicktime/QTAudioHandler.h"
#include "output/quicktime/QTICMVideoTrack.h"
#include "output/quicktime/QTWriter.h"
#include "platform/quicktime/MacTypes.h"

namespace ZELCapture {

PembleHandler::PembleHandler(std::string moviePath, std::string cursorDataPath, unsigned width, unsigned height,
                             long keyFrameRate, unsigned long pixelFormat, std::string recoveryPath,
                             unsigned audioFormat)
    : m_moviePath(std::move(moviePath)),
      m_cursorDataPath(std::move(cursorDataPath)),
      m_writer(nullptr),
      m_track(nullptr),
      m_input(nullptr),
      m_width(width),
      m_height(height),
      m_keyFrameRate(keyFrameRate),
      m_pixelFormat(pixelFormat),
      m_framesWritten(0),
      m_started(false),
      m_recording(false),
      m_pausing(false)
{
    const bool recoverable = !recoveryPath.empty();
    Object::setObject(m_writer, new QTWriter(m_moviePath, width, height, recoverable, recoveryPath.c_str()));
    try {
        auto* track = new QTICMVideoTrack(m_writer->movie(), ZELRectCreate(0, 0, int(width), int(height)), 0,
                                          m_writer->recoveryFile());
        Object::setObject(m_track, track);
        m_writer->addTrack(m_track);
        const tagZELImageFormat format{width, height, kZELPixelFormatBGRA, 4};
        m_sampleWriter = boost::make_shared<AsynchronousCompressedVideoWriter>(m_track, format, FOUR_CHAR_CODE("zel2"));
        auto creator = boost::make_shared<MERLSampleCreator>();
        if (m_cursorDataPath.empty())
            m_videoHandler = std::make_unique<QTCompressedVideoHandler>(m_sampleWriter, creator);
        else
            m_videoHandler =
                std::make_unique<QTCompressedVideoZELCursorHandler>(m_sampleWriter, creator, m_cursorDataPath);
        m_audioHandler = std::make_unique<QTAudioHandler>(m_writer, audioFormat);
    } catch (...) {
        m_videoHandler.reset();
        m_sampleWriter.reset();
        Object::setObject(m_track, static_cast<QTICMVideoTrack*>(nullptr));
        m_writer->release();
        throw;
    }
}

PembleHandler::~PembleHandler()
{
    // The video handler ends its writer actor (which holds the track); both
    // handlers borrow the writer.
    m_videoHandler.reset();
    m_sampleWriter.reset();
    m_audioHandler.reset();
    Object::setObject(m_track, static_cast<QTICMVideoTrack*>(nullptr));
    Object::setObject(m_writer, static_cast<QTWriter*>(nullptr));
}

void PembleHandler::addInput(VideoEventIssuer* input)
{
    std::printf("PembleHandler::addInput\n");
    ZEL_ASSERT(m_input == NULL);
    m_input = input;
}

void PembleHandler::startCapture()
{
    if (m_writer->isFinalized())
        throw ZELException("PembleHandler: the movie was already finalized: " + m_moviePath);
    m_pausing = false;
    m_videoHandler->startCapture();
    m_writer->start();
    m_started = true;
    m_recording = true;
}

void PembleHandler::stopCapture()
{
    std::string failure;
    if (m_started) {
        m_videoHandler->stopCapture(); // the writer actor has written everything when this returns
        // No frame comes after the last ones: a failure to write them is
        // known only now. The movie still gets what was written before it.
        failure = m_sampleWriter->failure();
        if (m_recording) {
            m_writer->flushTrackDataToDisk();
            m_writer->finalizeTracksWithShortestTrackMediaDuration();
        }
        m_writer->finalizeOrRemoveMovie();
    }
    m_started = false;
    m_recording = false;
    m_pausing = false;
    if (!failure.empty())
        throw ZELException("writing the video track failed: " + failure);
}

double PembleHandler::pausingCapture(double secondsRecorded)
{
    m_pausing = true;
    m_videoHandler->pausingCapture(secondsRecorded);
    m_audioHandler->pausingCapture(secondsRecorded);
    return 0;
}

void PembleHandler::pauseCapture(double pausePoint)
{
    m_pausing = false;
    m_videoHandler->pauseCapture(pausePoint); // ends the writer actor
    m_audioHandler->pauseCapture(pausePoint);
    m_writer->flushTrackDataToDisk();
    m_writer->pauseTracksWithShortestTrackMediaDuration();
    m_recording = false;
}

void PembleHandler::unpauseCapture()
{
    if (m_recording && m_pausing) {
        // A pause the inputs never reached (it timed out): the Recorder resumes
        // without a pauseCapture. The handlers give up holding back and write
        // what they held; the writer actor and the tracks never paused.
        m_pausing = false;
        m_videoHandler->unpauseCapture();
        m_audioHandler->unpauseCapture();
        return;
    }
    m_videoHandler->unpauseCapture(); // a new writer actor
    m_writer->unpauseTracks();
    m_recording = true;
}

double PembleHandler::maxSecondsRecorded() const
{
    return std::max(m_videoHandler->maxSecondsRecorded(), m_audioHandler->maxSecondsRecorded());
}

double PembleHandler::minSecondsRecorded() const
{
    return std::min(m_videoHandler->minSecondsRecorded(), m_audioHandler->minSecondsRecorded());
}

double PembleHandler::pauseBufferLength()
{
    return std::min(m_videoHandler->pauseBufferLength(), m_audioHandler->pauseBufferLength());
}

void PembleHandler::videoEvent(VideoEventIssuer* input, CompressedCaptureBuffer* buffer)
{
    m_videoHandler->videoEvent(input, buffer);
    ++m_framesWritten;
}

void PembleHandler::videoEvent(VideoEventIssuer*, CaptureBuffer*) { std::printf("PembleHandler::videoEvent1\n"); }

void PembleHandler::videoEvent(VideoEventIssuer*, CVBufferRef, int64_t, int64_t, int32_t, uint32_t,
                               ICMCompressionFrameOptionsRef)
{
    ZEL_ASSERT(false);
}

void PembleHandler::videoEvent(VideoEventIssuer*, unsigned char*, long, long, ImageDescription**)
{
    ZEL_ASSERT(false);
}

void PembleHandler::addInput(AudioInput* input) { m_audioHandler->addInput(input); }

void PembleHandler::audioEvent(AudioInput* input, short* samples, unsigned int byteCount,
                               SoundDescription** description)
{
    m_audioHandler->audioEvent(input, samples, byteCount, description);
}

void PembleHandler::audioEvent(AudioInput* input, short* data, unsigned int byteCount, int32_t* packetInfo,
                               int32_t packetValue1, int32_t packetValue2, SoundDescription** description)
{
    m_audioHandler->audioEvent(input, data, byteCount, packetInfo, packetValue1, packetValue2, description);
}

void PembleHandler::setLevelContainer(AudioLevelContainer* container) { m_audioHandler->setLevelContainer(container); }

AudioLevelContainer* PembleHandler::getLevelContainer() { return m_audioHandler->getLevelContainer(); }

} // namespace ZELCapture
