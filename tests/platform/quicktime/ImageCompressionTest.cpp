// Compression sessions through every codec here, written into a movie and
// read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "platform/quicktime/ImageCompression.h"
#include "support/MovieProbe.h"
#include "support/TestSupport.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// BGRA frames, opaque, different in every frame and in parts of the picture.
std::vector<uint8_t> frame(int n)
{
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &px[(size_t(y) * kWidth + size_t(x)) * 4];
            p[0] = uint8_t(x * 4 + n * 10);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t((x < 20 + n * 4) ? 200 : 30);
            p[3] = 0xFF;
        }
    return px;
}

struct Sink {
    Media media = nullptr;
    std::thread::id encodingThread;
    bool insideEncode = false;
    int frames = 0;
    int framesOutsideEncode = 0;
    std::vector<bool> keys;
};

OSStatus onFrame(void* refCon, ICMCompressionSessionRef, OSStatus err, ICMEncodedFrameRef frame, void*)
{
    auto* sink = static_cast<Sink*>(refCon);
    if (err)
        return err;
    if (!sink->insideEncode || std::this_thread::get_id() != sink->encodingThread)
        ++sink->framesOutsideEncode;
    ++sink->frames;
    sink->keys.push_back(!(ICMEncodedFrameGetMediaSampleFlags(frame) & mediaSampleNotSync));
    TimeValue64 decodeTime = 0;
    return AddMediaSampleFromEncodedFrame(sink->media, frame, &decodeTime);
}

struct CodecCase {
    const char* type;
    const char* ffmpegName;
    bool lossless;
};

class SessionThroughCodec : public ::testing::TestWithParam<CodecCase> {};

TEST_P(SessionThroughCodec, FramesReadBackWithTheRightCodecTimesAndKeys)
{
    CodecCase c = GetParam();
    OSType type = FOUR_CHAR_CODE(*reinterpret_cast<const char(*)[5]>(c.type));
    zeltest::TempDir dir;
    std::string path = dir.file("movie.mov");
    FSSpec spec{};
    std::strncpy(spec.path, path.c_str(), sizeof spec.path - 1);
    Movie movie = nullptr;
    int16_t ref = 0;
    ASSERT_EQ(noErr, CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &ref, &movie));
    Track track = NewMovieTrack(movie, kWidth << 16, kHeight << 16, 0);
    Sink sink;
    sink.media = NewTrackMedia(track, VideoMediaType, 30000, nullptr, 0);

    ICMCompressionSessionOptionsRef options = nullptr;
    ASSERT_EQ(noErr, ICMCompressionSessionOptionsCreate(nullptr, &options));
    ICMCompressionSessionOptionsSetAllowTemporalCompression(options, true);
    ICMCompressionSessionOptionsSetMaxKeyFrameInterval(options, 80);
    CodecQ quality = codecLosslessQuality;
    ASSERT_EQ(noErr, ICMCompressionSessionOptionsSetProperty(options, kQTPropertyClass_ICMCompressionSessionOptions,
                                                             kICMCompressionSessionOptionsPropertyID_Quality, 4,
                                                             &quality));
    ICMEncodedFrameOutputRecord out{onFrame, &sink, nullptr};
    ICMCompressionSessionRef session = nullptr;
    ASSERT_EQ(noErr, ICMCompressionSessionCreate(nullptr, kWidth, kHeight, type, 30000, options, nullptr, &out,
                                                 &session));
    ICMCompressionSessionOptionsRelease(options);
    ICMCompressionFrameOptionsRef forceKey = nullptr;
    ASSERT_EQ(noErr, ICMCompressionFrameOptionsCreate(nullptr, session, &forceKey));
    ICMCompressionFrameOptionsSetForceKeyFrame(forceKey, true);

    std::vector<std::string> sourceMD5s;
    sink.encodingThread = std::this_thread::get_id();
    for (int i = 0; i < 6; ++i) {
        std::vector<uint8_t> px = frame(i);
        sourceMD5s.push_back(zeltest::md5Hex(px.data(), px.size()));
        sink.insideEncode = true;
        ASSERT_EQ(noErr, ICMCompressionSessionEncodePixels(session, px.data(), kWidth * 4, k32BGRAPixelFormat, kWidth,
                                                           kHeight, i * 2000, 2000, 3, i == 4 ? forceKey : nullptr,
                                                           nullptr, nullptr));
        sink.insideEncode = false;
        // The pixels may be reused as soon as the call returns.
        std::memset(px.data(), 0, px.size());
        EXPECT_EQ(i + 1, sink.frames);
    }
    ASSERT_EQ(noErr, ICMCompressionSessionCompleteFrames(session, true, 0, 0));
    EXPECT_EQ(0, sink.framesOutsideEncode);
    ICMCompressionFrameOptionsRelease(forceKey);
    ICMCompressionSessionRelease(session);
    ASSERT_EQ(noErr, InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(sink.media), 0x10000));
    int16_t id = movieInDataForkResID;
    ASSERT_EQ(noErr, AddMovieResource(movie, ref, &id, nullptr));
    CloseMovieFile(ref);
    DisposeMovie(movie);

    auto streams = zeltest::probeStreams(path);
    ASSERT_EQ(1u, streams.size());
    EXPECT_EQ(c.ffmpegName, streams[0]["codec_name"]);
    EXPECT_EQ(std::to_string(kWidth), streams[0]["width"]);
    auto packets = zeltest::probePackets(path);
    ASSERT_EQ(6u, packets.size());
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(int64_t(i) * 2000, packets[i].dts);
        EXPECT_EQ(2000, packets[i].duration);
        EXPECT_EQ(sink.keys[i], packets[i].key);
    }
    EXPECT_TRUE(packets[0].key);
    EXPECT_TRUE(packets[4].key); // forced
    auto decoded = zeltest::frameMD5s(path, "bgra");
    ASSERT_EQ(6u, decoded.size());
    if (c.lossless) {
        EXPECT_EQ(sourceMD5s, decoded);
    }
}

