// The simulated camera and microphone recorded through the Recorder into a
// camera movie, read back with ffprobe and ffmpeg: the time base, the frame
// count, the frames' sequence numbers across a pause, the sound beside them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "ZELCapture/Recorder.h"
#include "inputs/InputsTestKit.h"
#include "inputs/audio/QTAudioInput.h"
#include "inputs/camera/QTCameraInput.h"
#include "output/RealTimeQTCapture.h"
#include "platform/foundation/NSObject.h"
#include "platform/qtkit/QTKit.h"
#include "platform/qtkit/SimulatedDevices.h"
#include "platform/qtkit/SimulatedPattern.h"
#include "platform/quicktime/ImageCompression.h"
#include "support/MovieProbe.h"
#include "support/Retained.h"

using namespace ZELCapture;
using platform::qtkit::SimulatedDevices;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr double kRate = 30;

// The sequence numbers of the movie's stored frames, decoded by ffmpeg (-1
// for a frame that shows no pattern).
std::vector<int64_t> sequenceNumbers(std::string const& path)
{
    auto r = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", path, "-map", "0:v:0", "-fps_mode",
                           "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<int64_t> numbers;
    size_t frame = size_t(kWidth) * kHeight;
    for (size_t at = 0; at + frame <= r.output.size(); at += frame) {
        uint32_t sequence = 0;
        bool ok = platform::qtkit::readSequencePattern(reinterpret_cast<const uint8_t*>(r.output.data() + at), kWidth,
                                                       kHeight, kWidth, &sequence);
        numbers.push_back(ok ? int64_t(sequence) : -1);
    }
    return numbers;
}

