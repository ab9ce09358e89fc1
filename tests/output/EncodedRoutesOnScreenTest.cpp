// The KARV and zel2 routes end to end on a private display: 10 s of a
// scripted session (text typed, a window dragged, the pointer moving)
// recorded by a Recorder with a microphone-like tone, then read back with
// ffprobe, decoded with the project's decoders and an independent one, and
// the side files (the recovery file, the cursor-image stream) checked
// against the movie.
#include <gtest/gtest.h>

#include <md5.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "ZELCapture/AudioInput.h"
#include "ZELCapture/Recorder.h"
#include "core/cursor/CGSLiveCursorProperties.h"
#include "core/cursor/MouseLocationCapture.h"
#include "core/cursor/NSCursorCapture.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "core/position/CapturePosition.h"
#include "core/screen/DirtyRectCapture.h"
#include "core/screen/openglscreencapture.h"
#include "output/PembleHandler.h"
#include "output/RealTimeKARVCapture.h"
#include "output/actors/ActorScreenInputToDeltaRLEZlib.h"
#include "output/actors/ActorScreenInputToPembleHandler.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/karv/DirtyRectUtil.h"
#include "platform/cursordata/CursorDataReader.h"
#include "platform/quicktime/MacTypes.h"
#include "support/IdleCaptureHandler.h"
#include "support/MovieProbe.h"
#include "support/PrivateDisplay.h"
#include "support/RecoveryFile.h"
#include "support/ScriptedSession.h"
#include "support/TestSupport.h"

#include "karv/KARVTestKit.h"
#include "quicktime/QTAudioTestSupport.h"
#include "zel2/Zel2TestKit.h"

using namespace ZELCapture;
using namespace std::chrono_literals;

namespace {

constexpr int kX = 60, kY = 40, kW = 640, kH = 400;
constexpr unsigned kFps = 30;
constexpr double kSeconds = 10.0;
constexpr unsigned kToneRate = 44100;
constexpr double kToneFrequency = 440.0;

// A microphone that hears a steady tone: from its start on, a thread hands
// the tone to its handler in real time, 20 ms at a time.
class ToneMicrophone : public AudioInput {
public:
    ToneMicrophone() : AudioInput(2, kToneRate, 32, kAudioFormatLinearPCM), m_description(qttest::floatDescription(2, kToneRate))
    {
        retain();
    }
    ~ToneMicrophone() override
    {
        stopCapture();
        DisposeHandle(reinterpret_cast<Handle>(m_description));
    }
    std::string getUid() const override { return "tone-microphone"; }
    void prepareCapture() override { m_state = Prepared; }
    void startCapture() override
    {
        m_state = Running;
        m_thread = std::thread([this] { run(); });
    }
    void pauseCapture() override {}
    void unpauseCapture() override {}
    void stopCapture() override
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        m_state = Stopped;
    }
    int state() const override { return m_state.load(); }
    std::string name() const override { return "ToneMicrophone"; }
    size_t framesSent() const { return m_sent.load(); }

private:
    void run()
    {
        const auto start = std::chrono::steady_clock::now();
        while (!m_stop.load()) {
            std::this_thread::sleep_for(20ms);
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const size_t due = size_t(elapsed * kToneRate) - m_sent.load();
            if (due == 0)
                continue;
            auto samples = qttest::tone(kToneFrequency, kToneRate, m_sent.load(), due);
            m_captureHandler->audioEvent(this, reinterpret_cast<short*>(samples.data()), unsigned(samples.size() * 4),
                                         m_description);
            m_sent += due;
        }
    }

    SoundDescription** m_description;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_sent{0};
    std::atomic<int> m_state{Stopped};
};

