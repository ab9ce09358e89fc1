// The microphone input over a manual simulated microphone whose blocks the
// test presents at chosen times: gaps filled with silence (in blocks of at
// most a second), overlaps written unchanged, nothing before the first block
// after a start or resume, the paused stretch dropped, the sound description
// made once, non-interleaved sound put together.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "inputs/InputsTestKit.h"
#include "inputs/audio/QTAudioInput.h"
#include "platform/foundation/NSObject.h"
#include "platform/qtkit/QTKit.h"
#include "platform/qtkit/SimulatedDevices.h"
#include "platform/quicktime/Sound.h"
#include "support/Retained.h"

using namespace ZELCapture;
using namespace platform::qtkit;

namespace {

constexpr int32_t kRate = 44100;
constexpr unsigned kTenth = 4410;             // frames in 0.1 s
constexpr unsigned kTenthBytes = kTenth * 8;  // stereo float

// One step of a script: a block presented at `seconds` (0.1 s long), or a
// pause or resume of the input.
struct Step {
    enum Kind { Block, Pause, Resume } kind;
    double seconds = 0;
};
Step at(double seconds) { return {Step::Block, seconds}; }
const Step kPause{Step::Pause};
const Step kResume{Step::Resume};

struct GapCase {
    const char* name;
    std::vector<Step> steps;
    // What the handler gets: the byte count of each event, negative for silence.
    std::vector<long long> events;
    int silenceLines; // "dropped frame, inserting silence ..." on standard error
    const char* line; // the line's duration text, when there is one
};

class Microphone : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedMicrophoneScript script;
        script.uniqueID = "gap-microphone";
        script.manual = true;
        script.sound.sampleRate = kRate;
        script.sound.channels = 2;
        script.sound.bufferFrames = kTenth;
        script.sound.signal = SimulatedSoundScript::Signal::Ramp;
        customise(script);
        m_microphone = SimulatedDevices::addMicrophone(script);
        m_log = new inputstest::SoundLog(keepBytes());
        m_log->retain();
        m_session = new QTCaptureSession;
        m_input = new QTAudioInput(2, kRate, 32, "gap-microphone", m_session);
        m_input->retain();
        m_input->setCaptureHandler(m_log);
    }
    void TearDown() override
    {
        m_input->release();
        m_log->release();
        m_session->release();
        SimulatedDevices::reset();
    }
    virtual void customise(SimulatedMicrophoneScript&) {}
    virtual bool keepBytes() const { return false; }

    // Runs the steps between start and stop; returns standard error.
    std::string record(std::vector<Step> const& steps)
    {
        m_input->prepareCapture();
        m_input->startCapture();
        testing::internal::CaptureStderr();
        for (Step const& step : steps) {
            if (step.kind == Step::Pause)
                m_input->pauseCapture();
            else if (step.kind == Step::Resume)
                m_input->unpauseCapture();
            else
                EXPECT_TRUE(m_microphone->deliverBufferAt(QTMakeTime(std::llround(step.seconds * kRate), kRate)));
        }
        m_input->stopCapture(); // the actor writes what is queued before it ends
        return testing::internal::GetCapturedStderr();
    }

    inputstest::SoundLog* m_log = nullptr;
    std::shared_ptr<SimulatedMicrophone> m_microphone;
    QTCaptureSession* m_session = nullptr;
    QTAudioInput* m_input = nullptr;
};

