// Video tracks written through QTWriter, read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <iterator>

#include "QTTestMovie.h"
#include "ZELCapture/ZELException.h"
#include "output/quicktime/QTRecoveryWriterFile.h"
#include "support/MovieProbe.h"
#include "support/RecoveryFile.h"

using namespace qttest;

namespace {

struct CodecCase {
    const char* type;
    const char* ffmpegName;
    bool lossless;
    bool allKeys;
};

class VideoTrackThroughCodec : public ::testing::TestWithParam<CodecCase> {};

// Three frames, a pause (with one frame arriving after the flush, which is
// discarded), two frames, stop.
TEST_P(VideoTrackThroughCodec, AcrossOnePauseFfprobeSeesFramesTimesKeysAndEdits)
{
    CodecCase c = GetParam();
    zeltest::TempDir dir;
    std::string path = dir.file("movie.mov"), recovery = dir.file("screen.bif");
    std::vector<std::string> sourceMD5s;
    {
        WriterHolder w(path, true, recovery);
        QTICMVideoTrack* track = w.addCompressedTrack(FOUR_CHAR_CODE(*reinterpret_cast<const char(*)[5]>(c.type)));
        ZELImage image(kWidth, kHeight, kZELPixelFormatBGRA, 4, nullptr);
        auto write = [&](int n, bool kept) {
            paint(image, n);
            if (kept)
                sourceMD5s.push_back(zeltest::md5Hex(image.m_data, image.byteCount()));
            track->compressAndWriteZELImage(&image, 2000);
        };
        w->start();
        for (int i = 0; i < 3; ++i)
            write(i, true);
        w.pause();
        write(3, false); // after the flush: discarded, yet counted in display time
        EXPECT_EQ(8000, track->runningDisplayTime());
        w->unpauseTracks();
        for (int i = 4; i < 6; ++i)
            write(i, true);
        w.stop();
    }

    auto streams = zeltest::probeStreams(path);
    ASSERT_EQ(1u, streams.size());
    EXPECT_EQ(c.ffmpegName, streams[0]["codec_name"]);
    EXPECT_EQ("64", streams[0]["width"]);
    auto packets = zeltest::probePackets(path);
    ASSERT_EQ(5u, packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(int64_t(i) * 2000, packets[i].dts);
        EXPECT_EQ(2000, packets[i].duration);
        // Delta codecs: a key frame first; the encoder may add more at scene cuts.
        if (c.allKeys || i == 0) {
            EXPECT_TRUE(packets[i].key);
        }
    }
    if (!c.allKeys) {
        EXPECT_FALSE(packets[1].key && packets[2].key && packets[3].key && packets[4].key);
    }
    auto edits = zeltest::probeEditLists(path);
    ASSERT_EQ(1u, edits.size());
    ASSERT_EQ(2u, edits[0].size());
    EXPECT_EQ(120, edits[0][0].duration); // 3 frames of 1/15 s at 600 per second
    EXPECT_EQ(0, edits[0][0].mediaTime);
    EXPECT_EQ(80, edits[0][1].duration);
    EXPECT_EQ(6000, edits[0][1].mediaTime);
    auto decoded = zeltest::frameMD5s(path, "bgra");
    ASSERT_EQ(5u, decoded.size());
    if (c.lossless) {
        EXPECT_EQ(sourceMD5s, decoded);
    }

    // Every sample record names the packet ffprobe reads, in order.
    auto rcv = zeltest::readRecoveryFile(recovery);
    ASSERT_TRUE(rcv.valid);
    EXPECT_FALSE(rcv.cutShort);
    std::vector<zeltest::RecoveryRecord> samples;
    for (auto const& r : rcv.records)
        if (r.label == "QTVS")
            samples.push_back(r);
    ASSERT_EQ(packets.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(packets[i].pos, samples[i].offset);
        EXPECT_EQ(packets[i].size, int64_t(samples[i].size));
        EXPECT_EQ(packets[i].dts, int64_t(samples[i].decodeTime));
        EXPECT_EQ(packets[i].duration, int64_t(samples[i].duration));
        EXPECT_EQ(1u, samples[i].count);
        EXPECT_EQ(packets[i].key ? 0u : 1u, samples[i].flags);
    }
    EXPECT_EQ(firstStsdEntry(zeltest::readFile(path), samples[0].description.size()), samples[0].description);
}

// Frames big enough for the sessions to spread over several cores, in three
// segments: at the end of each one the media holds every frame given to the
// track, and the movie's edits hold each segment whole.
TEST_P(VideoTrackThroughCodec, EveryFrameGivenReachesTheMovieAtTheEndOfEachSegment)
{
    CodecCase c = GetParam();
    constexpr int kW = 640, kH = 360;
    const int segments[] = {7, 4, 9};
    zeltest::TempDir dir;
    std::string path = dir.file("movie.mov");
    {
        WriterHolder w(path, false);
        auto* track = new QTICMVideoTrack(w->m_numVideoTracks++, ZELRectCreate(0, 0, kW, kH), 15.0f,
                                          kZELPixelFormatBGRA, 4, w->movie(),
                                          FOUR_CHAR_CODE(*reinterpret_cast<const char(*)[5]>(c.type)), 1024, 80,
                                          nullptr);
        w->addTrack(track);
        ZELImage image(kW, kH, kZELPixelFormatBGRA, 4, nullptr);
        int given = 0;
        w->start();
        for (size_t s = 0; s < std::size(segments); ++s) {
            SCOPED_TRACE(s);
            if (s > 0)
                w->unpauseTracks();
            for (int i = 0; i < segments[s]; ++i) {
                paint(image, given++);
                track->compressAndWriteZELImage(&image, 2000);
            }
            w->flushTrackDataToDisk();
            EXPECT_EQ(GetMediaDuration(track->media()), given * 2000) << "every frame given is in the media";
            if (s + 1 < std::size(segments))
                w->pauseTracksWithShortestTrackMediaDuration();
        }
        w->finalizeTracksWithShortestTrackMediaDuration();
        w->finalizeMovie();
    }
    EXPECT_EQ(zeltest::probePackets(path).size(), 20u);
    auto edits = zeltest::probeEditLists(path);
    ASSERT_EQ(edits.size(), 1u);
    ASSERT_EQ(edits[0].size(), 3u);
    int64_t mediaTime = 0;
    for (size_t s = 0; s < 3; ++s) {
        EXPECT_EQ(edits[0][s].duration, segments[s] * 2000 / 50) << "segment " << s << " in 600ths of a second";
        EXPECT_EQ(edits[0][s].mediaTime, mediaTime);
        mediaTime += segments[s] * 2000;
    }
}

INSTANTIATE_TEST_SUITE_P(VideoCodecs, VideoTrackThroughCodec,
                         ::testing::Values(CodecCase{"jpeg", "mjpeg", false, true},
                                           CodecCase{"png ", "png", true, true},
                                           CodecCase{"rle ", "qtrle", true, false},
                                           CodecCase{"raw ", "rawvideo", true, true},
                                           CodecCase{"avc1", "h264", false, false}),
                         [](auto const& info) {
                             std::string n = info.param.type;
                             return n.substr(0, n.find(' '));
                         });

TEST(VideoTrack, PrecompressedSamplesAreStoredByteForByte)
{
    zeltest::TempDir dir;
    std::string path = dir.file("karv.mov"), recovery = dir.file("screen.bif");
    std::vector<std::vector<unsigned char>> written;
    {
        WriterHolder w(path, true, recovery);
        QTICMVideoTrack* track = w.addPrecompressedTrack();
        ImageDescription** desc = nullptr;
        ASSERT_EQ(noErr, ZELCapture::ImageDescriptionUtil::makeImageDescription(kWidth, kHeight, 4, 7, 32,
                                                                                FOUR_CHAR_CODE("KARV"), &desc));
        w->start();
        for (int i = 0; i < 4; ++i) {
            written.push_back(karvSample(i, 200 + size_t(i) * 33));
            track->writeSample(written.back().data(), long(written.back().size()), 2000, desc, i == 0 ? 0 : 1, 0);
        }
        w.stop();
        DisposeHandle(reinterpret_cast<Handle>(desc));
    }
    auto packets = zeltest::probePackets(path, true);
    ASSERT_EQ(4u, packets.size());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string(written[i].begin(), written[i].end()), packets[i].data);
        EXPECT_EQ(i == 0, packets[i].key);
    }
    auto streams = zeltest::probeStreams(path);
    EXPECT_EQ("KARV", streams.at(0)["codec_tag_string"]);
    auto rcv = zeltest::readRecoveryFile(recovery);
    ASSERT_GE(rcv.records.size(), 5u);
    EXPECT_EQ("QTVH", rcv.records[0].label);
    EXPECT_EQ(62u, rcv.records[0].bytes);
    EXPECT_EQ(0x10000, rcv.records[0].matrix[0]);
    EXPECT_EQ(0x40000000, rcv.records[0].matrix[8]);
    EXPECT_EQ("QTVS", rcv.records[1].label);
    EXPECT_EQ(98u, rcv.records[1].description.size()); // 86 bytes and the gamma extension
    EXPECT_EQ(8 + 4 + 98 + 36u, rcv.records[1].bytes);
    EXPECT_EQ(8 + 36u, rcv.records[2].bytes); // no description the second time
    EXPECT_EQ(firstStsdEntry(zeltest::readFile(path), 98), rcv.records[1].description);
}