INSTANTIATE_TEST_SUITE_P(ImageCodecs, SessionThroughCodec,
                         ::testing::Values(CodecCase{"jpeg", "mjpeg", false}, CodecCase{"png ", "png", true},
                                           CodecCase{"rle ", "qtrle", true}, CodecCase{"raw ", "rawvideo", true},
                                           CodecCase{"avc1", "h264", false}, CodecCase{"mp4v", "mpeg4", false}),
                         [](auto const& info) {
                             std::string n = info.param.type;
                             return n.substr(0, n.find(' '));
                         });

// Frames large enough that the sessions spread their work over several cores
// (bands of the conversion, PNG stripes, encoder slices): every frame is still
// called back inside its own encode call, and every one given to the session
// is in the movie, lossless ones bit for bit.
class LargeFramesThroughCodec : public ::testing::TestWithParam<CodecCase> {};

TEST_P(LargeFramesThroughCodec, EveryFrameIsCalledBackInsideItsEncodeCallAndReadsBack)
{
    constexpr int kW = 640, kH = 360, kFrames = 10;
    CodecCase c = GetParam();
    OSType type = FOUR_CHAR_CODE(*reinterpret_cast<const char(*)[5]>(c.type));
    zeltest::TempDir dir;
    std::string path = dir.file("movie.mov");
    FSSpec spec{};
    std::strncpy(spec.path, path.c_str(), sizeof spec.path - 1);
    Movie movie = nullptr;
    int16_t ref = 0;
    ASSERT_EQ(noErr, CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &ref, &movie));
    Track track = NewMovieTrack(movie, kW << 16, kH << 16, 0);
    Sink sink;
    sink.media = NewTrackMedia(track, VideoMediaType, 30000, nullptr, 0);
    ICMCompressionSessionOptionsRef options = nullptr;
    ASSERT_EQ(noErr, ICMCompressionSessionOptionsCreate(nullptr, &options));
    ICMCompressionSessionOptionsSetAllowTemporalCompression(options, true);
    ICMCompressionSessionOptionsSetMaxKeyFrameInterval(options, 5);
    CodecQ quality = codecLosslessQuality;
    ICMCompressionSessionOptionsSetProperty(options, kQTPropertyClass_ICMCompressionSessionOptions,
                                            kICMCompressionSessionOptionsPropertyID_Quality, 4, &quality);
    ICMEncodedFrameOutputRecord out{onFrame, &sink, nullptr};
    ICMCompressionSessionRef session = nullptr;
    ASSERT_EQ(noErr, ICMCompressionSessionCreate(nullptr, kW, kH, type, 30000, options, nullptr, &out, &session));
    ICMCompressionSessionOptionsRelease(options);

    // A smooth picture with a bar that moves and a band of busy grey pixels
    // (busy in brightness only, which 4:2:0 keeps), in memory order B, G, R, A.
    std::vector<std::string> sources;
    sink.encodingThread = std::this_thread::get_id();
    for (int i = 0; i < kFrames; ++i) {
        std::vector<uint8_t> px(size_t(kW) * kH * 4);
        std::string rgb(size_t(kW) * kH * 3, '\0');
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint8_t r = uint8_t(x * 255 / kW), g = uint8_t(y * 255 / kH), b = 90;
                if (x >= 40 * i && x < 40 * i + 60)
                    r = g = b = 240;
                if (y >= 200 && y < 240)
                    r = g = b = uint8_t((x * 37 + y * 11 + i * 5) & 0xff);
                uint8_t* p = &px[(size_t(y) * kW + size_t(x)) * 4];
                p[0] = b, p[1] = g, p[2] = r, p[3] = 0xFF;
                char* q = &rgb[(size_t(y) * kW + size_t(x)) * 3];
                q[0] = char(r), q[1] = char(g), q[2] = char(b);
            }
        sources.push_back(rgb);
        sink.insideEncode = true;
        ASSERT_EQ(noErr, ICMCompressionSessionEncodePixels(session, px.data(), kW * 4, k32BGRAPixelFormat, kW, kH,
                                                           i * 1000, 1000, 3, nullptr, nullptr, nullptr));
        sink.insideEncode = false;
        EXPECT_EQ(i + 1, sink.frames) << "frame " << i << " is out of the encoder";
    }
    ASSERT_EQ(noErr, ICMCompressionSessionCompleteFrames(session, true, 0, 0));
    EXPECT_EQ(kFrames, sink.frames);
    EXPECT_EQ(0, sink.framesOutsideEncode);
    ICMCompressionSessionRelease(session);
    ASSERT_EQ(noErr, InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(sink.media), 0x10000));
    int16_t id = movieInDataForkResID;
    ASSERT_EQ(noErr, AddMovieResource(movie, ref, &id, nullptr));
    CloseMovieFile(ref);
    DisposeMovie(movie);

    auto decoded = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", path, "-fps_mode",
                                 "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.output.substr(0, 500);
    const size_t frameBytes = size_t(kW) * kH * 3;
    ASSERT_EQ(decoded.output.size(), frameBytes * kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const char* got = decoded.output.data() + frameBytes * size_t(i);
        if (c.lossless) {
            EXPECT_EQ(std::memcmp(got, sources[size_t(i)].data(), frameBytes), 0) << "frame " << i;
            continue;
        }
        double squared = 0;
        for (size_t k = 0; k < frameBytes; ++k) {
            double d = double(uint8_t(got[k])) - double(uint8_t(sources[size_t(i)][k]));
            squared += d * d;
        }
        double mse = squared / double(frameBytes);
        double psnr = mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
        EXPECT_GT(psnr, 30.0) << "frame " << i << ": a band or slice out of place shows here";
    }
}