// The changed-rectangle grabber, keeping the picture it has delivered so far
// (each grab's rectangles consolidated onto a running picture) for its last
// grabs, and which grab filled which frame.
class RecordingGrabber : public DirtyRectCaptureDirect {
public:
    RecordingGrabber(tagZELImageFormat* format, CapturePosition* origin)
        : DirtyRectCaptureDirect(format, origin), m_running(format)
    {
    }
    void captureDirtyArea(FrameBuffer* frame) override
    {
        DirtyRectCaptureDirect::captureDirtyArea(frame);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (auto rects = frame->getDirtyRects())
            DirtyRectUtil::consolidateFrame(frame, rects, &m_running);
        ++m_grabs;
        m_grabOf[frame] = m_grabs;
        m_pictures[m_grabs].assign(m_running.m_data, m_running.m_data + m_running.byteCount());
        m_pictures.erase(m_grabs - 6);
    }
    // The grab that last filled `frame`, and the picture as of a grab.
    int grabOf(FrameBuffer* frame)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_grabOf[frame];
    }
    zel2test::Picture pictureAt(int grab)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        zel2test::Picture p(kW, kH);
        auto found = m_pictures.find(grab);
        if (found != m_pictures.end())
            p.bytes = found->second;
        return p;
    }

private:
    std::mutex m_mutex;
    ZELImage m_running;
    int m_grabs = 0;
    std::map<FrameBuffer*, int> m_grabOf;
    std::map<int, std::vector<unsigned char>> m_pictures;
};

CursorCapture* systemCursor()
{
    auto* capture = new NSCursorCapture(new CGSLiveCursorProperties);
    capture->setMouseLocationCapture(MouseLocationCapture::create());
    return capture;
}

std::string md5Of(std::vector<unsigned char> const& bytes)
{
    char hex[MD5_DIGEST_STRING_LENGTH];
    return MD5Data(bytes.data(), bytes.size(), hex);
}

// Sits between the screen input and the controller: notes what the frame
// promises before handing it on.
template <class Controller>
class Tee : public zeltest::IdleCaptureHandler<CompressedVideoCaptureHandler> {
public:
    explicit Tee(Controller* controller) : m_controller(controller) { retain(); }
    void addInput(VideoEventIssuer* input) { m_controller->addInput(input); }
    void videoEvent(VideoEventIssuer* issuer, CompressedCaptureBuffer* buffer) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            note(buffer);
        }
        m_controller->videoEvent(issuer, buffer);
    }
    std::mutex mutex;

protected:
    virtual void note(CompressedCaptureBuffer* buffer) = 0;
    Controller* m_controller;
};

// The KARV route: the picture a decoder must hold after each sample is the
// frames' rectangles (the cursor burnt in) consolidated, alpha opaque.
class KARVTee : public Tee<RealTimeKARVCapture> {
public:
    using Tee::Tee;
    std::vector<std::string> digests;

private:
    void note(CompressedCaptureBuffer* buffer) override
    {
        FrameBuffer* frame = buffer->m_buffer->m_frame;
        if (auto rects = frame->getDirtyRects())
            DirtyRectUtil::consolidateFrame(frame, rects, &m_picture);
        std::vector<unsigned char> decoded(m_picture.m_data, m_picture.m_data + m_picture.byteCount());
        for (size_t i = 3; i < decoded.size(); i += 4)
            decoded[i] = 0xFF;
        digests.push_back(md5Of(decoded));
    }
    tagZELImageFormat m_format{kW, kH, kZELPixelFormatBGRA, 4};
    ZELImage m_picture{&m_format};
};

