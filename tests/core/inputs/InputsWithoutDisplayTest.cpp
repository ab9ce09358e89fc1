#include <gtest/gtest.h>

#include "ZELCapture/ZELException.h"
#include "core/inputs/CursorActionInput.h"
#include "core/inputs/CursorActionPoller.h"
#include "core/inputs/DirtyRectInput.h"
#include "platform/x11/X11Connection.h"
#include "support/TestSupport.h"

#include <unistd.h>

#include <string>

namespace {

using namespace ZELCapture;

class Actions : public CursorActionInput {
public:
    int state() const override { return 3; }
    std::string name() const override { return "Actions"; }
};

// Without a display the inputs fail with a set-up error the host can catch,
// instead of ending the host process.
TEST(InputsWithoutDisplay, FailWithASetupError)
{
    platform::x11::closeConnectionForTesting(); // earlier tests of the process may have opened it
    zeltest::ScopedEnv noDisplay("DISPLAY", ":" + std::to_string(60000 + getpid() % 5000));
    auto* dirty = new DirtyRectInput;
    dirty->retain();
    dirty->prepareCapture();
    EXPECT_THROW(dirty->startCapture(), SetupException);
    dirty->stopCapture();
    dirty->release();
    auto* actions = new Actions;
    actions->retain();
    EXPECT_THROW(actions->prepareCapture(), SetupException);
    actions->stopCapture();
    actions->release();
    EXPECT_THROW(delete new CursorActionPoller, SetupException);
}

} // namespace
