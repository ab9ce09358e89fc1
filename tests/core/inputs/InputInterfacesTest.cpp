#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "core/FakeMedia.h"
#include "ZELCapture/AudioLevelContainer.h"
#include "ZELCapture/ZELException.h"

using namespace ZELCapture;
using zeltest::CallLog;
using zeltest::FakeHandler;
using zeltest::FakeInput;

namespace {

class FakeAudioInput : public AudioInput {
public:
    FakeAudioInput() : AudioInput(2, 44100, 16, 0x6C70636Du /* lpcm */) {}
    void prepareCapture() override {}
    void startCapture() override {}
    void pauseCapture() override {}
    void unpauseCapture() override {}
    void stopCapture() override {}
    int state() const override { return Stopped; }
    std::string name() const override { return "mic"; }
    std::string getUid() const override { return "uid"; }
    uint32_t sampleRate() const { return m_sampleRate; }
    uint32_t channels() const { return m_channels; }
    uint32_t bits() const { return m_bitsPerSample; }
    uint32_t format() const { return m_formatId; }
};

struct CountingObserver : ErrorObserver {
    int calls = 0;
    MediaInput* last = nullptr;
    MediaInput* detachFrom = nullptr;
    void observerUpdate(MediaInput* input) override
    {
        ++calls;
        last = input;
        if (detachFrom)
            detachFrom->detachObserver(this);
    }
};

} // namespace

TEST(InputInterfaces, NewInputsAreStoppedAndHaveNoHandler)
{
    CallLog log;
    FakeInput* video = new FakeInput(log, "v");
    video->retain();
    FakeAudioInput* audio = new FakeAudioInput;
    audio->retain();
    EXPECT_EQ(video->state(), Stopped);

    std::set<CaptureHandler*> handlers;
    video->getCaptureHandlers(&handlers);
    audio->getCaptureHandlers(&handlers);
    EXPECT_TRUE(handlers.empty());

    // The constructor's parameter order (channels first) is not the field order.
    EXPECT_EQ(audio->channels(), 2u);
    EXPECT_EQ(audio->sampleRate(), 44100u);
    EXPECT_EQ(audio->bits(), 16u);
    EXPECT_EQ(audio->format(), 0x6C70636Du);
    video->release();
    audio->release();
}

TEST(InputInterfaces, SharedHandlerIsCollectedOnceAndRetainedPerInput)
{
    CallLog log;
    auto* handler = new FakeHandler(log, "h");
    handler->retain();
    auto* video = new FakeInput(log, "v");
    video->retain();
    auto* audio = new FakeAudioInput;
    audio->retain();

    video->setCaptureHandler(handler);
    audio->setCaptureHandler(handler);
    EXPECT_EQ(handler->retainCount(), 3);

    std::set<CaptureHandler*> handlers;
    video->getCaptureHandlers(&handlers);
    audio->getCaptureHandlers(&handlers);
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_EQ(*handlers.begin(), static_cast<CaptureHandler*>(static_cast<VideoCaptureHandler*>(handler)));

    video->release();
    audio->release();
    EXPECT_EQ(handler->retainCount(), 1);
    handler->release();
}

TEST(InputInterfaces, SetCaptureHandlerRetainsNewReleasesOldAndRefusesNull)
{
    CallLog log;
    auto* first = new FakeHandler(log, "a");
    auto* second = new FakeHandler(log, "b");
    first->retain();
    second->retain();
    auto* input = new FakeInput(log, "v");
    input->retain();

    input->setCaptureHandler(first);
    EXPECT_EQ(first->retainCount(), 2);
    input->setCaptureHandler(first); // the handler already held: no change
    EXPECT_EQ(first->retainCount(), 2);

    try {
        input->setCaptureHandler(nullptr);
        FAIL() << "a null handler was accepted";
    } catch (ZELException const& error) {
        EXPECT_STREQ(error.what(), "Setting MediaInput's capture handler to NULL.");
    }
    std::set<CaptureHandler*> handlers;
    input->getCaptureHandlers(&handlers);
    EXPECT_EQ(handlers.count(static_cast<VideoCaptureHandler*>(first)), 1u);

    input->setCaptureHandler(second);
    EXPECT_EQ(first->retainCount(), 1);
    EXPECT_EQ(second->retainCount(), 2);
    input->release();
    EXPECT_EQ(second->retainCount(), 1);
    first->release();
    second->release();
}

TEST(InputInterfaces, FrameRateIsTruncatedTowardZero)
{
    struct Case {
        float rate;
        unsigned int expected;
    };
    const Case cases[] = {{29.97f, 29}, {30.0f, 30}, {0.5f, 0}, {-5.0f, 0}, {NAN, 0}, {1e20f, 4294967295u}};
    for (Case const& c : cases) {
        struct Input : VideoInput {
            explicit Input(float rate) : VideoInput(tagZELRect{1, 2, 3, 4}, rate, 32, 4) {}
            void prepareCapture() override {}
            void startCapture() override {}
            void pauseCapture() override {}
            void unpauseCapture() override {}
            void stopCapture() override {}
            int state() const override { return Stopped; }
            std::string name() const override { return "x"; }
            bool hasTextData() override { return false; }
        } input(c.rate);
        EXPECT_EQ(input.getFrameRate(), c.expected) << c.rate;
        EXPECT_FALSE(input.isFlipped());
        EXPECT_EQ(input.getRect().width, 3);
        EXPECT_EQ(input.getPixelFormat(), 32u);
        EXPECT_EQ(input.getBytesPerPixel(), 4u);
    }
}

TEST(InputInterfaces, NotifyCallsEachObserverOnceAndToleratesSelfDetach)
{
    CallLog log;
    auto* input = new FakeInput(log, "v");
    input->retain();
    input->notify(); // no observers: nothing happens

    CountingObserver once, leaving, staying;
    input->attachObserver(&once);
    input->attachObserver(&once);
    leaving.detachFrom = input;
    input->attachObserver(&leaving);
    input->attachObserver(&staying);
    input->notify();
    EXPECT_EQ(once.calls, 1);
    EXPECT_EQ(once.last, input);
    EXPECT_EQ(leaving.calls, 1);
    EXPECT_EQ(staying.calls, 1);

    input->notify();
    EXPECT_EQ(leaving.calls, 1); // it detached itself
    EXPECT_EQ(staying.calls, 2);
    input->detachObserver(&staying);
    input->detachObserver(&staying); // not attached: nothing happens
    input->notify();
    EXPECT_EQ(staying.calls, 2);
    input->release();
}

TEST(InputInterfaces, DefaultLevelContainerIsIgnored)
{
    CallLog log;
    FakeHandler handler(log, "h");
    AudioLevelContainer container;
    AudioCaptureHandler& audio = handler;
    audio.setLevelContainer(&container);
    EXPECT_EQ(audio.getLevelContainer(), nullptr);
}
