// Writes already encoded screen frames as the samples of one video track:
// the sample creator makes each sample's bytes, the handler works out its
// duration and hands it to the writer; the pauser in front carries out the
// pause protocol. Owned by an output controller (or the cursor-data
// handler), which forwards the CaptureHandler operations and the frames; the
// owner finalizes the track and the movie.
//
// Threads: videoEvent on the handler actor's thread, one frame at a time;
// the control operations on the Recorder's. A write failure passes out of
// videoEvent as an exception, for the handler actor to fail the input with.
#pragma once

#include <atomic>
#include <boost/scoped_ptr.hpp>
#include <boost/shared_ptr.hpp>

#include "ZELCapture/CaptureHandler.h"
#include "output/compressed/CompressedVideoPauser.h"

namespace ZELCapture {

class CompressedVideoWriter;
class SampleCreator;

class QTCompressedVideoHandler : public CompressedVideoCaptureHandler, public CompressedVideoPauserHandler {
public:
    // Both are required (assertion "px != 0").
    QTCompressedVideoHandler(boost::shared_ptr<CompressedVideoWriter> writer,
                             boost::shared_ptr<SampleCreator> sampleCreator);
    ~QTCompressedVideoHandler() override;

    void startCapture() override;
    void stoppingCapture() override {}
    void stopCapture() override;
    double pausingCapture(double elapsed) override;
    // Writes the held frames up to `pausePoint`, then pauses the writer
    // (also when a write threw, before the exception passes on).
    void pauseCapture(double pausePoint) override;
    // Resumes the writer; after a pause that timed out (the writer was never
    // paused) writes the held frames instead.
    void unpauseCapture() override;
    // The frame periods of every sample written since construction.
    int getNumScreenFramesWritten() override { return m_framesWritten; }
    // Samples handed to the writer since construction (any thread).
    int samplesWritten() const { return m_samplesWritten.load(); }
    double maxSecondsRecorded() const override;
    double minSecondsRecorded() const override;
    double pauseBufferLength() override;

    void videoEvent(VideoEventIssuer* issuer, CompressedCaptureBuffer* buffer) override;
    // Throws ZELException for a frame without its capture slot or rate, and
    // whatever the sample creator or the writer throws.
    void processCompressedVideoEvent(CompressedCaptureBuffer* buffer, double* secondsRecorded) override;

    // `periods` frame periods at `rate` frames per second in units of 1/30000 s.
    static long long sampleDuration(int periods, float rate);

private:
    boost::shared_ptr<CompressedVideoWriter> m_writer;
    boost::shared_ptr<SampleCreator> m_sampleCreator;
    int m_framesWritten;
    std::atomic<int> m_samplesWritten{0};
    boost::scoped_ptr<CompressedVideoPauser> m_pauser;
};

} // namespace ZELCapture
