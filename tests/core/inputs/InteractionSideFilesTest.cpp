#include <gtest/gtest.h>

#include "ZELCapture/PollingInput.h"
#include "core/sidefiles/BinaryWriter.h"
#include "core/cursor/CarbonMouseLocation.h"
#include "core/inputs/CursorActionPoller.h"
#include "core/inputs/CursorLocationPoller.h"
#include "core/inputs/DirtyRectInput.h"
#include "core/inputs/FrontMostWindowPoller.h"
#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <X11/keysym.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace ZELCapture;
using namespace std::chrono_literals;

// Records of one side file as the project's independent Python reader decodes them.
std::vector<std::vector<double>> readSideFile(std::string const& kind, std::string const& path)
{
    auto result = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/sidefile.py", kind, path});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::vector<double>> records;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word != "record")
            continue;
        std::vector<double> fields;
        double v;
        while (words >> v)
            fields.push_back(v);
        records.push_back(fields); // time first
    }
    return records;
}

CGRect xwininfoBounds(unsigned long window)
{
    auto result = zeltest::run({"xwininfo", "-id", std::to_string(window)});
    auto field = [&](const char* name) {
        std::smatch m;
        std::regex pattern(std::string(name) + ":\\s+(-?\\d+)");
        return std::regex_search(result.output, m, pattern) ? std::stof(m[1]) : -1.0f;
    };
    return CGRectMake(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

template <class T>
T* held(T* object)
{
    object->retain();
    return object;
}

TEST(InteractionSideFiles, RecordWhatTheUserDidOnTheScreen)
{
    zeltest::PrivateDisplayOptions options;
    options.windowManager = true;
    ZEL_USE_PRIVATE_DISPLAY(options);
    zeltest::TempDir dir;
    zeltest::movePointer(50, 60);

    auto* input = held(new PollingInput(30));
    auto* location = new CursorLocationPoller(new CarbonMouseLocation);
    auto* locationFile = new BinaryWriter<CursorLocationPoller, CGPoint>(dir.file("cursorlocation.dat"));
    location->setCaptureHandler(locationFile);
    auto* front = new FrontMostWindowPoller;
    auto* frontFile = new BinaryWriter<FrontMostWindowPoller, CGRect>(dir.file("frontmost.dat"));
    front->setCaptureHandler(frontFile);
    auto* action = new CursorActionPoller;
    auto* actionFile = new BinaryWriter<CursorActionPoller, int>(dir.file("cursoraction.dat"));
    actionFile->m_flushEveryRecord = true;
    action->setCaptureHandler(actionFile);
    input->addPoller(location);
    input->addPoller(front);
    input->addPoller(action);
    auto* dirty = held(new DirtyRectInput);
    auto* dirtyFile = new BinaryWriter<DirtyRectInput, DirtyRectArray>(dir.file("dirtyrect.dat"));
    dirty->setCaptureHandler(dirtyFile);

    std::set<CaptureHandler*> handlers;
    input->getCaptureHandlers(&handlers);
    dirty->getCaptureHandlers(&handlers);
    ASSERT_EQ(handlers.size(), 4u);
    for (auto* h : handlers)
        h->startCapture();
    input->prepareCapture();
    dirty->prepareCapture();
    input->startCapture();
    dirty->startCapture();

    // Each step is held for several poll periods, so each lands in polls of its own.
    auto hold = [] { std::this_thread::sleep_for(250ms); };
    int const positions[][2] = {{50, 60}, {400, 300}, {1200, 700}};
    for (auto const& p : positions) {
        zeltest::movePointer(p[0], p[1]);
        hold();
    }
    zeltest::pressButton(1);
    hold();
    zeltest::releaseButton(1);
    hold();
    zeltest::pressKey(XK_Control_L);
    zeltest::pressButton(1);
    hold();
    zeltest::releaseButton(1);
    hold();
    zeltest::releaseKey(XK_Control_L);
    zeltest::pressButton(3);
    hold();
    zeltest::releaseButton(3);
    hold();
    zeltest::DrawingClient client;
    unsigned long window = client.showManagedWindow(300, 200, 400, 300, 0x224466);
    std::this_thread::sleep_for(700ms);

    input->stopCapture();
    dirty->stopCapture();
    for (auto* h : handlers)
        h->stopCapture();

    auto points = readSideFile("point", dir.file("cursorlocation.dat"));
    ASSERT_GT(points.size(), 40u) << "about 30 records a second";
    for (auto const& p : positions) {
        bool seen = false;
        for (auto const& r : points)
            seen = seen || (r.size() == 3 && r[1] == p[0] && r[2] == p[1]);
        EXPECT_TRUE(seen) << "no record at " << p[0] << "," << p[1];
    }
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_GT(points[i][0], points[i - 1][0]) << "times go forward";

    auto actions = readSideFile("int", dir.file("cursoraction.dat"));
    std::vector<int> codes;
    for (auto const& r : actions)
        codes.push_back(int(r.at(1)));
    EXPECT_EQ(codes, (std::vector<int>{256, 1, 2, 33, 34, 4, 8}));

    auto frontmost = readSideFile("rect", dir.file("frontmost.dat"));
    ASSERT_FALSE(frontmost.empty());
    CGRect expected = xwininfoBounds(window);
    auto const& last = frontmost.back();
    EXPECT_EQ(CGRectMake(float(last[1]), float(last[2]), float(last[3]), float(last[4])).origin.x, expected.origin.x);
    EXPECT_TRUE(CGRectEqualToRect(CGRectMake(float(last[1]), float(last[2]), float(last[3]), float(last[4])), expected))
        << last[1] << "," << last[2] << " " << last[3] << "x" << last[4];

    // Every pixel of the mapped window lies in some reported rectangle.
    auto refreshes = readSideFile("dirtyrects", dir.file("dirtyrect.dat"));
    ASSERT_FALSE(refreshes.empty());
    std::vector<CGRect> reported;
    for (auto const& r : refreshes)
        for (size_t k = 0; 2 + 4 * k + 3 < r.size(); ++k)
            reported.push_back(CGRectMake(float(r[2 + 4 * k]), float(r[3 + 4 * k]), float(r[4 + 4 * k]),
                                          float(r[5 + 4 * k])));
    for (float y = expected.origin.y; y < expected.origin.y + expected.size.height; y += 7)
        for (float x = expected.origin.x; x < expected.origin.x + expected.size.width; x += 7) {
            bool inside = false;
            for (auto const& r : reported)
                inside = inside || CGRectContainsPoint(r, CGPointMake(x, y));
            ASSERT_TRUE(inside) << "the window's pixel " << x << "," << y << " was never reported";
        }

    dirty->release();
    input->release();
}

TEST(CursorActionCodes, ModifierPriority)
{
    struct Case {
        CGEventFlags flags;
        int value;
    } cases[] = {
        {0, 0},
        {kCGEventFlagMaskControl, 32},
        {kCGEventFlagMaskCommand | kCGEventFlagMaskShift, 128},
        {kCGEventFlagMaskShift, 16},
        {kCGEventFlagMaskAlternate, 64},
        {kCGEventFlagMaskControl | kCGEventFlagMaskCommand | kCGEventFlagMaskShift | kCGEventFlagMaskAlternate, 32},
        {kCGEventFlagMaskAlphaShift, 0},
    };
    for (auto const& c : cases)
        EXPECT_EQ(CursorActionPoller::modifierValue(c.flags), c.value) << std::hex << c.flags;
}

} // namespace
