// The compressed-video handler at the end of a real actor pipeline driven by
// the Recorder: a test route whose "encoder" wraps each captured slot in an
// encoded frame that tells its number.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "ZELCapture/Recorder.h"
#include "core/images/CaptureBufferArray.h"
#include "output/actors/ActorScreenInput.h"
#include "output/actors/CaptureActor.h"
#include "output/actors/HandlerActor.h"
#include "output/compressed/AsynchronousCompressedVideoWriter.h"
#include "output/compressed/QTCompressedVideoHandler.h"
#include "support/MovieProbe.h"

#include "../actors/ActorTestKit.h"
#include "../quicktime/QTTestMovie.h"
#include "CompressedTestKit.h"

using namespace actortest;
using namespace ZELCapture::ScreenPipeline;

namespace {

constexpr int kEncode = 10;
constexpr int kEncoded = 11;

// Wraps each slot into an 8-byte encoded frame: its number twice; every
// fifth frame from the first is a key frame.
class NumberingEncoder : public ActorLib::SimpleActor {
protected:
    void handleMessage(ActorLib::Message* message) override
    {
        if (message->code != kEncode)
            return;
        CaptureBuffer* slot = ActorLib::safe_cast<CaptureBuffer>(message);
        const uint32_t n = ++m_count;
        auto* data = static_cast<unsigned char*>(std::malloc(8));
        std::memcpy(data, &n, 4);
        std::memcpy(data + 4, &n, 4);
        emit(kEncoded, ActorLib::unique_ptr<CompressedCaptureBuffer>(
                           new CompressedCaptureBuffer(slot, 8, 8, data, n % 5 == 1)));
    }
    void quit() override { emit(ActorLib::kQuit); }

private:
    uint32_t m_count = 0;
};

class NumberingRoute : public ActorScreenInput<CaptureActor, HandlerActor> {
public:
    NumberingRoute(ScreenCapture* grabber, unsigned fps)
        : ActorScreenInput<CaptureActor, HandlerActor>(grabber, nullptr, ZELRectCreate(0, 0, 32, 24), fps, kBGRA, 4,
                                                       kBuffers, false)
    {
        tagZELImageFormat format = frameFormat(32, 24);
        m_buffers = new CaptureBufferArray(&format, kBuffers, CaptureBuffer::kWithFrame);
        m_buffers->retain();
    }
    ~NumberingRoute() override
    {
        endPipeline();
        m_buffers->release();
    }
    void setCaptureHandler(CompressedVideoCaptureHandler* handler) { handlerActor()->setCaptureHandler(handler); }
    std::string name() const override { return "NumberingRoute"; }

