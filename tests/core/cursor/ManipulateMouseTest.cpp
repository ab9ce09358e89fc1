#include <gtest/gtest.h>

#include "core/position/CapturePosition.h"
#include "core/images/CursorBuffer.h"
#include "core/screen/FullFrameCapture.h"
#include "core/screen/FullFrameCaptureCGWindow.h"
#include "core/foundation/OSVersion.h"
#include "core/screen/openglscreencapture.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <memory>

namespace {

using namespace ZELCapture;

// A 2 x 3 cursor whose rows are told apart by their first byte.
CursorBuffer* makeCursor(bool changed)
{
    auto* cursor = new CursorBuffer(2, 3, k32BGRAPixelFormat, 4);
    cursor->retain();
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 8; ++i)
            cursor->m_data[row * 8 + i] = uint8_t(row * 10 + i);
    cursor->m_changed = changed;
    cursor->m_position = CGPointMake(150, 100);
    cursor->m_hotSpot = CGPointMake(1, 1);
    return cursor;
}

int firstRowMarker(CursorBuffer const* cursor)
{
    return cursor->m_data[0];
}

struct MouseCase {
    const char* name;
    bool opengl;
    bool windowList; // FullFrameCaptureCGWindow
    bool changed;
    float expectedX, expectedY;
    int expectedFirstRow; // 0 unflipped image, 20 flipped
    float expectedHotSpotY;
};

class ManipulateMouse : public ::testing::TestWithParam<MouseCase> {
protected:
    void SetUp() override { ZEL_USE_PRIVATE_DISPLAY(); }
    void TearDown() override
    {
        setSystemRootFolder("");
        resetScreenCaptureMethodForTesting();
    }
    zeltest::TempDir m_root;
};

// Area (100, 50) 320 x 220, cursor at (150, 100): frame position (50, 50) counted
// from the top; from the bottom 220 - 50 = 170.
TEST_P(ManipulateMouse, PutsTheCursorInFrameCoordinatesForTheRowOrder)
{
    MouseCase const& c = GetParam();
    if (c.opengl) {
        std::string folder = m_root.path() + "/System/Library/CoreServices";
        std::filesystem::create_directories(folder);
        zeltest::writeFile(folder + "/SystemVersion.plist",
                           "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProductVersion</key>"
                           "<string>10.5.8</string></dict></plist>");
    }
    setSystemRootFolder(m_root.path());
    resetScreenCaptureMethodForTesting();
    tagZELImageFormat format{320, 220, k32BGRAPixelFormat, 4};
    auto* origin = new CapturePosition(100, 50);
    origin->retain();
    ScreenCapture* capture = c.windowList ? static_cast<ScreenCapture*>(new FullFrameCaptureCGWindow(&format, origin))
                                          : new FullFrameCapture(&format, origin);
    capture->retain();
    EXPECT_EQ(capture->isFlipped(), c.opengl);
    CursorBuffer* cursor = makeCursor(c.changed);
    capture->manipulateMouse(cursor);
    EXPECT_EQ(cursor->m_position.x, c.expectedX);
    EXPECT_EQ(cursor->m_position.y, c.expectedY);
    EXPECT_EQ(firstRowMarker(cursor), c.expectedFirstRow);
    EXPECT_EQ(cursor->m_hotSpot.x, 1.0f);
    EXPECT_EQ(cursor->m_hotSpot.y, c.expectedHotSpotY);
    cursor->release();
    capture->release();
    origin->release();
}

INSTANTIATE_TEST_SUITE_P(
    RowOrders, ManipulateMouse,
    ::testing::Values(MouseCase{"top first, changed", false, false, true, 50, 170, 0, 1},
                      MouseCase{"top first, unchanged", false, false, false, 50, 170, 0, 1},
                      MouseCase{"bottom first, changed", true, false, true, 50, 50, 20, 2},
                      MouseCase{"bottom first, unchanged", true, false, false, 50, 50, 0, 1},
                      MouseCase{"window list, changed", false, true, true, 50, 50, 20, 2},
                      MouseCase{"window list, unchanged", false, true, false, 50, 50, 0, 1}),
    [](auto const& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