TEST(VideoTrack, ForcedKeyFramesAndRunningDisplayTime)
{
    zeltest::TempDir dir;
    std::string path = dir.file("m.mov");
    {
        WriterHolder w(path, false);
        QTICMVideoTrack* track = w.addCompressedTrack(FOUR_CHAR_CODE("rle "));
        track->addTimeToForceKeyFrame(4000);
        ZELImage image(kWidth, kHeight, kZELPixelFormatBGRA, 4, nullptr);
        w->start();
        for (int i = 0; i < 4; ++i) {
            paint(image, i);
            track->compressAndWriteZELImage(&image, 2000);
        }
        EXPECT_EQ(8000, track->runningDisplayTime());
        w.stop();
    }
    auto packets = zeltest::probePackets(path);
    ASSERT_EQ(4u, packets.size());
    EXPECT_EQ((std::vector<bool>{true, false, true, false}),
              (std::vector<bool>{packets[0].key, packets[1].key, packets[2].key, packets[3].key}));
}

TEST(VideoTrack, ICMFramesInAnotherTimeScaleAreConverted)
{
    zeltest::TempDir dir;
    std::string path = dir.file("m.mov");
    {
        WriterHolder w(path, false);
        QTICMVideoTrack* track = w.addCompressedTrack(FOUR_CHAR_CODE("png "));
        ZELImage image(kWidth, kHeight, kZELPixelFormatBGRA, 4, nullptr);
        w->start();
        for (int i = 0; i < 3; ++i) {
            paint(image, i);
            track->writeICMFrame(image.getCVPixelBufferWithPixelFormat(kZELPixelFormatBGRA), i * 20, 20, 600, 3,
                                 nullptr);
        }
        EXPECT_EQ(3000, track->runningDisplayTime());
        w.stop();
    }
    auto packets = zeltest::probePackets(path);
    ASSERT_EQ(3u, packets.size());
    EXPECT_EQ(1000, packets[2].duration);
    EXPECT_EQ(2000, packets[2].dts);
}

