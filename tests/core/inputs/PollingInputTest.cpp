#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/sidefiles/SideFileReader.h"
#include "ZELCapture/Poller.h"
#include "ZELCapture/PollerTimeOffsetProvider.h"
#include "ZELCapture/PollingInput.h"
#include "ZELCapture/Recorder.h"
#include "ZELCapture/ZELException.h"
#include "core/sidefiles/BinaryWriter.h"
#include "core/foundation/Buffer.h"
#include "core/foundation/RingRWArray.h"
#include "platform/corefoundation/CFTime.h"
#include "support/TestSupport.h"

using namespace ZELCapture;

namespace {

// A ring poller of the ordinary kind: each poll takes the next number, stamped
// with the recording time, and writes it through a side-file writer.
class CounterPoller : public Poller {
public:
    using Writer = BinaryWriter<CounterPoller, int>;

    explicit CounterPoller(Writer* writer) : m_handler(writer), m_ring(new RingRWArray<Buffer<int>>(2))
    {
        if (m_handler)
            m_handler->retain();
        m_ring->retain();
        m_ring->setAt(0, new Buffer<int>);
        m_ring->setAt(1, new Buffer<int>);
    }
    ~CounterPoller() override
    {
        if (m_handler)
            m_handler->release();
        m_ring->release();
    }

    void setTimeOffsetProvider(PollerTimeOffsetProvider* provider) override { m_offset = provider; }
    void poll(double rate) override
    {
        Buffer<int>* slot = m_ring->beginCapture();
        slot->m_value = ++m_taken;
        slot->m_time = CFAbsoluteTimeGetCurrent() - m_offset->offset();
        m_ring->endCapture(slot);
        m_rate = rate;
        if (pollTakes > 0 && m_taken == slowPoll)
            platform::corefoundation::currentClock().sleepMicroseconds(uint64_t(pollTakes * 1e6));
    }
    void onMissedPolls(unsigned int missed, double rate) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_missed.emplace_back(missed, rate);
    }
    void write() override
    {
        if (Buffer<int>* slot = m_ring->beginWrite()) {
            if (m_handler)
                m_handler->event(this, slot);
            else
                m_ring->skipWrite(slot);
        }
    }
    void flushBuffers() override { m_ring->flush(); }
    CaptureHandler* captureHandler() override { return m_handler; }

    int taken() const { return m_taken.load(); }
    double rate() const { return m_rate.load(); }
    std::vector<std::pair<unsigned int, double>> missed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_missed;
    }

    int slowPoll = 0;      // this poll lasts `pollTakes` seconds of the clock
    double pollTakes = 0;

private:
    Writer* m_handler;
    RingRWArray<Buffer<int>>* m_ring;
    PollerTimeOffsetProvider* m_offset = nullptr;
    std::atomic<int> m_taken{0};
    std::atomic<double> m_rate{0};
    std::mutex m_mutex;
    std::vector<std::pair<unsigned int, double>> m_missed;
};

class PollingInputTest : public ::testing::Test {
protected:
    PollingInputTest() { platform::corefoundation::setClock(&clock); }
    ~PollingInputTest() override
    {
        for (Object* object : owned)
            object->release();
        platform::corefoundation::setClock(nullptr);
    }

    template <class T>
    T* keep(T* object)
    {
        object->retain();
        owned.push_back(object);
        return object;
    }
    CounterPoller::Writer* writer(std::string const& name) { return keep(new CounterPoller::Writer(dir.file(name))); }
    CounterPoller* poller(CounterPoller::Writer* w) { return keep(new CounterPoller(w)); }

    // Real-time wait for the poll thread, which runs freely on the manual clock.
    static void waitFor(std::function<bool()> done)
    {
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(done());
    }

    // The records of a file: their values and times, checked to be 1, 2, 3 ... from `first`.
    std::vector<double> recordTimes(std::string const& name, int first, int count)
    {
        zeltest::SideFileContents file = zeltest::readSideFile("int", dir.file(name));
        EXPECT_TRUE(file.ok) << file.output;
        std::vector<double> times;
        std::vector<int> values, expected;
        for (auto const& record : file.records) {
            times.push_back(record[0]);
            values.push_back(int(record[1]));
        }
        for (int v = first; v < first + count; ++v)
            expected.push_back(v);
        EXPECT_EQ(values, expected) << name;
        return times;
    }