INSTANTIATE_TEST_SUITE_P(ImageCodecs, LargeFramesThroughCodec,
                         ::testing::Values(CodecCase{"jpeg", "mjpeg", false}, CodecCase{"png ", "png", true},
                                           CodecCase{"rle ", "qtrle", true}, CodecCase{"raw ", "rawvideo", true},
                                           CodecCase{"avc1", "h264", false}, CodecCase{"mp4v", "mpeg4", false}),
                         [](auto const& info) {
                             std::string n = info.param.type;
                             return n.substr(0, n.find(' '));
                         });

TEST(CompressionSession, ACodecWithNoEncoderHereFailsToOpen)
{
    ICMCompressionSessionRef session = nullptr;
    EXPECT_EQ(noCodecErr, ICMCompressionSessionCreate(nullptr, 64, 48, FOUR_CHAR_CODE("zelc"), 30000, nullptr,
                                                      nullptr, nullptr, &session));
    EXPECT_EQ(nullptr, session);
    ComponentInstance ci = nullptr;
    EXPECT_NE(noErr, OpenADefaultComponent(FOUR_CHAR_CODE("imco"), FOUR_CHAR_CODE("zelc"), &ci));
    EXPECT_EQ(nullptr, ci);
}

std::vector<ICMSourceTrackingFlags> s_tracked;
void onTracking(void*, ICMSourceTrackingFlags flags, void*, void*) { s_tracked.push_back(flags); }