// The zel2 route: each frame carries the previous grab's picture with the
// previous frame's cursor painted in (a key frame the current ones); the tee
// decodes it at once and keeps how close it came.
class Zel2Tee : public Tee<PembleHandler> {
public:
    Zel2Tee(PembleHandler* controller, RecordingGrabber* grabber, uint32_t pixelFormat)
        : Tee(controller), m_grabber(grabber), m_pixelFormat(pixelFormat), m_decoder(kW, kH, pixelFormat, false)
    {
    }
    struct Frame {
        bool key;
        double psnr;
        double cursorPsnr; // over the painted cursor's area (99 without one)
        std::string dataDigest;
        std::string pictureDigest;
        bool cursorImage; // the slot held a cursor image
        int periods;
    };
    std::vector<Frame> frames;
    int decodeFailures = 0;

private:
    struct Cursor {
        bool painted = false;
        std::vector<unsigned char> rgba;
        int width = 0, height = 0, x = 0, y = 0;
    };
    Cursor cursorOf(CaptureBuffer* slot) const
    {
        Cursor c;
        CursorBuffer* cursor = slot->m_cursor;
        if (!cursor || !cursor->m_data || !cursor->m_visible || !cursor->m_needsDrawing)
            return c;
        c.painted = true;
        c.width = int(cursor->m_width);
        c.height = int(cursor->m_height);
        c.rgba.assign(cursor->m_data, cursor->m_data + cursor->byteCount());
        c.x = int(std::floor(cursor->m_position.x - cursor->m_hotSpot.x));
        c.y = int(std::floor(float(kH) - cursor->m_position.y - cursor->m_hotSpot.y));
        return c;
    }
    void note(CompressedCaptureBuffer* buffer) override
    {
        CaptureBuffer* slot = buffer->m_buffer;
        const int grab = m_grabber->grabOf(slot->m_frame);
        const Cursor current = cursorOf(slot);
        Frame f{buffer->m_keyFrame, 0, 99, "", "", slot->m_cursor && slot->m_cursor->m_data, slot->m_periods};
        zel2test::Picture expected = m_grabber->pictureAt(f.key ? grab : grab - 1);
        const Cursor& shown = f.key ? current : m_last;
        if (shown.painted)
            zel2test::blendCursor(expected, m_pixelFormat, shown.rgba, shown.width, shown.height, shown.x, shown.y);
        if (m_decoder.decode(buffer->m_data, buffer->m_usedDataSize) != 0)
            ++decodeFailures;
        f.psnr = zel2test::psnr(m_decoder.picture(), expected);
        if (shown.painted) {
            const int x0 = std::max(shown.x, 0), y0 = std::max(shown.y, 0);
            const int x1 = std::min(shown.x + shown.width, kW), y1 = std::min(shown.y + shown.height, kH);
            if (x1 > x0 && y1 > y0)
                f.cursorPsnr = zel2test::psnr(m_decoder.picture(), expected, zel2test::Area{x0, y0, x1 - x0, y1 - y0});
        }
        f.dataDigest = md5Of(std::vector<unsigned char>(buffer->m_data, buffer->m_data + buffer->m_usedDataSize));
        f.pictureDigest = md5Of(m_decoder.picture().bytes);
        frames.push_back(f);
        m_last = current;
    }
    RecordingGrabber* m_grabber;
    uint32_t m_pixelFormat;
    zel2test::RunningDecoder m_decoder;
    Cursor m_last;
};

std::vector<zeltest::ProbePacket> packetsOf(std::string const& path, int stream, bool withData = false)
{
    std::vector<zeltest::ProbePacket> out;
    for (auto const& p : zeltest::probePackets(path, withData))
        if (p.stream == stream)
            out.push_back(p);
    return out;
}

// The recovery file's sample records of the video track (QTVS) and the sound
// track (QTAS) are the movie's packets: offset, size, duration.
void expectRecoveryMatches(std::string const& recoveryPath, std::string const& moviePath)
{
    const auto recovery = zeltest::readRecoveryFile(recoveryPath);
    ASSERT_TRUE(recovery.valid);
    EXPECT_FALSE(recovery.cutShort);
    EXPECT_EQ(uint32_t(kW), recovery.width);
    EXPECT_EQ(uint32_t(kH), recovery.height);
    for (auto [label, stream] : {std::pair<std::string, int>{"QTVS", 0}, {"QTAS", 1}}) {
        std::vector<zeltest::RecoveryRecord> records;
        for (auto const& r : recovery.records)
            if (r.label == label)
                records.push_back(r);
        const auto packets = packetsOf(moviePath, stream);
        ASSERT_EQ(packets.size(), records.size()) << label;
        size_t mismatches = 0;
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].offset != packets[i].pos || int64_t(records[i].size) != packets[i].size)
                ++mismatches;
        EXPECT_EQ(0u, mismatches) << label << " records that point elsewhere than the movie's samples";
    }
}