int count(std::string const& text, std::string const& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class GapTable : public Microphone, public testing::WithParamInterface<GapCase> {};

TEST_P(GapTable, WritesTheBlocksWithSilenceForTheGapsOnly)
{
    GapCase const& c = GetParam();
    std::string errors = record(c.steps);
    std::vector<long long> events;
    for (auto const& e : m_log->events())
        events.push_back(e.silent ? -(long long) e.bytes : (long long) e.bytes);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(count(errors, "dropped frame, inserting silence with duration"), c.silenceLines) << errors;
    if (c.line) {
        EXPECT_NE(errors.find(std::string("dropped frame, inserting silence with duration ") + c.line + " s\n"),
                  std::string::npos)
            << errors;
    }
    EXPECT_EQ(m_input->state(), Stopped);
}

const long long B = kTenthBytes;

INSTANTIATE_TEST_SUITE_P(
    Microphone, GapTable,
    testing::Values(GapCase{"ATenthOfASecondMissing", {at(0.0), at(0.1), at(0.3)}, {B, B, -B, B}, 1, "0.100000"},
                    GapCase{"OverlapsWrittenUnchanged", {at(0.0), at(0.1), at(0.15), at(0.2)}, {B, B, B, B}, 0, nullptr},
                    GapCase{"NoSilenceBeforeTheFirstBlock", {at(5.0), at(5.1)}, {B, B}, 0, nullptr},
                    GapCase{"NoSilenceAfterAResume",
                            {at(0.0), at(0.1), kPause, at(0.2), at(0.3), kResume, at(0.9), at(1.0)},
                            {B, B, B, B},
                            0,
                            nullptr},
                    GapCase{"HalfASecondAfterAResume",
                            {at(0.0), kPause, kResume, at(1.0), at(1.6)},
                            {B, B, -(5 * B), B},
                            1,
                            "0.500000"}),
    [](testing::TestParamInfo<GapCase> const& info) { return std::string(info.param.name); });

TEST_F(Microphone, AnHoursJumpOfTheClockIsFilledOneSecondAtATime)
{
    std::string errors = record({at(0.0), at(3600.1)});
    auto events = m_log->events();
    ASSERT_EQ(events.size(), 3602u);
    EXPECT_FALSE(events.front().silent);
    EXPECT_FALSE(events.back().silent);
    unsigned long long silence = 0;
    for (size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_TRUE(events[i].silent);
        EXPECT_LE(events[i].bytes, unsigned(kRate) * 8) << "at most a second per block";
        silence += events[i].bytes;
    }
    EXPECT_EQ(silence, 3600ull * kRate * 8);
    EXPECT_EQ(count(errors, "dropped frame, inserting silence with duration 3600.000000 s"), 1) << errors;
}

TEST_F(Microphone, BlocksBeforeTheStartPrepareTheInputButAreNotWritten)
{
    EXPECT_EQ(m_input->state(), Stopped);
    m_input->prepareCapture();
    EXPECT_EQ(m_input->state(), Stopped) << "prepared with the first block";
    ASSERT_TRUE(m_microphone->deliverBuffer());
    EXPECT_EQ(m_input->state(), Prepared);
    m_input->startCapture();
    EXPECT_TRUE(m_input->isRecording());
    ASSERT_TRUE(m_microphone->deliverBuffer());
    m_input->stopCapture();
    EXPECT_EQ(m_log->events().size(), 1u);
    EXPECT_EQ(m_input->getUid(), "gap-microphone");

    // A second recording with the same input.
    m_input->prepareCapture();
    m_input->startCapture();
    ASSERT_TRUE(m_microphone->deliverBuffer());
    m_input->stopCapture();
    EXPECT_EQ(m_log->events().size(), 2u);
    EXPECT_FALSE(m_log->events().back().silent) << "a new recording expects no time";
}

TEST_F(Microphone, OneSoundDescriptionOfTheDevicesFormat)
{
    record({at(0.0), at(0.1), at(0.2)});
    SoundDescription** description = m_log->description();
    ASSERT_NE(description, nullptr);
    AudioStreamBasicDescription format{};
    ASSERT_EQ(QTSoundDescriptionGetProperty(description, kQTPropertyClass_SoundDescription,
                                            kQTSoundDescriptionPropertyID_AudioStreamBasicDescription, sizeof format,
                                            &format, nullptr),
              noErr);
    EXPECT_EQ(format.mSampleRate, kRate);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    EXPECT_EQ(format.mBytesPerFrame, 8u);
    EXPECT_TRUE(format.mFormatFlags & kAudioFormatFlagIsFloat);
}

// A device that delivers one buffer per channel.
class PlanarMicrophone : public Microphone {
protected:
    void customise(SimulatedMicrophoneScript& script) override
    {
        script.sound.interleaved = false;
    }
    bool keepBytes() const override { return true; }
};

TEST_F(PlanarMicrophone, EveryChannelReachesTheHandlerInterleaved)
{
    record({at(0.0), at(0.1)});
    auto events = m_log->events();
    ASSERT_EQ(events.size(), 2u);
    for (auto const& e : events) {
        ASSERT_EQ(e.bytes, kTenthBytes) << "both channels, not the first alone";
        std::vector<float> samples(e.bytes / 4);
        std::memcpy(samples.data(), e.data.data(), e.bytes);
        for (size_t i = 1; i < kTenth; ++i)
            ASSERT_FLOAT_EQ(samples[i * 2 + 1], -samples[i * 2]) << "the right channel is the left negated";
        EXPECT_LT(samples[0], samples[2 * 10]) << "the ramp rises on the left";
    }
    AudioStreamBasicDescription format{};
    QTSoundDescriptionGetProperty(m_log->description(), kQTPropertyClass_SoundDescription,
                                  kQTSoundDescriptionPropertyID_AudioStreamBasicDescription, sizeof format, &format,
                                  nullptr);
    EXPECT_FALSE(format.mFormatFlags & kAudioFormatFlagIsNonInterleaved);
    EXPECT_EQ(format.mBytesPerFrame, 8u);
}

} // namespace