// A frame the session must copy before it can encode it (rescaled, or
// converted for a codec that reads the pixels as they stand) is reported as
// copied, as soon as the copy is made; the release follows in a last call.
TEST(CompressionSession, ACopiedPixelBufferIsReportedBeforeItsRelease)
{
    struct Case {
        const char* name;
        uint32_t codec;
        OSType format;
        int width, height; // of the source; the session's are kWidth x kHeight
        bool copied;
    };
    const Case cases[] = {
        {"png from BGRA", FOUR_CHAR_CODE("png "), k32BGRAPixelFormat, kWidth, kHeight, false},
        {"png rescaled", FOUR_CHAR_CODE("png "), k32BGRAPixelFormat, kWidth / 2, kHeight / 2, true},
        {"raw from BGRA", FOUR_CHAR_CODE("raw "), k32BGRAPixelFormat, kWidth, kHeight, false},
        {"raw converted from RGBA", FOUR_CHAR_CODE("raw "), k32RGBAPixelFormat, kWidth, kHeight, true},
        {"rle from BGRA", FOUR_CHAR_CODE("rle "), k32BGRAPixelFormat, kWidth, kHeight, false},
        {"rle rescaled", FOUR_CHAR_CODE("rle "), k32BGRAPixelFormat, kWidth * 2, kHeight * 2, true},
        {"avc1 from BGRA", FOUR_CHAR_CODE("avc1"), k32BGRAPixelFormat, kWidth, kHeight, false},
        {"avc1 rescaled", FOUR_CHAR_CODE("avc1"), k32BGRAPixelFormat, kWidth + 16, kHeight, true},
    };
    const ICMSourceTrackingFlags done = kICMSourceTracking_LastCall | kICMSourceTracking_ReleasedPixelBuffer
        | kICMSourceTracking_FrameWasEncoded;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ICMCompressionSessionRef session = nullptr;
        ASSERT_EQ(noErr, ICMCompressionSessionCreate(nullptr, kWidth, kHeight, c.codec, 30000, nullptr, nullptr, nullptr,
                                                     &session));
        std::vector<uint8_t> pixels(size_t(c.width) * c.height * 4, 0x80);
        ICMSourceTrackingCallbackRecord tracking{onTracking, nullptr};
        s_tracked.clear();
        EXPECT_EQ(noErr, ICMCompressionSessionEncodePixels(session, pixels.data(), size_t(c.width) * 4, c.format,
                                                           c.width, c.height, 0, 1000, 3, nullptr, &tracking, nullptr));
        ICMCompressionSessionRelease(session);
        if (c.copied)
            EXPECT_EQ((std::vector<ICMSourceTrackingFlags>{kICMSourceTracking_CopiedPixelBuffer, done}), s_tracked);
        else
            EXPECT_EQ((std::vector<ICMSourceTrackingFlags>{done}), s_tracked);
    }
}