// The tone in the movie's sound track: ~10 s of a clean 440 Hz.
void expectTone(std::string const& moviePath, double videoSeconds)
{
    auto streams = zeltest::probeStreams(moviePath);
    ASSERT_EQ(2u, streams.size());
    EXPECT_EQ("audio", streams[1]["codec_type"]);
    const std::string pcm = qttest::decodeSound(moviePath, "f32le");
    std::vector<float> stereo(pcm.size() / 4);
    std::memcpy(stereo.data(), pcm.data(), stereo.size() * 4);
    const double seconds = double(stereo.size() / 2) / kToneRate;
    EXPECT_NEAR(videoSeconds, seconds, 0.5) << "sound as long as the video";
    const auto fit = qttest::fitTone(stereo, kToneFrequency, kToneRate, kToneRate, size_t(seconds * kToneRate) - 1000);
    EXPECT_NEAR(0.5, fit.amplitude, 0.02);
    EXPECT_GT(fit.snr, 40.0);
}

double videoSeconds(std::vector<zeltest::ProbePacket> const& packets)
{
    int64_t units = 0;
    for (auto const& p : packets)
        units += p.duration;
    return double(units) / 30000.0;
}

class EncodedRoutesOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_USE_PRIVATE_DISPLAY();
        resetScreenCaptureMethodForTesting();
        m_origin = new CapturePosition(kX, kY);
        m_origin->retain();
    }
    void TearDown() override
    {
        if (m_origin)
            m_origin->release();
    }
    // Prepares and starts the recorder, plays the session, stops; answers
    // what the stop printed.
    std::string record(Recorder& recorder)
    {
        zeltest::ScriptedSession session(zeltest::SessionArea{kX, kY, kW, kH});
        std::this_thread::sleep_for(200ms);
        recorder.prepareRecording();
        recorder.startRecording();
        session.play(kSeconds);
        testing::internal::CaptureStdout();
        recorder.stopRecording();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_GT(session.typed().size(), 100u) << "the session typed its text";
        EXPECT_GT(session.moves(), 20) << "the window was dragged";
        return out;
    }

    CapturePosition* m_origin = nullptr;
    zeltest::TempDir m_dir;
};