// A frame of another size than its track is rescaled by the session, and the
// track says so instead of losing the time silently.
TEST(VideoTrack, AFrameTheSessionMustRescaleIsWarnedAbout)
{
    zeltest::TempDir dir;
    std::string path = dir.file("m.mov");
    const std::string warning = "WARNING: losing performance because quicktime is converting the pixel buffer!\n";
    {
        WriterHolder w(path, false);
        QTICMVideoTrack* track = w.addCompressedTrack(FOUR_CHAR_CODE("avc1"));
        ZELImage fits(kWidth, kHeight, kZELPixelFormatBGRA, 4, nullptr), larger(kWidth * 2, kHeight, kZELPixelFormatBGRA, 4, nullptr);
        paint(fits, 0);
        paint(larger, 1);
        w->start();
        testing::internal::CaptureStdout();
        track->compressAndWriteZELImage(&fits, 2000);
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "a frame of the track's size needs no copy";
        testing::internal::CaptureStdout();
        track->compressAndWriteZELImage(&larger, 2000);
        EXPECT_EQ(warning, testing::internal::GetCapturedStdout());
        w.stop();
    }
    auto streams = zeltest::probeStreams(path);
    ASSERT_EQ(1u, streams.size());
    EXPECT_EQ(std::to_string(kWidth), streams[0]["width"]) << "the frames are stored at the track's size";
    EXPECT_EQ(2u, zeltest::probePackets(path).size());
}

TEST(VideoTrack, GammaReachesTheImageDescription)
{
    zeltest::TempDir dir;
    std::string path = dir.file("m.mov");
    {
        WriterHolder w(path, false);
        QTICMVideoTrack* track = w.addCompressedTrack(FOUR_CHAR_CODE("png "));
        track->setInputCVPixelBufferGamma(2.2f);
        ZELImage image(kWidth, kHeight, kZELPixelFormatBGRA, 4, nullptr);
        w->start();
        track->compressAndWriteZELImage(&image, 2000);
        w.stop();
    }
    auto trace = zeltest::run({"ffprobe", "-v", "trace", path}).output;
    EXPECT_NE(std::string::npos, trace.find("type:'gama' parent:'stsd'"));
}