TEST(CompressionSession, TheAnimationCodecKeepsDeltaFramesBetweenKeyFrames)
{
    Sink sink;
    zeltest::TempDir dir;
    FSSpec spec{};
    std::strncpy(spec.path, dir.file("m.mov").c_str(), sizeof spec.path - 1);
    Movie movie = nullptr;
    int16_t ref = 0;
    ASSERT_EQ(noErr, CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &ref, &movie));
    sink.media = NewTrackMedia(NewMovieTrack(movie, 0, 0, 0), VideoMediaType, 30000, nullptr, 0);
    ICMCompressionSessionOptionsRef options = nullptr;
    ICMCompressionSessionOptionsCreate(nullptr, &options);
    ICMCompressionSessionOptionsSetAllowTemporalCompression(options, true);
    ICMCompressionSessionOptionsSetMaxKeyFrameInterval(options, 3);
    ICMEncodedFrameOutputRecord out{onFrame, &sink, nullptr};
    ICMCompressionSessionRef session = nullptr;
    ASSERT_EQ(noErr, ICMCompressionSessionCreate(nullptr, kWidth, kHeight, FOUR_CHAR_CODE("rle "), 30000, options,
                                                 nullptr, &out, &session));
    ICMCompressionSessionOptionsRelease(options);
    sink.encodingThread = std::this_thread::get_id();
    sink.insideEncode = true;
    for (int i = 0; i < 7; ++i) {
        auto px = frame(i);
        ASSERT_EQ(noErr, ICMCompressionSessionEncodePixels(session, px.data(), kWidth * 4, k32BGRAPixelFormat, kWidth,
                                                           kHeight, i * 1000, 1000, 3, nullptr, nullptr, nullptr));
    }
    ICMCompressionSessionRelease(session);
    DisposeMovie(movie);
    EXPECT_EQ((std::vector<bool>{true, false, false, true, false, false, true}), sink.keys);
}