    platform::corefoundation::ManualClock clock{2000.0};
    zeltest::TempDir dir;
    std::vector<Object*> owned;
};

} // namespace

TEST_F(PollingInputTest, ANewInputAndItsHandlers)
{
    PollingInput* input = keep(new PollingInput(10));
    EXPECT_EQ(input->state(), Stopped);
    EXPECT_EQ(input->name(), "PollingInput");
    EXPECT_EQ(input->offset(), 0.0);
    std::set<CaptureHandler*> handlers;
    input->getCaptureHandlers(&handlers);
    EXPECT_TRUE(handlers.empty());

    CounterPoller::Writer* shared = writer("shared.dat");
    input->addPoller(poller(nullptr));
    input->addPoller(poller(shared));
    input->addPoller(poller(shared));
    input->getCaptureHandlers(&handlers);
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_EQ(*handlers.begin(), static_cast<CaptureHandler*>(shared));
}

TEST_F(PollingInputTest, RatesBelowOneAreRefused)
{
    for (double rate : {0.0, 0.5, -3.0, double(NAN), double(INFINITY)})
        EXPECT_THROW(PollingInput input(rate), ZELException) << rate;
    EXPECT_NO_THROW(PollingInput input(1.0));
}

TEST_F(PollingInputTest, PollsAtTheSetRateAndWritesEverySampleOnce)
{
    PollingInput* input = keep(new PollingInput(25));
    CounterPoller::Writer* w = writer("counter.dat");
    CounterPoller* p = poller(w);
    input->addPoller(p);
    input->prepareCapture();
    EXPECT_EQ(input->state(), Prepared);
    w->startCapture();
    input->startCapture();
    EXPECT_EQ(input->state(), Running);
    waitFor([&] { return p->taken() >= 40; });
    input->stopCapture();
    w->stopCapture();
    EXPECT_EQ(input->state(), Stopped);

    EXPECT_EQ(p->rate(), 25.0);
    std::vector<double> times = recordTimes("counter.dat", 1, p->taken());
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 0.04, 1e-5) << i;
}

TEST_F(PollingInputTest, PollersGetTheTimersSinglePrecisionRate)
{
    PollingInput* input = keep(new PollingInput(29.97));
    CounterPoller* p = poller(nullptr);
    input->addPoller(p);
    input->prepareCapture();
    input->startCapture();
    waitFor([&] { return p->taken() >= 2; });
    input->stopCapture();
    EXPECT_EQ(p->rate(), 29.969999313354492);
}

TEST_F(PollingInputTest, AnOverrunningPollIsReportedAsMissedPeriods)
{
    PollingInput* input = keep(new PollingInput(10));
    CounterPoller* p = poller(nullptr);
    p->slowPoll = 3;
    p->pollTakes = 0.25;
    input->addPoller(p);
    input->prepareCapture();
    input->startCapture();
    waitFor([&] { return p->missed().size() >= 6; });
    input->stopCapture();
    auto missed = p->missed();
    for (size_t i = 0; i < missed.size(); ++i) {
        EXPECT_EQ(missed[i].first, i == 2 ? 2u : 0u) << i;
        EXPECT_EQ(missed[i].second, 10.0);
    }
}

TEST_F(PollingInputTest, PausedTimeIsLeftOutOfTheStamps)
{
    PollingInput* input = keep(new PollingInput(10));
    CounterPoller::Writer* w = writer("paused.dat");
    CounterPoller* p = poller(w);
    input->addPoller(p);
    for (int recording = 0; recording < 2; ++recording) {
        input->prepareCapture();
        EXPECT_EQ(input->offset(), 0.0) << "a new recording starts without the last one's pauses";
        w->startCapture();
        int first = p->taken() + 1;
        input->startCapture();
        waitFor([&] { return p->taken() >= first + 5; });
        input->pauseCapture();
        EXPECT_EQ(input->state(), Paused);
        int beforePause = p->taken();
        clock.advance(3.0);
        input->unpauseCapture();
        EXPECT_GE(input->offset(), 3.0);
        EXPECT_LE(input->offset(), 3.0 + 0.1 + 1e-6); // plus the rest of the period the pause joined in
        waitFor([&] { return p->taken() >= beforePause + 5; });
        input->stopCapture();
        w->stopCapture();

        std::vector<double> times = recordTimes("paused.dat", first, p->taken() - first + 1);
        for (size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE(times[i] - times[i - 1], 0.0) << i;
            EXPECT_LE(times[i] - times[i - 1], 0.1 + 1e-6) << "a gap of the pause at " << i;
        }
    }
}

