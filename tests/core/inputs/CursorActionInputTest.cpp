#include <gtest/gtest.h>

#include "core/sidefiles/BinaryWriter.h"
#include "core/inputs/CursorActionInput.h"
#include "platform/carbon/CarbonEventMonitors.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace ZELCapture;
using namespace std::chrono_literals;

class HostCursorActions : public CursorActionInput {
public:
    int state() const override { return 1; }
    std::string name() const override { return "HostCursorActions"; }
};

std::vector<int> codesIn(std::string const& path)
{
    auto result = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/sidefile.py", "int", path});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<int> codes;
    std::istringstream lines(result.output);
    std::string word;
    double time;
    int code;
    while (lines >> word) {
        if (word == "record" && lines >> time >> code)
            codes.push_back(code);
    }
    return codes;
}

// The handlers run on the event thread: wait (bounded) until `records` are in the file.
bool fileHolds(std::string const& path, size_t records)
{
    for (int i = 0; i < 500; ++i) {
        struct stat s {};
        if (stat(path.c_str(), &s) == 0 && size_t(s.st_size) >= 20 + records * 12)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A handler installed after the input's: once it has seen an event, the
// input's handlers have had it too (handlers run in installation order).
std::atomic<int> s_seen{0};
OSStatus probe(EventHandlerCallRef, EventRef, void*)
{
    ++s_seen;
    return 0;
}

void clickAndWait(int button, int events = 2)
{
    int target = s_seen + events;
    zeltest::clickButton(button);
    for (int i = 0; i < 500 && s_seen < target; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(s_seen.load(), target) << "the click never arrived";
}

TEST(CursorActionInput, RecordsButtonsWhileRunningOnly)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::TempDir dir;
    std::string path = dir.file("actions.dat");
    auto* input = new HostCursorActions;
    input->retain();
    auto* writer = new BinaryWriter<CursorActionInput, int>(path);
    writer->m_flushEveryRecord = true;
    input->setCaptureHandler(writer);
    writer->startCapture();
    input->prepareCapture();
    EventTypeSpec kinds[] = {{kEventClassMouse, kEventMouseDown}, {kEventClassMouse, kEventMouseUp}};
    EventHandlerRef probeRef = nullptr;
    ASSERT_EQ(InstallEventHandler(GetEventMonitorTarget(), &probe, 2, kinds, nullptr, &probeRef), 0);
    clickAndWait(1); // prepared, not started: not recorded
    input->startCapture();
    clickAndWait(1);
    clickAndWait(3);
    clickAndWait(2);
    zeltest::clickButton(4); // a wheel step is no button
    ASSERT_TRUE(fileHolds(path, 6));
    input->pauseCapture();
    clickAndWait(1);
    input->unpauseCapture();
    clickAndWait(1);
    ASSERT_TRUE(fileHolds(path, 8));
    input->stopCapture();
    clickAndWait(3);
    EXPECT_EQ(RemoveEventHandler(probeRef), 0);
    EXPECT_NE(RemoveEventHandler(probeRef), 0) << "removed twice";
    writer->stopCapture();
    EXPECT_EQ(codesIn(path), (std::vector<int>{2, 3, 4, 5, 6, 7, 2, 3}));
    input->release();
}

} // namespace
