// The camera actor's frame times, driven message by message on the test's
// thread under a manual clock: periods on the time scale 30000, ticks
// counted to the nearest period, frames repeated and dropped, pauses left
// out, and the last frame of a stop during a pause ending at the pause.
#include <gtest/gtest.h>

#include <cmath>

#include "ZELCapture/VideoInput.h"
#include "inputs/InputsTestKit.h"
#include "inputs/camera/QTCameraActor.h"
#include "inputs/camera/QTCameraBuffer.h"
#include "platform/corefoundation/CFTime.h"
#include "platform/corevideo/CoreVideo.h"
#include "support/Retained.h"

using namespace ZELCapture;

namespace {

// Only a VideoEventIssuer for the handler to be told.
class StillInput : public VideoInput {
public:
    StillInput() : VideoInput(ZELRectCreate(0, 0, 16, 8), 30, kCVPixelFormatType_32BGRA, 4) {}
    void prepareCapture() override {}
    void startCapture() override {}
    void pauseCapture() override {}
    void unpauseCapture() override {}
    void stopCapture() override {}
    int state() const override { return Stopped; }
    std::string name() const override { return "still"; }
    bool hasTextData() override { return false; }
};

// The actor with its message handling called directly, without its thread.
class DirectActor : public QTCameraActor {
public:
    using QTCameraActor::QTCameraActor;
    void send(int code)
    {
        ActorLib::Message message(nullptr, code);
        handleMessage(&message);
    }
    void frame(CVBufferRef pixels, VideoInput* input, VideoCaptureHandler* handler)
    {
        ActorLib::TypedMessage<QTCameraBuffer> message(
            kFrame, ActorLib::unique_ptr<QTCameraBuffer>(new QTCameraBuffer(pixels, nullptr, input, handler)));
        handleMessage(&message);
    }
    void end() { quit(); }
};

// A script step: a new frame (its number), a tick, the clock moved on by
// some frame periods, start, pause, resume, stop.
struct Step {
    enum Kind { Frame, Tick, Wait, Start, Pause, Resume, Stop } kind;
    double value = 0;
};
Step frame(int n) { return {Step::Frame, double(n)}; }
Step wait(double periods) { return {Step::Wait, periods}; }
const Step tick{Step::Tick}, start{Step::Start}, pause{Step::Pause}, resume{Step::Resume}, stop{Step::Stop};

struct Written {
    int frame;
    int64_t time;
    int64_t duration;
    bool operator==(Written const& o) const { return frame == o.frame && time == o.time && duration == o.duration; }
};
void PrintTo(Written const& w, std::ostream* out) { *out << "{" << w.frame << ", " << w.time << ", " << w.duration << "}"; }

struct ActorCase {
    const char* name;
    float rate;
    std::vector<Step> steps;
    std::vector<Written> written;
};

class CameraActorTimes : public testing::TestWithParam<ActorCase> {
protected:
    void SetUp() override { platform::corefoundation::setClock(&m_clock); }
    void TearDown() override
    {
        platform::corefoundation::setClock(nullptr);
        for (CVPixelBufferRef frame : m_frames)
            CVPixelBufferRelease(frame);
    }
    CVPixelBufferRef frameNumbered(int n)
    {
        while (int(m_frames.size()) <= n) {
            CVPixelBufferRef frame = nullptr;
            CVPixelBufferCreateWithBytes(nullptr, 16, 8, kCVPixelFormatType_32BGRA, m_bytes, 64, nullptr, nullptr,
                                         nullptr, &frame);
            m_frames.push_back(frame);
        }
        return m_frames[size_t(n)];
    }
    platform::corefoundation::ManualClock m_clock;
    std::vector<CVPixelBufferRef> m_frames;
    unsigned char m_bytes[16 * 8 * 4] = {};
};

TEST_P(CameraActorTimes, WritesTheNewestFrameForThePeriodsDue)
{
    ActorCase const& c = GetParam();
    StillInput input;
    input.retain();
    zeltest::Retained<inputstest::VideoLog> log(new inputstest::VideoLog);
    DirectActor actor(c.rate);
    for (Step const& step : c.steps) {
        switch (step.kind) {
        case Step::Frame: actor.frame(frameNumbered(int(step.value)), &input, log.get()); break;
        case Step::Tick: actor.send(QTCameraActor::kTick); break;
        case Step::Wait: m_clock.advance(step.value / double(c.rate)); break;
        case Step::Start: actor.send(QTCameraActor::kStart); break;
        case Step::Pause: actor.send(ActorLib::fourcc("paws")); break;
        case Step::Resume: actor.send(ActorLib::fourcc("resm")); break;
        case Step::Stop: actor.end(); break;
        }
    }
    std::vector<Written> written;
    for (auto const& e : log->events()) {
        int n = -1;
        for (size_t i = 0; i < m_frames.size(); ++i)
            if (m_frames[i] == e.frame)
                n = int(i);
        written.push_back({n, e.displayTime, e.displayDuration});
        EXPECT_EQ(e.timeScale, 30000);
        EXPECT_EQ(e.flags, 3u);
    }
    EXPECT_EQ(written, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, CameraActorTimes,
    testing::Values(
        ActorCase{"At29_97APeriodIs1001", 29.97f, {frame(0), start, tick, wait(1), frame(1), tick},
                  {{0, 0, 1001}, {1, 1001, 1001}}},
        ActorCase{"At15APeriodIs2000", 15, {frame(0), start, tick, wait(1), frame(1), tick, wait(1), tick},
                  {{0, 0, 2000}, {1, 2000, 2000}, {1, 4000, 2000}}},
        // Frames before the start are only kept: the first write, at the first
        // tick after the start, has the newest at display time 0.
        ActorCase{"NothingBeforeTheStart", 30, {frame(0), tick, frame(1), wait(3), tick, start, wait(0.2), tick},
                  {{1, 0, 1000}}},
        ActorCase{"NoTickWithoutAFrame", 30, {start, tick, wait(1), tick, frame(0), wait(1), tick}, {{0, 0, 1000}}},
        // A slow camera is repeated, a fast one dropped.
        ActorCase{"SlowRepeatedFastDropped", 30,
                  {frame(0), start, tick, wait(1), tick, wait(1), frame(1), frame(2), frame(3), tick},
                  {{0, 0, 1000}, {0, 1000, 1000}, {3, 2000, 1000}}},
        // Counted to the nearest whole period.
        ActorCase{"LateTicksLengthenTheirFrame", 30,
                  {frame(0), start, tick, wait(2.4), frame(1), tick, wait(1.2), frame(2), tick},
                  {{0, 0, 1000}, {1, 1000, 2000}, {2, 3000, 2000}}},
        ActorCase{"EarlyTicksWriteNothing", 30, {frame(0), start, tick, wait(0.45), tick, wait(0.6), tick},
                  {{0, 0, 1000}, {0, 1000, 1000}}},
        ActorCase{"AlmostOnTimeStillWrites", 30, {frame(0), start, tick, wait(0.9), tick, wait(1.2), tick},
                  {{0, 0, 1000}, {0, 1000, 1000}, {0, 2000, 1000}}},
        // Five seconds of pause are left out: the frames go on where they stopped.
        ActorCase{"APauseIsLeftOut", 30,
                  {frame(0), start, tick, wait(1), tick, pause, wait(150.3), tick, frame(1), resume, wait(0.7), tick,
                   wait(1), tick},
                  {{0, 0, 1000}, {0, 1000, 1000}, {1, 2000, 1000}, {1, 3000, 1000}}},
        // Stopped during a pause, the last frame ends where the pause began.
        ActorCase{"StopDuringAPauseEndsAtThePause", 30,
                  {frame(0), start, tick, wait(1), tick, wait(0.8), pause, wait(300), stop},
                  {{0, 0, 1000}, {0, 1000, 1000}, {0, 2000, 1000}}},
        ActorCase{"StopWritesOnceMore", 30, {frame(0), start, tick, wait(1), tick, wait(2.1), stop},
                  {{0, 0, 1000}, {0, 1000, 1000}, {0, 2000, 2000}}},
        ActorCase{"StopBeforeTheFirstWriteWritesNothing", 30, {frame(0), start, wait(5), stop}, {}}),
    [](testing::TestParamInfo<ActorCase> const& info) { return std::string(info.param.name); });

} // namespace