TEST_F(PollingInputTest, APauseThatMeasuresNothingAddsNothing)
{
    PollingInput* input = keep(new PollingInput(10));
    input->addPoller(poller(nullptr));
    input->prepareCapture();
    input->startCapture();
    input->pauseCapture();
    clock.set(clock.now() - 5.0); // the clock was set back during the pause
    input->unpauseCapture();
    EXPECT_EQ(input->offset(), 0.0);
    EXPECT_EQ(input->state(), Running);
    input->stopCapture();
}

TEST_F(PollingInputTest, StopWhilePausedWritesWhatWasTakenAndReturns)
{
    PollingInput* input = keep(new PollingInput(10));
    CounterPoller::Writer* w = writer("stop-paused.dat");
    CounterPoller* p = poller(w);
    input->addPoller(p);
    input->prepareCapture();
    w->startCapture();
    input->startCapture();
    waitFor([&] { return p->taken() >= 7; });
    input->pauseCapture();
    input->pauseCapture(); // not running: changes nothing
    EXPECT_EQ(input->state(), Paused);
    input->stopCapture();
    w->stopCapture();
    EXPECT_EQ(input->state(), Stopped);
    recordTimes("stop-paused.dat", 1, p->taken());
}

TEST_F(PollingInputTest, StopRightAfterPrepareJoinsNothing)
{
    PollingInput* input = keep(new PollingInput(10));
    CounterPoller* p = poller(nullptr);
    input->addPoller(p);
    input->stopCapture(); // never prepared: nothing to do
    input->prepareCapture();
    input->unpauseCapture(); // not paused: changes nothing
    EXPECT_EQ(input->state(), Prepared);
    input->stopCapture();
    EXPECT_EQ(input->state(), Stopped);
    input->stopCapture();
    EXPECT_EQ(input->state(), Stopped);
    EXPECT_EQ(p->taken(), 0);
}

TEST_F(PollingInputTest, ASecondRecordingOnTheSamePollersWritesInOrder)
{
    // Through the Recorder, which reaches the writers through the input.
    Recorder recorder;
    PollingInput* input = keep(new PollingInput(25));
    std::vector<CounterPoller*> pollers;
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
        pollers.push_back(poller(writer(name)));
        input->addPoller(pollers.back());
    }
    recorder.addInput(input);
    for (int recording = 0; recording < 5; ++recording) {
        std::vector<int> first;
        for (CounterPoller* p : pollers)
            first.push_back(p->taken() + 1);
        recorder.prepareRecording();
        recorder.startRecording();
        waitFor([&] { return pollers[0]->taken() >= first[0] + 3 + recording; });
        recorder.stopRecording();
        for (size_t k = 0; k < pollers.size(); ++k)
            recordTimes(std::string(1, char('a' + k)) + ".dat", first[k], pollers[k]->taken() - first[k] + 1);
    }
    recorder.clearInputs();
}

TEST_F(PollingInputTest, StartFollowedAtOnceByStopOrPauseNeverHangs)
{
    PollingInput* input = keep(new PollingInput(30));
    CounterPoller::Writer* w = writer("quick.dat");
    CounterPoller* p = poller(w);
    input->addPoller(p);
    input->addPoller(poller(nullptr));
    w->startCapture();
    for (int i = 0; i < 1000; ++i) {
        input->prepareCapture();
        input->startCapture();
        if (i % 2)
            input->pauseCapture();
        input->stopCapture();
        ASSERT_EQ(input->state(), Stopped);
    }
    w->stopCapture();
    recordTimes("quick.dat", 1, p->taken());
}

TEST_F(PollingInputTest, PreparingTwiceIsABrokenInvariant)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            PollingInput input(10);
            input.prepareCapture();
            input.prepareCapture();
        },
        "m_pollThread == NULL");
}
