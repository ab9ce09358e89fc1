#include <gtest/gtest.h>

#include "platform/coregraphics/CGScreenRefresh.h"
#include "platform/x11/X11Connection.h"
#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Collects what the callbacks report, from the event thread.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CGRect> rects;
    int calls = 0;

    static void callback(uint32_t count, const CGRect* rects, void* userInfo)
    {
        auto* self = static_cast<Reports*>(userInfo);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->rects.insert(self->rects.end(), rects, rects + count);
            ++self->calls;
        }
        self->changed.notify_all();
    }

    // Waits (bounded) until the reported rectangles together cover `area`.
    bool waitForCover(CGRect area)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return covers(area); });
    }

    bool covers(CGRect area)
    {
        for (float y = area.origin.y; y < area.origin.y + area.size.height; y += 1)
            for (float x = area.origin.x; x < area.origin.x + area.size.width; x += 1) {
                bool inside = false;
                for (auto const& r : rects)
                    inside = inside || CGRectContainsPoint(r, CGPointMake(x + 0.5f, y + 0.5f));
                if (!inside)
                    return false;
            }
        return true;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        rects.clear();
        calls = 0;
    }
};

class ScreenRefresh : public ::testing::Test {
protected:
    void SetUp() override { ZEL_USE_PRIVATE_DISPLAY(); }
    zeltest::DrawingClient m_client;
};

TEST_F(ScreenRefresh, TheFirstReportCoversTheWholeScreen)
{
    // The first registration on a connection creates the damage object: start
    // from a new connection, whatever earlier tests of the process registered.
    platform::x11::closeConnectionForTesting();
    Reports reports;
    ASSERT_EQ(CGRegisterScreenRefreshCallback(&Reports::callback, &reports), kCGErrorSuccess);
    EXPECT_TRUE(reports.waitForCover(CGRectMake(0, 0, 1920, 1080)));
    CGUnregisterScreenRefreshCallback(&Reports::callback, &reports);
}

TEST_F(ScreenRefresh, ReportsCoverWhatIsDrawnAndNothingAfterUnregistering)
{
    Reports reports;
    ASSERT_EQ(CGRegisterScreenRefreshCallback(&Reports::callback, &reports), kCGErrorSuccess);
    ASSERT_EQ(CGRegisterScreenRefreshCallback(&Reports::callback, &reports), kCGErrorSuccess) << "a second time";
    struct Case {
        const char* name;
        zeltest::ColouredRect rect;
    } cases[] = {
        {"small", {300, 200, 40, 30, 0xff0000}},
        {"at the corner", {1900, 1060, 20, 20, 0x00ff00}},
        {"wide", {0, 500, 1920, 3, 0x0000ff}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        m_client.showRectangles({c.rect});
        EXPECT_TRUE(reports.waitForCover(CGRectMake(c.rect.x, c.rect.y, c.rect.width, c.rect.height)));
    }
    CGUnregisterScreenRefreshCallback(&Reports::callback, &reports);
    reports.clear();
    m_client.showRectangles({{10, 10, 50, 50, 0xffffff}});
    std::this_thread::sleep_for(200ms);
    std::lock_guard<std::mutex> lock(reports.mutex);
    EXPECT_EQ(reports.calls, 0) << "an unregistered callback was called";
}

struct SlowCallback {
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    static void callback(uint32_t, const CGRect*, void* userInfo)
    {
        auto* self = static_cast<SlowCallback*>(userInfo);
        if (self->inside.exchange(true))
            return;
        std::this_thread::sleep_for(200ms);
        self->finished = true;
    }
};

TEST_F(ScreenRefresh, UnregisteringWaitsForTheCallInFlight)
{
    SlowCallback slow;
    ASSERT_EQ(CGRegisterScreenRefreshCallback(&SlowCallback::callback, &slow), kCGErrorSuccess);
    m_client.showRectangles({{300, 200, 40, 30, 0xff0000}});
    for (int i = 0; i < 1000 && !slow.inside; ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(slow.inside);
    CGUnregisterScreenRefreshCallback(&SlowCallback::callback, &slow);
    EXPECT_TRUE(slow.finished) << "unregistering returned while the callback ran";
}

TEST_F(ScreenRefresh, ANullCallbackIsRefused)
{
    EXPECT_EQ(CGRegisterScreenRefreshCallback(nullptr, nullptr), kCGErrorIllegalArgument);
}

// Registrations come and go while the screen keeps changing: nothing crashes,
// and every registration sees the drawing made while it was registered.
TEST_F(ScreenRefresh, RegistrationsComingAndGoingWhileDrawing)
{
    std::atomic<bool> stop{false};
    std::thread painter([&] {
        zeltest::DrawingClient client;
        uint32_t colour = 0;
        while (!stop) {
            client.showRectangles({{int(colour % 1800), int(colour % 1000), 50, 40, colour}});
            if (++colour % 50 == 0)
                client.clear();
        }
    });
    for (int round = 0; round < 50; ++round) {
        Reports reports;
        ASSERT_EQ(CGRegisterScreenRefreshCallback(&Reports::callback, &reports), kCGErrorSuccess);
        {
            std::unique_lock<std::mutex> lock(reports.mutex);
            EXPECT_TRUE(reports.changed.wait_for(lock, 10s, [&] { return reports.calls > 0; })) << round;
        }
        CGUnregisterScreenRefreshCallback(&Reports::callback, &reports);
    }
    stop = true;
    painter.join();
}

} // namespace