TEST_F(EncodedRoutesOnScreen, KARVRecordingDecodesToTheGrabbedPictures)
{
    const std::string moviePath = m_dir.file("screen.mov");
    const std::string recoveryPath = m_dir.file("screen.bif");
    tagZELImageFormat format{kW, kH, kZELPixelFormatBGRA, 4};
    auto* controller = new RealTimeKARVCapture(moviePath, kW, kH, 30, 0, kZELPixelFormatBGRA, nullptr, recoveryPath);
    controller->retain();
    KARVTee tee(controller);
    auto* microphone = new ToneMicrophone;
    std::string printed;
    {
        auto* recorder = new Recorder;
        recorder->retain();
        auto* input = new ActorScreenInputToDeltaRLEZlib(new DirtyRectCaptureDirect(&format, m_origin), systemCursor(),
                                                         ZELRectCreate(kX, kY, kW, kH), kFps, 90, 2.0f,
                                                         kZELPixelFormatBGRA, 4, true);
        recorder->addInput(input, &tee);
        recorder->addInput(microphone, controller);
        printed = record(*recorder);
        recorder->release();
    }

    // The statistics of the stop.
    int statedFrames = -1;
    double statedSeconds = -1, statedFps = -1;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        std::sscanf(line.c_str(), "Number of frames written: %d", &statedFrames);
        std::sscanf(line.c_str(), "Seconds recorded: %lf", &statedSeconds);
        std::sscanf(line.c_str(), "FPS: %lf", &statedFps);
    }

    auto streams = zeltest::probeStreams(moviePath);
    ASSERT_GE(streams.size(), 1u);
    EXPECT_EQ("KARV", streams[0]["codec_tag_string"]);
    const auto packets = packetsOf(moviePath, 0, true);
    ASSERT_EQ(tee.digests.size(), packets.size()) << "every frame the route coded is a sample";
    EXPECT_GT(packets.size(), size_t(kSeconds * kFps * 0.5)) << "most frames of 10 s at 30 fps";
    EXPECT_TRUE(packets[0].key);
    const double seconds = videoSeconds(packets);
    EXPECT_EQ(int(packets.size()), statedFrames) << printed;
    EXPECT_NEAR(seconds, statedSeconds, 0.3) << printed;
    EXPECT_NEAR(double(packets.size()) / statedSeconds, statedFps, 0.01) << printed;
    EXPECT_NEAR(kSeconds, seconds, 0.5);

    // The independent decoder reads every sample from the movie to the grabbed pictures.
    std::string samples, expected;
    for (size_t i = 0; i < packets.size(); ++i) {
        const uint32_t length = uint32_t(packets[i].data.size());
        samples.append(reinterpret_cast<const char*>(&length), 4);
        samples += packets[i].data;
        expected += tee.digests[i] + "\n";
    }
    zeltest::writeFile(m_dir.file("samples.karv"), samples);
    zeltest::writeFile(m_dir.file("expected.md5"), expected);
    auto decoded = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/karv_decode.py",
                                 "--width", std::to_string(kW), "--height", std::to_string(kH), "--samples",
                                 m_dir.file("samples.karv"), "--expected", m_dir.file("expected.md5")});
    EXPECT_EQ(0, decoded.exitCode) << decoded.output;
    EXPECT_NE(std::string::npos, decoded.output.find("decoded " + std::to_string(packets.size()) + " frames"))
        << decoded.output;

    // And so does the project's own: DRDT blocks, inflate, DeltaRLE.
    karvtest::Picture picture(kW, kH);
    size_t wrong = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const auto& s = packets[i].data;
        ASSERT_GE(s.size(), 19u);
        uint32_t count = 0;
        std::memcpy(&count, s.data() + 15, 4);
        const size_t rectsAt = 19, blocksAt = rectsAt + 16 * size_t(count);
        ASSERT_LE(blocksAt, s.size());
        std::vector<CGRect> rects;
        for (uint32_t r = 0; r < count; ++r) {
            int32_t v[4];
            std::memcpy(v, s.data() + rectsAt + 16 * r, 16);
            rects.push_back(CGRectMake(CGFloat(v[0]), CGFloat(v[1]), CGFloat(v[2]), CGFloat(v[3])));
        }
        size_t end = blocksAt;
        for (uint32_t r = 0; r < count && end + 9 <= s.size(); ++r) {
            uint32_t length = 0;
            std::memcpy(&length, s.data() + end + 5, 4);
            end += 9 + length;
        }
        ASSERT_LE(end + 5, s.size());
        EXPECT_EQ("SPDT", s.substr(end, 4)) << "sample " << i;
        const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
        ASSERT_NO_THROW(karvtest::decodeFrame(bytes + blocksAt, end - blocksAt, rects, true, 0x00FFFFFF, picture))
            << "sample " << i;
        if (md5Of(picture.bytes) != tee.digests[i])
            ++wrong;
    }
    EXPECT_EQ(0u, wrong) << "samples the project's decoder took to another picture";

    expectRecoveryMatches(recoveryPath, moviePath);
    expectTone(moviePath, seconds);
    EXPECT_GT(microphone->framesSent(), size_t((kSeconds - 0.5) * kToneRate));
    microphone->release();
    controller->release();
}