    void connectProcessingActors(ActorLib::Actor* from, int fromCode, ActorLib::Actor* to, int toCode) override
    {
        from->addListener(fromCode, &m_encoder, kEncode);
        from->addListener(ActorLib::kQuit, &m_encoder, ActorLib::kQuit);
        m_encoder.addListener(kEncoded, to, toCode);
        m_encoder.addListener(ActorLib::kQuit, to, ActorLib::kQuit);
    }
    void sendBuffers(CaptureActor* capture) override
    {
        for (int i = 0; i < kBuffers; ++i) {
            ActorLib::TypedMessage<CaptureBuffer> message(kBufferFree,
                                                          ActorLib::unique_ptr<CaptureBuffer>(m_buffers->at(i)));
            capture->receive(&message);
        }
    }
    void startProcessingActors() override { m_encoder.start(); }
    void joinProcessingActors() override { m_encoder.join(); }

private:
    static constexpr int kBuffers = 3;
    NumberingEncoder m_encoder;
    CaptureBufferArray* m_buffers;
};

// The zel2 movie as its controller runs it: the handler, an asynchronous
// writer on a pre-compressed track, and the movie's life cycle.
class Zel2Movie : public CompressedVideoCaptureHandler {
public:
    explicit Zel2Movie(std::string const& path) : m_movie(path, false)
    {
        QTICMVideoTrack* track = m_movie.addPrecompressedTrack();
        m_writer = boost::make_shared<AsynchronousCompressedVideoWriter>(
            track, tagZELImageFormat{qttest::kWidth, qttest::kHeight, kBGRA, 4}, FOUR_CHAR_CODE("zel2"));
        m_video = std::make_unique<QTCompressedVideoHandler>(
            m_writer, boost::make_shared<compressedtest::PassThroughSampleCreator>());
        retain(); // the test owns it
    }
    void startCapture() override
    {
        m_video->startCapture();
        m_movie->start();
        m_recording = true;
    }
    void stoppingCapture() override {}
    void stopCapture() override
    {
        m_video->stopCapture();
        if (m_recording) {
            m_movie->flushTrackDataToDisk();
            m_movie->finalizeTracksWithShortestTrackMediaDuration();
        }
        m_movie->finalizeMovie();
        m_recording = false;
    }
    double pausingCapture(double t) override { return m_video->pausingCapture(t); }
    void pauseCapture(double t) override
    {
        m_video->pauseCapture(t);
        m_movie.pause();
        m_recording = false;
    }
    void unpauseCapture() override
    {
        m_video->unpauseCapture();
        m_movie->unpauseTracks();
        m_recording = true;
    }
    int getNumScreenFramesWritten() override { return m_video->getNumScreenFramesWritten(); }
    double maxSecondsRecorded() const override { return m_video->maxSecondsRecorded(); }
    double minSecondsRecorded() const override { return m_video->minSecondsRecorded(); }
    double pauseBufferLength() override { return m_video->pauseBufferLength(); }
    void videoEvent(VideoEventIssuer* issuer, CompressedCaptureBuffer* buffer) override
    {
        m_video->videoEvent(issuer, buffer);
    }

private:
    qttest::WriterHolder m_movie;
    boost::shared_ptr<AsynchronousCompressedVideoWriter> m_writer;
    std::unique_ptr<QTCompressedVideoHandler> m_video;
    bool m_recording = false;
};

void waitForSeconds(CaptureHandler& handler, double seconds)
{
    for (int i = 0; i < 1000 && handler.maxSecondsRecorded() < seconds; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(CompressedVideoRoute, ARecordingWithAPauseWritesEveryFrameBeforeThePauseAndAfterItInOrder)
{
    zeltest::TempDir dir;
    std::string path = dir.file("zel2.mov");
    Zel2Movie movie(path);
    auto* recorder = new Recorder();
    recorder->retain();
    auto* input = new NumberingRoute(new ScriptedGrabber(32, 24, false), 50);
    recorder->addInput(input);
    input->setCaptureHandler(&movie);
    recorder->prepareRecording();
    recorder->startRecording();
    waitForSeconds(movie, 0.3);
    recorder->pauseRecording();
    const double atPause = movie.maxSecondsRecorded();
    EXPECT_EQ(0, movie.pauseBufferLength());
    recorder->unpauseRecording();
    waitForSeconds(movie, atPause + 0.3);
    recorder->stopRecording();
    const int periods = movie.getNumScreenFramesWritten();
    recorder->release();

    auto packets = zeltest::probePackets(path, true);
    ASSERT_GE(packets.size(), 4u); // a loaded machine merges periods into fewer frames
    int64_t dts = 0;
    uint32_t last = 0;
    for (auto const& p : packets) {
        EXPECT_EQ(dts, p.dts);
        EXPECT_EQ(0, p.duration % 600) << "whole periods of 1/50 s";
        dts += p.duration;
        uint32_t n = compressedtest::numberOf(p.data);
        EXPECT_GT(n, last) << "in the order they were encoded";
        EXPECT_EQ(n % 5 == 1, p.key);
        last = n;
    }
    EXPECT_EQ(int64_t(periods) * 600, dts) << "every period written is in the track";
    EXPECT_GE(dts, 18000) << "0.3 s before the pause and 0.3 s after it";
    auto edits = zeltest::probeEditLists(path);
    ASSERT_EQ(1u, edits.size());
    EXPECT_EQ(2u, edits[0].size());
}

// A write that fails on the handler's thread ends neither the process nor
// the pipeline: the slot goes home, the input fails and the Recorder stops
// the recording through its observer.
TEST(CompressedVideoRoute, AWriteFailureOnTheHandlerThreadFailsTheRecording)
{
    auto writer = boost::make_shared<compressedtest::RecordingWriter>();
    writer->failAt = 4;
    QTCompressedVideoHandler handler(writer, boost::make_shared<compressedtest::PassThroughSampleCreator>());
    handler.retain();
    auto* recorder = new Recorder();
    recorder->retain();
    auto* grabber = new ScriptedGrabber(32, 24, false);
    auto* input = new NumberingRoute(grabber, 100);
    recorder->addInput(input);
    input->setCaptureHandler(&handler);
    recorder->prepareRecording();
    recorder->startRecording();
    for (int i = 0; i < 500 && recorder->state() != Errored; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Errored, recorder->state());
    EXPECT_EQ(Errored, input->state());
    EXPECT_EQ((std::vector<std::string>{"start", "stop"}), writer->calls) << "the failure stopped the handler";
    EXPECT_EQ(3u, writer->samples.size());
    recorder->stopRecording(); // after the failure: harmless
    recorder->release();
    EXPECT_EQ(0u, threadNames().count("handler"));
    EXPECT_EQ(0u, threadNames().count("capture"));
}

} // namespace
