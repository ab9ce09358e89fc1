// The synchronous and asynchronous writers and the track writer actor, on a
// real movie read back with ffprobe.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "ZELCapture/ZELException.h"
#include "output/compressed/AsynchronousCompressedVideoWriter.h"
#include "output/compressed/QTVTrackWriterActor.h"
#include "output/compressed/SynchronousCompressedVideoWriter.h"
#include "support/MovieProbe.h"

#include "../actors/ActorTestKit.h"
#include "../quicktime/QTTestMovie.h"

using namespace qttest;
using ZELCapture::AsynchronousCompressedVideoWriter;
using ZELCapture::SynchronousCompressedVideoWriter;

namespace {

const tagZELImageFormat kFormat{kWidth, kHeight, kZELPixelFormatBGRA, 4};
const unsigned long kZel2 = FOUR_CHAR_CODE("zel2");

std::string bytesOf(std::vector<unsigned char> const& v) { return std::string(v.begin(), v.end()); }

size_t unnamedActorThreads() { return actortest::threadNames().count("actor"); }

TEST(AsynchronousCompressedVideoWriter, AThousandQueuedSamplesThenStopGiveAThousandPacketsInOrder)
{
    zeltest::TempDir dir;
    std::string path = dir.file("zel2.mov");
    std::vector<std::vector<unsigned char>> written;
    const size_t threadsBefore = unnamedActorThreads();
    {
        WriterHolder w(path, false);
        QTICMVideoTrack* track = w.addPrecompressedTrack();
        AsynchronousCompressedVideoWriter writer(track, kFormat, kZel2);
        w->start();
        writer.start();
        EXPECT_EQ(threadsBefore + 1, unnamedActorThreads()) << "one writer thread, without a name of its own";
        for (int i = 0; i < 1000; ++i) {
            written.push_back(karvSample(i, 40 + size_t(i % 7) * 13));
            writer.writeCompressedSample(written.back().data(), int(written.back().size()), 2000, i % 90 == 0);
            written.back()[0] ^= 0xFF; // the writer copied the sample: the caller's bytes are its own again
            written.back()[0] ^= 0xFF;
        }
        writer.stop();
        EXPECT_EQ(threadsBefore, unnamedActorThreads());
        writer.stop(); // twice: nothing
        EXPECT_EQ("", writer.failure());
        w.stop();
    }
    auto packets = zeltest::probePackets(path, true);
    ASSERT_EQ(1000u, packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bytesOf(written[i]), packets[i].data);
        EXPECT_EQ(int64_t(i) * 2000, packets[i].dts);
        EXPECT_EQ(2000, packets[i].duration);
        EXPECT_EQ(i % 90 == 0, packets[i].key) << "flags 0 for a key frame, 1 otherwise";
    }
    EXPECT_EQ("zel2", zeltest::probeStreams(path).at(0)["codec_tag_string"]);
}

TEST(AsynchronousCompressedVideoWriter, EachRunningPeriodHasItsOwnActorAndLosesNothing)
{
    zeltest::TempDir dir;
    std::string path = dir.file("zel2.mov");
    std::vector<std::string> written;
    {
        WriterHolder w(path, false);
        QTICMVideoTrack* track = w.addPrecompressedTrack();
        AsynchronousCompressedVideoWriter writer(track, kFormat, kZel2);
        writer.stop(); // never started: nothing
        w->start();
        writer.start();
        auto write = [&](int n) {
            auto s = karvSample(n, 64);
            written.push_back(bytesOf(s));
            writer.writeCompressedSample(s.data(), int(s.size()), 1001, n == 0);
        };
        for (int i = 0; i < 30; ++i)
            write(i);
        writer.pause();
        w.pause();
        writer.unpause();
        w->unpauseTracks();
        for (int i = 30; i < 60; ++i)
            write(i);
        // Destroyed while running: the queued samples are still written.
        {
            AsynchronousCompressedVideoWriter doomed(track, kFormat, kZel2);
            doomed.start();
        }
        writer.stop();
        w.stop();
    }
    auto packets = zeltest::probePackets(path, true);
    ASSERT_EQ(60u, packets.size());
    for (size_t i = 0; i < packets.size(); ++i)
        EXPECT_EQ(written[i], packets[i].data) << i;
    auto edits = zeltest::probeEditLists(path);
    ASSERT_EQ(1u, edits.size());
    EXPECT_EQ(2u, edits[0].size()) << "one segment per running period";
}