TEST(VideoTrack, SetUpFailuresAndTrackSettings)
{
    zeltest::TempDir dir;
    WriterHolder w(dir.file("m.mov"), false);
    // A codec type without an encoder here names itself and what there is.
    const std::pair<uint32_t, const char*> missing[] = {{FOUR_CHAR_CODE("zelc"), "zelc"},
                                                        {FOUR_CHAR_CODE("xxxx"), "xxxx"}};
    for (auto const& [code, type] : missing) {
        try {
            w.addCompressedTrack(code);
            ADD_FAILURE() << "a codec with no encoder here must not open: " << type;
        } catch (SetupException const& e) {
            const std::string what = e.what();
            EXPECT_NE(std::string::npos, what.find("ICMCompressionSessionCreate error"));
            EXPECT_NE(std::string::npos, what.find(std::string("no encoder for codec '") + type +
                                                   "'; available: 'jpeg', 'png ', 'rle ', 'raw ', 'avc1', 'mp4v'"))
                << what;
            EXPECT_EQ(noCodecErr, e.errorCode());
        }
    }
    QTICMVideoTrack* track = w.addPrecompressedTrack();
    float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    track->setTrackMatrix(identity);
    MatrixRecord m;
    GetTrackMatrix(track->track(), &m);
    EXPECT_EQ(0x10000, m.matrix[0][0]);
    EXPECT_EQ(0x10000, m.matrix[1][1]);
    EXPECT_EQ(0x40000000, m.matrix[2][2]);
    float huge[3][3] = {{40000, -0.5f, 0}, {0, 1, 0}, {0, 0, 2.5f}};
    track->setTrackMatrix(huge);
    GetTrackMatrix(track->track(), &m);
    EXPECT_EQ(0x7FFFFFFF, m.matrix[0][0]);
    EXPECT_EQ(-0x8000, m.matrix[0][1]);
    EXPECT_EQ(0x7FFFFFFF, m.matrix[2][2]);
    unsigned int width = 0, height = 0;
    track->getTrackDimensions(&width, &height);
    EXPECT_EQ(64u, width);
    EXPECT_EQ(48u, height);

    // One and a half seconds of media is one whole second.
    ImageDescription** desc = nullptr;
    ZELCapture::ImageDescriptionUtil::makeImageDescription(8, 8, 4, 1, 32, FOUR_CHAR_CODE("KARV"), &desc);
    auto sample = karvSample(0, 10);
    w->start();
    track->writeSample(sample.data(), 10, 45000, desc, 0, 0);
    EXPECT_DOUBLE_EQ(1.0, track->getMediaDurationInSeconds());
    EXPECT_EQ(30000, track->getMediaTimeRecordWithTime(5).scale);
    EXPECT_EQ(600, track->getTrackTimeRecordWithTime(5).scale);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

} // namespace

namespace {

TEST(VideoTrack, ATrackFromStandardCompressionSettings)
{
    ComponentInstance ci = nullptr;
    ASSERT_EQ(noErr, OpenADefaultComponent(FOUR_CHAR_CODE("scdi"), FOUR_CHAR_CODE("imag"), &ci));
    SCSpatialSettings spatial{FOUR_CHAR_CODE("png "), nullptr, 24, codecLosslessQuality};
    ASSERT_EQ(noErr, SCSetInfo(ci, scSpatialSettingsType, &spatial));
    EXPECT_EQ(userCanceledErr, SCRequestSequenceSettings(ci)); // no dialog here
    QTAtomContainer settings = nullptr;
    ASSERT_EQ(noErr, SCGetSettingsAsAtomContainer(ci, &settings));
    CloseComponent(ci);
    EXPECT_EQ(nullptr, QTICMVideoTrack::newSCVideoSettingsFromUserDialog());

    zeltest::TempDir dir;
    std::string path = dir.file("m.mov");
    {
        WriterHolder w(path, false);
        auto* track = new QTICMVideoTrack(0, ZELRectCreate(0, 0, kWidth, kHeight), 15.0f, kZELPixelFormatBGRA, 4,
                                          w->movie(), settings);
        w->addTrack(track);
        ZELImage image(kWidth, kHeight, kZELPixelFormatBGRA, 4, nullptr);
        paint(image, 1);
        w->start();
        track->compressAndWriteZELImage(&image, 2000);
        w.stop();
    }
    DisposeHandle(settings);
    EXPECT_EQ("png", zeltest::probeStreams(path).at(0)["codec_name"]);
}

} // namespace