// The Animation codec codes bands of rows side by side and joins them: changes
// in one band only, in bands apart (the lines between kept), across a band's
// edge, at the first and last rows, none at all, and everywhere all read back
// bit for bit, with key frames only where asked for.
TEST(CompressionSession, AnimationFramesChangedInSomeBandsReadBackBitForBit)
{
    constexpr int kW = 160, kH = 203; // rows not a multiple of the band count
    struct Change {
        const char* what;
        int firstRow, rows;
        bool forceKey;
    };
    const Change changes[] = {
        {"the first picture", 0, 0, false},
        {"nothing", 0, 0, false},
        {"the first row", 0, 1, false},
        {"the last row", kH - 1, 1, false},
        {"a few rows inside one band", 30, 3, false},
        {"rows across band edges", 45, 40, false},
        {"a forced key frame with nothing changed", 0, 0, true},
        {"two places far apart", 5, 2, false},
        {"everything", 0, kH, false},
        {"nothing again", 0, 0, false},
    };
    zeltest::TempDir dir;
    std::string path = dir.file("movie.mov");
    FSSpec spec{};
    std::strncpy(spec.path, path.c_str(), sizeof spec.path - 1);
    Movie movie = nullptr;
    int16_t ref = 0;
    ASSERT_EQ(noErr, CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &ref, &movie));
    Track track = NewMovieTrack(movie, kW << 16, kH << 16, 0);
    Sink sink;
    sink.media = NewTrackMedia(track, VideoMediaType, 30000, nullptr, 0);
    ICMCompressionSessionOptionsRef options = nullptr;
    ASSERT_EQ(noErr, ICMCompressionSessionOptionsCreate(nullptr, &options));
    ICMCompressionSessionOptionsSetAllowTemporalCompression(options, true);
    ICMCompressionSessionOptionsSetMaxKeyFrameInterval(options, 100);
    ICMEncodedFrameOutputRecord out{onFrame, &sink, nullptr};
    ICMCompressionSessionRef session = nullptr;
    ASSERT_EQ(noErr, ICMCompressionSessionCreate(nullptr, kW, kH, FOUR_CHAR_CODE("rle "), 30000, options, nullptr,
                                                 &out, &session));
    ICMCompressionSessionOptionsRelease(options);
    ICMCompressionFrameOptionsRef forceKey = nullptr;
    ASSERT_EQ(noErr, ICMCompressionFrameOptionsCreate(nullptr, session, &forceKey));
    ICMCompressionFrameOptionsSetForceKeyFrame(forceKey, true);

    // B, G, R, A; runs of equal pixels and busy stretches in every row.
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &px[(size_t(y) * kW + size_t(x)) * 4];
            bool run = (x / 16) % 2 == 0;
            p[0] = run ? 40 : uint8_t(x * 7 + y), p[1] = run ? 80 : uint8_t(y * 3), p[2] = uint8_t(y), p[3] = 0xFF;
        }
    std::string expected;
    sink.encodingThread = std::this_thread::get_id();
    for (size_t i = 0; i < std::size(changes); ++i) {
        Change const& c = changes[i];
        auto touch = [&](int y) {
            for (int x = int(i) % 5; x < kW; x += 3)
                px[(size_t(y) * kW + size_t(x)) * 4 + 1] ^= 0x5A;
        };
        for (int y = c.firstRow; y < c.firstRow + c.rows; ++y)
            touch(y);
        if (std::string(c.what) == "two places far apart")
            touch(kH - 10);
        for (size_t k = 0; k < px.size(); k += 4)
            expected += {char(px[k + 2]), char(px[k + 1]), char(px[k])};
        sink.insideEncode = true;
        ASSERT_EQ(noErr, ICMCompressionSessionEncodePixels(session, px.data(), kW * 4, k32BGRAPixelFormat, kW, kH,
                                                           TimeValue64(i) * 1000, 1000, 3,
                                                           c.forceKey ? forceKey : nullptr, nullptr, nullptr))
            << c.what;
        sink.insideEncode = false;
    }
    ASSERT_EQ(noErr, ICMCompressionSessionCompleteFrames(session, true, 0, 0));
    EXPECT_EQ(0, sink.framesOutsideEncode);
    ICMCompressionFrameOptionsRelease(forceKey);
    ICMCompressionSessionRelease(session);
    ASSERT_EQ(noErr, InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(sink.media), 0x10000));
    int16_t id = movieInDataForkResID;
    ASSERT_EQ(noErr, AddMovieResource(movie, ref, &id, nullptr));
    CloseMovieFile(ref);
    DisposeMovie(movie);

    std::vector<bool> keys;
    for (Change const& c : changes)
        keys.push_back(&c == &changes[0] || c.forceKey);
    EXPECT_EQ(keys, sink.keys);
    auto packets = zeltest::probePackets(path);
    ASSERT_EQ(std::size(changes), packets.size());
    for (size_t i = 0; i < packets.size(); ++i)
        EXPECT_EQ(keys[i], packets[i].key) << changes[i].what;
    auto decoded = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", path, "-fps_mode",
                                 "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.output.substr(0, 500);
    ASSERT_EQ(expected.size(), decoded.output.size());
    const size_t frameBytes = size_t(kW) * kH * 3;
    for (size_t i = 0; i < std::size(changes); ++i)
        EXPECT_EQ(0, std::memcmp(expected.data() + i * frameBytes, decoded.output.data() + i * frameBytes, frameBytes))
            << "after " << changes[i].what;
}

} // namespace