TEST_F(EncodedRoutesOnScreen, Zel2RecordingDecodesToThePreviousCaptureWithItsCursor)
{
    const std::string moviePath = m_dir.file("screen.mov");
    const std::string recoveryPath = m_dir.file("screen.bif");
    const std::string cursorPath = m_dir.file("cursorImageData.dat");
    // As the builder makes it: the grabber in the grab method's own format.
    const uint32_t pixelFormat = screenCapturePixelFormat();
    ASSERT_TRUE(pixelFormat == kZELPixelFormatRGBA || pixelFormat == kZELPixelFormatBGRA);
    tagZELImageFormat format{kW, kH, pixelFormat, 4};
    auto* controller = new PembleHandler(moviePath, cursorPath, kW, kH, 90, pixelFormat, recoveryPath,
                                         FOUR_CHAR_CODE("aacl"));
    controller->retain();
    auto* grabber = new RecordingGrabber(&format, m_origin);
    grabber->retain();
    Zel2Tee tee(controller, grabber, pixelFormat);
    auto* microphone = new ToneMicrophone;
    {
        auto* recorder = new Recorder;
        recorder->retain();
        auto* input = new ActorScreenInputToPembleHandler(grabber, systemCursor(), ZELRectCreate(kX, kY, kW, kH),
                                                          kFps, pixelFormat, 4, true);
        recorder->addInput(input, &tee);
        recorder->addInput(microphone, controller);
        record(*recorder);
        recorder->release();
    }

    auto streams = zeltest::probeStreams(moviePath);
    ASSERT_GE(streams.size(), 1u);
    EXPECT_EQ("zel2", streams[0]["codec_tag_string"]);
    const auto packets = packetsOf(moviePath, 0, true);
    ASSERT_EQ(tee.frames.size(), packets.size()) << "every coded frame is a sample";
    EXPECT_GT(packets.size(), size_t(kSeconds * kFps * 0.5));
    EXPECT_EQ(0, tee.decodeFailures);
    size_t wrongKeys = 0, unlike = 0, cursorsOff = 0, wrongPictures = 0;
    double worst = 99, worstCursor = 99;
    zel2test::RunningDecoder decoder(kW, kH, pixelFormat, false);
    for (size_t i = 0; i < packets.size(); ++i) {
        const bool key = i == 0 || (i + 1) % 90 == 0;
        if (packets[i].key != key || tee.frames[i].key != key)
            ++wrongKeys;
        worst = std::min(worst, tee.frames[i].psnr);
        worstCursor = std::min(worstCursor, tee.frames[i].cursorPsnr);
        if (tee.frames[i].psnr < 30.0)
            ++unlike;
        if (tee.frames[i].cursorPsnr < 20.0)
            ++cursorsOff;
        // The movie's own samples, decoded with the project's decoder, give the same pictures.
        const auto* bytes = reinterpret_cast<const unsigned char*>(packets[i].data.data());
        EXPECT_EQ(tee.frames[i].dataDigest,
                  md5Of(std::vector<unsigned char>(bytes, bytes + packets[i].data.size())));
        EXPECT_EQ(0, decoder.decode(bytes, packets[i].data.size()));
        if (md5Of(decoder.picture().bytes) != tee.frames[i].pictureDigest)
            ++wrongPictures;
    }
    EXPECT_EQ(0u, wrongKeys) << "key frames: the first and every 90th";
    EXPECT_EQ(0u, unlike) << "frames below 30 dB of their promised picture; worst " << worst;
    EXPECT_EQ(0u, cursorsOff) << "cursors below 20 dB; worst " << worstCursor;
    EXPECT_EQ(0u, wrongPictures);
    const double seconds = videoSeconds(packets);
    EXPECT_NEAR(kSeconds, seconds, 0.5);

    expectRecoveryMatches(recoveryPath, moviePath);
    expectTone(moviePath, seconds);

    // The cursor-image stream: one event per frame that carried a cursor
    // image, stamped with the periods before it; both readers agree.
    const std::string bytes = zeltest::readFile(cursorPath);
    ZELCursorData::CursorStream stream;
    ASSERT_EQ(ZELCursorData::ReadResult::ok,
              ZELCursorData::readCursorStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &stream));
    ASSERT_EQ(1u, stream.recordings.size());
    EXPECT_TRUE(stream.recordings[0].stopped);
    auto const& events = stream.recordings[0].events;
    std::vector<int64_t> stamps;
    int64_t time = 0;
    for (auto const& f : tee.frames) {
        if (f.cursorImage)
            stamps.push_back(time);
        time += f.periods;
    }
    ASSERT_EQ(stamps.size(), events.size());
    EXPECT_GT(events.size(), packets.size() / 2);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(stamps[i], events[i].time) << i;
        EXPECT_EQ(kFps, events[i].timeScale);
        EXPECT_EQ(255u, events[i].visibility);
        EXPECT_GT(events[i].width, 0u);
    }
    auto python = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/cursordata.py", cursorPath});
    EXPECT_EQ(0, python.exitCode) << python.output;
    std::istringstream out(python.output);
    size_t n = 0;
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("event ", 0) != 0)
            continue;
        long long t = 0, id = 0;
        unsigned scale = 0;
        ASSERT_EQ(3, std::sscanf(line.c_str(), "event %lld %u %lld", &t, &scale, &id)) << line;
        ASSERT_LT(n, events.size());
        EXPECT_EQ(events[n].time, t);
        EXPECT_EQ(events[n].cursorId, id);
        ++n;
    }
    EXPECT_EQ(events.size(), n) << "the independent reader sees the same events";

    microphone->release();
    grabber->release();
    controller->release();
}

} // namespace