// A sample the track refuses fails on the writer's own thread: the process
// goes on, the later samples are freed unwritten, and the next write on the
// handler's side throws, which fails the recording there.
TEST(AsynchronousCompressedVideoWriter, ATrackFailureOnTheActorThreadIsThrownByTheNextWrite)
{
    zeltest::TempDir dir;
    std::string path = dir.file("zel2.mov");
    WriterHolder w(path, false);
    QTICMVideoTrack* track = w.addPrecompressedTrack();
    AsynchronousCompressedVideoWriter writer(track, kFormat, kZel2);
    w->start();
    writer.start();
    auto s = karvSample(1, 32);
    writer.writeCompressedSample(s.data(), int(s.size()), 2000, true);
    // A duration past what a sample table can hold: the track throws.
    writer.writeCompressedSample(s.data(), int(s.size()), 5000000000LL, false);
    for (int i = 0; i < 500; ++i) { // up to 10 s for the actor to reach the bad sample
        try {
            writer.writeCompressedSample(s.data(), int(s.size()), 2000, false);
        } catch (ZELException const& e) {
            EXPECT_NE(std::string(e.what()).find("AddMediaSample2"), std::string::npos) << e.what();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE("", writer.failure());
    EXPECT_THROW(writer.writeCompressedSample(s.data(), int(s.size()), 2000, false), ZELException);
    writer.stop();
    // Later running periods keep refusing: the recording has failed.
    writer.start();
    EXPECT_THROW(writer.writeCompressedSample(s.data(), int(s.size()), 2000, false), ZELException);
    writer.stop();
    w.stop();
    auto packets = zeltest::probePackets(path, true);
    ASSERT_EQ(1u, packets.size());
    EXPECT_EQ(bytesOf(s), packets[0].data);
}

TEST(AsynchronousCompressedVideoWriterDeathTest, StartingTwiceOrWritingWhileStoppedIsABrokenInvariant)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zeltest::TempDir dir;
    WriterHolder w(dir.file("zel2.mov"), false);
    QTICMVideoTrack* track = w.addPrecompressedTrack();
    unsigned char byte = 0;
    EXPECT_DEATH(
        {
            AsynchronousCompressedVideoWriter writer(track, kFormat, kZel2);
            writer.start();
            writer.start();
        },
        "!m_vtrackWriterActor");
    EXPECT_DEATH(
        {
            AsynchronousCompressedVideoWriter writer(track, kFormat, kZel2);
            writer.writeCompressedSample(&byte, 1, 1, true);
        },
        "m_vtrackWriterActor");
}

// Messages that are not samples change nothing; a sample is written with
// flags 0 for a key frame and 1 otherwise.
TEST(QTVTrackWriterActor, WritesCode31SamplesAndIgnoresEverythingElse)
{
    zeltest::TempDir dir;
    std::string path = dir.file("zel2.mov");
    {
        WriterHolder w(path, false);
        QTICMVideoTrack* track = w.addPrecompressedTrack();
        const int32_t retained = track->retainCount();
        w->start();
        {
            ZELCapture::QTVTrackWriterActor actor(track, kFormat, kZel2);
            EXPECT_EQ(retained + 1, track->retainCount());
            actor.start();
            auto send = [&](int code, bool key) {
                auto* sample = new ZELCapture::QuicktimeSampleBuffer();
                auto bytes = karvSample(code, 16);
                sample->copyFromData(bytes.data(), int(bytes.size()), 3000, key);
                ActorLib::TypedMessage<ZELCapture::QuicktimeSampleBuffer> message(
                    code, ActorLib::unique_ptr<ZELCapture::QuicktimeSampleBuffer>(sample));
                actor.receive(&message);
                if (code != ZELCapture::QTVTrackWriterActor::kWriteSample)
                    delete sample; // not taken: still the sender's
            };
            send(31, true);
            send(7, true);
            int notASample = 5;
            ActorLib::TypedMessage<int> wrongType(31, ActorLib::unique_ptr<int>(&notASample));
            actor.receive(&wrongType);
            send(31, false);
            actortest::send(&actor, ActorLib::kQuit);
            actor.join();
            EXPECT_FALSE(actor.failed());
        }
        EXPECT_EQ(retained, track->retainCount()) << "released with the actor";
        w.stop();
    }
    auto packets = zeltest::probePackets(path, true);
    ASSERT_EQ(2u, packets.size());
    EXPECT_TRUE(packets[0].key);
    EXPECT_FALSE(packets[1].key);
    EXPECT_EQ(3000, packets[1].duration);
    EXPECT_EQ(bytesOf(karvSample(31, 16)), packets[1].data);
}

TEST(SynchronousCompressedVideoWriter, WritesOnTheCallingThreadWithTheDescriptionOfItsFormat)
{
    zeltest::TempDir dir;
    std::string path = dir.file("karv.mov");
    {
        WriterHolder w(path, false);
        QTICMVideoTrack* track = w.addPrecompressedTrack();
        SynchronousCompressedVideoWriter writer(track, kFormat, FOUR_CHAR_CODE("KARV"));
        w->start();
        writer.start();
        for (int i = 0; i < 3; ++i) {
            auto s = karvSample(i, 50);
            writer.writeCompressedSample(s.data(), int(s.size()), 9000, i == 0);
        }
        EXPECT_EQ(27000, GetMediaDuration(track->media()))
            << "in the track before the call returns";
        writer.pause();
        writer.unpause();
        writer.stop();
        // A sample the track refuses throws on the caller's thread.
        auto s = karvSample(9, 8);
        EXPECT_THROW(writer.writeCompressedSample(s.data(), int(s.size()), 5000000000LL, false), ZELException);
        w.stop();
    }
    auto packets = zeltest::probePackets(path);
    ASSERT_EQ(3u, packets.size());
    EXPECT_TRUE(packets[0].key);
    EXPECT_FALSE(packets[2].key);
    EXPECT_EQ(9000, packets[2].duration);
    auto streams = zeltest::probeStreams(path);
    EXPECT_EQ("KARV", streams.at(0)["codec_tag_string"]);
    EXPECT_EQ("64", streams.at(0)["width"]);
    EXPECT_EQ("48", streams.at(0)["height"]);
}

} // namespace
