#include "core/foundation/ThreadPriorities.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <functional>
#include <memory>
#include <thread>

#include "core/foundation/Settings.h"
#include "core/foundation/Thread.h"
#include "support/ScopedSettings.h"
#include "support/TestSupport.h"

using ZELCapture::Settings;
using ZELCapture::ThreadPriorities;

namespace {

using zeltest::ScopedSettings;

// Runs `body` on a new thread under the round-robin policy; false when the
// system refuses that policy (an unprivileged user).
bool onRoundRobinThread(std::function<void()> const& body)
{
    bool granted = false;
    std::thread worker([&] {
        sched_param param{};
        param.sched_priority = 15;
        granted = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
        if (granted)
            body();
    });
    worker.join();
    return granted;
}

struct Priorities {
    int screenCapture, screenRLE, screenZlib, systemAudio, qtAudio, qtCamera;
};

Priorities readAll()
{
    return {ThreadPriorities::screenCaptureThread(), ThreadPriorities::screenRLEThread(),
            ThreadPriorities::screenZlibThread(),    ThreadPriorities::systemAudioWrite(),
            ThreadPriorities::qtAudioCallback(),     ThreadPriorities::qtCameraCallback()};
}

TEST(ThreadPriorities, DefaultsWithoutSettingsFile)
{
    ScopedSettings none(nullptr);
    Priorities p{};
    if (!onRoundRobinThread([&] { p = readAll(); }))
        GTEST_SKIP() << "the round-robin policy is refused to this user";
    int highest = sched_get_priority_max(SCHED_RR);
    EXPECT_EQ(p.screenCapture, 15);
    EXPECT_EQ(p.screenRLE, 15);
    EXPECT_EQ(p.screenZlib, 15);
    EXPECT_EQ(p.systemAudio, highest);
    EXPECT_EQ(p.qtAudio, highest - 1);
    EXPECT_EQ(p.qtCamera, 31);
}

TEST(ThreadPriorities, PolicyDependentDefaultsFollowTheCallingThread)
{
    ScopedSettings none(nullptr);
    // The test's own thread runs under the normal time-sharing policy.
    int highest = sched_get_priority_max(SCHED_OTHER);
    ASSERT_EQ(Thread::getCurrentPthreadPolicy(), SCHED_OTHER);
    EXPECT_EQ(ThreadPriorities::systemAudioWrite(), highest);
    EXPECT_EQ(ThreadPriorities::qtAudioCallback(), highest - 1);
}

TEST(ThreadPriorities, SettingsFileOverridesEveryKey)
{
    ScopedSettings file("{'screenCapturePriority': 40, 'systemAudioWrite': 50, 'qtAudioCallback': 12,"
                        " 'qtCameraCallback': 20.9}");
    Priorities p = readAll();
    EXPECT_EQ(p.screenCapture, 40);
    EXPECT_EQ(p.screenRLE, 40);
    EXPECT_EQ(p.screenZlib, 40);
    EXPECT_EQ(p.systemAudio, 50);
    EXPECT_EQ(p.qtAudio, 12);
    EXPECT_EQ(p.qtCamera, 20);
}

TEST(ThreadPriorities, AbsentKeyKeepsItsDefaultBesideOthers)
{
    ScopedSettings file("{'screenCapturePriority': 40}");
    Priorities p{};
    if (!onRoundRobinThread([&] { p = readAll(); }))
        GTEST_SKIP() << "the round-robin policy is refused to this user";
    EXPECT_EQ(p.screenCapture, 40);
    EXPECT_EQ(p.qtAudio, sched_get_priority_max(SCHED_RR) - 1);
    EXPECT_EQ(p.qtCamera, 31);
}

} // namespace