// The manual camera, paced so that every tick of the input finds exactly one
// new frame however loaded the machine is: while recording, the next frame
// is delivered as soon as the input writes one (from the writing thread,
// before the next tick can be handled); before the start and while
// paused, at 30 frames a second in real time.
class Pacer {
public:
    explicit Pacer(std::shared_ptr<platform::qtkit::SimulatedCamera> camera)
        : m_camera(std::move(camera)), m_thread([this] { run(); })
    {
    }
    ~Pacer()
    {
        m_stop = true;
        m_thread.join();
    }
    void realTime(bool on) { m_realTime = on; }
    // The input writes a frame (on its actor's thread).
    void written()
    {
        if (!m_realTime)
            m_camera->deliverFrame();
    }

private:
    void run()
    {
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / kRate));
        Clock::time_point next = Clock::now();
        bool wasRealTime = true;
        while (!m_stop) {
            bool realTime = m_realTime;
            if (realTime && !wasRealTime)
                next = Clock::now() + period; // a new stretch of real time
            wasRealTime = realTime;
            if (realTime && Clock::now() >= next) {
                m_camera->deliverFrame();
                next += period;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::shared_ptr<platform::qtkit::SimulatedCamera> m_camera;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_realTime{true};
    std::thread m_thread;
};

// Stands between the camera input and the movie: passes the frames and the
// movie's readiness to pause on, and tells the pacer of every frame written.
// The movie gets its control calls from the Recorder directly (it is the
// microphone's handler).
class Paced : public zeltest::IdleCaptureHandler<VideoCaptureHandler> {
public:
    Paced(RealTimeQTCapture* movie, Pacer* pacer) : m_movie(movie), m_pacer(pacer) {}
    void addInput(VideoEventIssuer* issuer) override { m_movie->addInput(issuer); }
    void videoEvent(VideoEventIssuer*, CaptureBuffer*) override {}
    void videoEvent(VideoEventIssuer* issuer, CVBufferRef frame, int64_t time, int64_t duration, int32_t scale,
                    uint32_t flags, ICMCompressionFrameOptionsRef options) override
    {
        // The next frame first: it must be queued before any tick that comes
        // while this one is encoded.
        m_pacer->written();
        m_movie->videoEvent(issuer, frame, time, duration, scale, flags, options);
    }
    double maxSecondsRecorded() const override { return m_movie->maxSecondsRecorded(); }
    double minSecondsRecorded() const override { return m_movie->minSecondsRecorded(); }
    double pauseBufferLength() override { return m_movie->pauseBufferLength(); }

private:
    RealTimeQTCapture* m_movie;
    Pacer* m_pacer;
};

class CameraMovieTest : public ::testing::Test {
protected:
    void TearDown() override { SimulatedDevices::reset(); }
    inputstest::PrivateTemporaryFolder m_tmp;
};

TEST_F(CameraMovieTest, FiveSecondsWithAPauseHoldConsecutiveFramesAndTheSound)
{
    platform::qtkit::SimulatedCameraScript cameraScript;
    cameraScript.uniqueID = "movie-camera";
    cameraScript.width = kWidth;
    cameraScript.height = kHeight;
    cameraScript.frameRate = kRate;
    cameraScript.manual = true;
    auto camera = SimulatedDevices::addCamera(cameraScript);
    platform::qtkit::SimulatedMicrophoneScript microphoneScript;
    microphoneScript.uniqueID = "movie-microphone";
    SimulatedDevices::addMicrophone(microphoneScript);

    zeltest::TempDir dir;
    std::string path = dir.file("camera.mov");
    auto* pool = new NSAutoreleasePool;
    QTCaptureSession* session = QTCameraInput::createCaptureSession();
    session->retain();
    pool->release();
    double recordedSeconds = 0;
    {
        zeltest::Retained<RealTimeQTCapture> movie(new RealTimeQTCapture(
            path, kWidth, kHeight, FOUR_CHAR_CODE("png "), codecLosslessQuality, 10, kCVPixelFormatType_32BGRA, false,
            "", FOUR_CHAR_CODE("aac ")));
        auto* cameraInput = new QTCameraInput(ZELRectCreate(0, 0, kWidth, kHeight), float(kRate),
                                              FOUR_CHAR_CODE("ABGR"), 4, "movie-camera", session);
        auto* microphone = new QTAudioInput(2, 44100, 32, "movie-microphone", session);
        Pacer pacer(camera);
        zeltest::Retained<Paced> paced(new Paced(movie.get(), &pacer));
        zeltest::Retained<Recorder> recorder(new Recorder);
        recorder->addInput(cameraInput, paced.get());
        recorder->addInput(microphone, static_cast<AudioCaptureHandler*>(movie.get()));

        recorder->prepareRecording();
        ASSERT_EQ(recorder->state(), Prepared);
        pacer.realTime(false);
        recorder->startRecording();
        auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        auto pauseAt = Clock::now();
        recorder->pauseRecording();
        ASSERT_EQ(recorder->state(), Paused);
        pacer.realTime(true);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        pacer.realTime(false);
        recorder->unpauseRecording();
        auto resumed = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        recordedSeconds = std::chrono::duration<double>(pauseAt - start + (Clock::now() - resumed)).count();
        recorder->stopRecording();
        EXPECT_EQ(recorder->state(), Stopped);
        EXPECT_EQ(cameraInput->state(), Stopped);
        EXPECT_EQ(microphone->state(), Stopped);
        recorder->clearInputs();
    }
    session->release();

    auto streams = zeltest::probeStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_type"], "video");
    EXPECT_EQ(streams[0]["time_base"], "1/30000");
    EXPECT_EQ(streams[1]["codec_type"], "audio");
    EXPECT_EQ(streams[1]["sample_rate"], "44100");

    std::vector<int64_t> durations;
    int64_t audioPackets = 0;
    for (auto const& p : zeltest::probePackets(path)) {
        if (p.stream == 0)
            durations.push_back(p.duration);
        else
            ++audioPackets;
    }
    int64_t videoUnits = 0;
    for (int64_t d : durations)
        videoUnits += d;
    // Frames at the frame rate: a frame that a late tick lengthened counts its periods.
    double frames = double(videoUnits) / 1000;
    double videoSeconds = double(videoUnits) / 30000;
    EXPECT_NEAR(frames, recordedSeconds * kRate, 2) << "recorded " << recordedSeconds << " s";
    EXPECT_LE(double(durations.size()), frames + 1) << "a late tick lengthens its frame";
    EXPECT_NEAR(std::atof(streams[1]["duration"].c_str()), videoSeconds, 0.15) << "the sound lasts as long";
    EXPECT_GT(audioPackets, 100);

    std::vector<int64_t> numbers = sequenceNumbers(path);
    ASSERT_EQ(numbers.size(), durations.size());
    // Consecutive numbers except across the pause, whatever the ticks' lateness.
    int pauseJumps = 0, irregular = 0;
    int64_t elapsed = 0;
    for (size_t i = 1; i < numbers.size(); ++i) {
        ASSERT_GE(numbers[i - 1], 0) << "frame " << i - 1 << " shows no pattern";
        elapsed += durations[i - 1];
        int64_t step = numbers[i] - numbers[i - 1];
        if (step > 10) {
            ++pauseJumps;
            EXPECT_NEAR(double(step), kRate, 8) << "about a second of frames the paused input did not write";
            EXPECT_NEAR(double(elapsed) / 30000, 2.5, 0.2) << "the jump is at the pause";
        } else if (step != 1) {
            ADD_FAILURE() << "frame " << numbers[i] << " follows frame " << numbers[i - 1];
            ++irregular;
        }
    }
    EXPECT_EQ(pauseJumps, 1) << "consecutive except across the pause";
    EXPECT_EQ(irregular, 0);
}

} // namespace
