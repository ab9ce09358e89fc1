#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ZELCapture/Recorder.h"
#include "output/actors/ActorScreenInputToMOVHandler.h"

#include "ActorTestKit.h"

using namespace actortest;

namespace {

// The Recorder drives the input through a whole recording, and stops the
// recording when the input fails on its own thread.
TEST(ActorScreenInputWithRecorder, RecordsPausesAndStopsAndFailsTheRecordingWhenTheSinkFails)
{
    for (bool sinkFails : {false, true}) {
        SCOPED_TRACE(sinkFails ? "sink fails" : "sink writes");
        RecordingSink sink;
        sink.retain(); // the test owns it; the recorder only borrows it
        sink.throwOnFrame = sinkFails ? 3 : 0;
        auto* recorder = new Recorder();
        recorder->retain();
        auto* input = new ActorScreenInputToMOVHandler(new ScriptedGrabber(32, 24, false), new ScriptedCursor(),
                                                       ZELRectCreate(0, 0, 32, 24), 100, kBGRA, 4, false);
        recorder->addInput(input, static_cast<VideoCaptureHandler*>(&sink));
        recorder->prepareRecording();
        recorder->startRecording();
        ASSERT_TRUE(sink.waitForFrames(3));
        if (sinkFails) {
            for (int i = 0; i < 500 && recorder->state() != Errored; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(recorder->state(), Errored);
            EXPECT_EQ(input->state(), Errored);
        } else {
            recorder->pauseRecording();
            EXPECT_EQ(input->state(), Paused);
            recorder->unpauseRecording();
            const size_t before = sink.snapshot().size();
            ASSERT_TRUE(sink.waitForFrames(before + 2));
        }
        recorder->stopRecording();
        if (!sinkFails) {
            EXPECT_EQ(input->state(), Stopped);
        }
        recorder->release(); // releases the input, which ends its threads
        EXPECT_EQ(threadNames().count("capture"), 0u);
        EXPECT_EQ(threadNames().count("handler"), 0u);
    }
}

} // namespace
