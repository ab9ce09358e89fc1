#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/appkit/AppKit.h"
#include "platform/coregraphics/CGCursor.h"
#include "platform/quickdraw/QDCursor.h"
#include "platform/quickdraw/QDMouse.h"
#include "platform/quickdraw/XFixesCursor.h"
#include "support/CursorKit.h"
#include "support/PrivateDisplay.h"
#include "support/XTestInput.h"

namespace {

// An arrow-like 8 x 8 cursor: black inside, white border, transparent outside.
const std::vector<const char*> kShape = {
    "10000000", "11000000", "11100000", "11110000", "11111000", "11100000", "10100000", "00000000",
};
const std::vector<const char*> kMask = {
    "11000000", "11100000", "11110000", "11111000", "11111100", "11111100", "11110000", "11100000",
};

TEST(XFixesCursorPixels, NarrowsAndUnpremultiplies)
{
    struct {
        unsigned long pixel;
        uint32_t expected;
    } const cases[] = {
        {0xFF102030ul, 0xFF102030u},                       // opaque: unchanged
        {0x00000000ul, 0x00000000u},                       // transparent
        {0x00FFFFFFul, 0x00000000u},                       // no alpha: no colour either
        {0x80402000ul, 0x80804000u},                       // half: 0x40 x 255 / 128 = 127.5, rounded to 128
        {0x01010101ul, 0x01FFFFFFu},                       // the faintest pixel keeps its full colour
        {0x40FF0000ul, 0x40FF0000u},                       // colour above alpha clamps to 255
        {0xDEADBEEFFF112233ul & ~0ul, 0xFF112233u},        // the high half of a 64-bit long is dropped
    };
    for (auto const& c : cases) {
        uint32_t out = 0;
        platform::quickdraw::unpremultiplyCursorPixels(&c.pixel, 1, &out);
        EXPECT_EQ(out, c.expected) << std::hex << c.pixel;
    }
}

class CursorOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_USE_PRIVATE_DISPLAY();
        zeltest::showRootCursor(kShape, kMask, 0x000000, 0xFFFFFF, 1, 2);
        m_reference = zeltest::referenceCursor();
        ASSERT_EQ(m_reference.width, 8u);
    }
    zeltest::ReferenceCursor m_reference;
};

TEST_F(CursorOnDisplay, AppKitCursorMatchesXFixes)
{
    auto* pool = new NSAutoreleasePool;
    NSCursor* cursor = NSCursor::currentCursor();
    EXPECT_EQ(cursor->hotSpot().x, 1.0f);
    EXPECT_EQ(cursor->hotSpot().y, 2.0f);
    EXPECT_EQ(cursor->serial(), m_reference.serial);
    NSImage* image = cursor->image();
    EXPECT_EQ(image->size().width, 8.0f);
    EXPECT_EQ(image->size().height, 8.0f);
    NSBitmapImageRep* bitmap = NSBitmapImageRep::imageRepWithData(image->TIFFRepresentation());
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->byteCount(), 8u * 8u * 4u);
    unsigned char const* rgba = bitmap->bitmapData();
    for (size_t i = 0; i < 64; ++i) {
        // Two-colour cursors are opaque or fully transparent, where straight and
        // premultiplied pixels agree: the server's own pixels are the reference.
        uint32_t expected = m_reference.argb[i];
        uint32_t got = (uint32_t(rgba[i * 4 + 3]) << 24) | (uint32_t(rgba[i * 4]) << 16) | (uint32_t(rgba[i * 4 + 1]) << 8)
            | rgba[i * 4 + 2];
        EXPECT_EQ(got, expected) << "pixel " << i;
    }
    // The mask decides: a transparent corner, a white border pixel, a black inside one.
    EXPECT_EQ(rgba[7 * 4 + 3], 0);
    EXPECT_EQ(rgba[(1 * 8 + 2) * 4 + 3], 255);
    EXPECT_EQ(rgba[(1 * 8 + 2) * 4], 255);
    EXPECT_EQ(rgba[(1 * 8 + 1) * 4], 0);
    pool->release();

    NSData garbage(std::vector<unsigned char>(30, 7));
    EXPECT_EQ(NSBitmapImageRep::imageRepWithData(&garbage), nullptr);
}

TEST_F(CursorOnDisplay, QuickDrawCursorDataMatchesXFixesAsBigEndianArgb)
{
    PixMapHandle map = nullptr;
    Point hotSpot = {0, 0};
    ASSERT_EQ(QDGetCursorData(false, &map, &hotSpot), noErr);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(hotSpot.h, 1);
    EXPECT_EQ(hotSpot.v, 2);
    PixMap const& pm = **map;
    EXPECT_EQ(uint16_t(pm.rowBytes) & 0x8000, 0x8000) << "the pixel-map flag";
    EXPECT_EQ(pm.rowBytes & 0x3FFF, 32);
    EXPECT_EQ(pm.bounds.right - pm.bounds.left, 8);
    EXPECT_EQ(pm.bounds.bottom - pm.bounds.top, 8);
    auto const* bytes = reinterpret_cast<unsigned char const*>(GetPixBaseAddr(map));
    for (size_t i = 0; i < 64; ++i) {
        // Two-colour cursors are opaque or fully transparent, where straight and
        // premultiplied pixels agree: the server's own pixels are the reference.
        uint32_t expected = m_reference.argb[i];
        uint32_t got = (uint32_t(bytes[i * 4]) << 24) | (uint32_t(bytes[i * 4 + 1]) << 16)
            | (uint32_t(bytes[i * 4 + 2]) << 8) | bytes[i * 4 + 3];
        EXPECT_EQ(got, expected) << "pixel " << i;
    }
    DisposePtr(GetPixBaseAddr(map));
    DisposePixMap(map);
}

TEST_F(CursorOnDisplay, ACursorChangeGivesANewSerialAndVisibilityFollowsTheImage)
{
    uint64_t first = platform::quickdraw::currentCursorImage().serial;
    EXPECT_EQ(first, m_reference.serial);
    platform::coregraphics::useSystemCursorState();
    EXPECT_NE(CGCursorIsVisible(), 0);
    EXPECT_EQ(CGCursorIsDrawnInFramebuffer(), 0);

    const std::vector<const char*> empty(8, "00000000");
    zeltest::showRootCursor(kShape, empty, 0, 0, 0, 0);
    platform::quickdraw::CursorImage blank = platform::quickdraw::currentCursorImage();
    EXPECT_NE(blank.serial, first);
    EXPECT_EQ(CGCursorIsVisible(), 0) << "a cursor of transparent pixels shows nothing";

    zeltest::showRootCursor(kShape, kMask, 0xFF0000, 0x00FF00, 4, 4);
    platform::quickdraw::CursorImage coloured = platform::quickdraw::currentCursorImage();
    EXPECT_NE(coloured.serial, blank.serial);
    EXPECT_EQ(coloured.hotX, 4);
    EXPECT_EQ(coloured.argb[(1 * 8 + 1)], 0xFFFF0000u) << "foreground";
    EXPECT_EQ(coloured.argb[(1 * 8 + 2)], 0xFF00FF00u) << "background";
    EXPECT_NE(CGCursorIsVisible(), 0);

    platform::coregraphics::ScriptedCursorState scripted(false);
    platform::coregraphics::ScopedCursorStateSource scope(&scripted);
    EXPECT_EQ(CGCursorIsVisible(), 0) << "a test's source still takes precedence";
}

TEST_F(CursorOnDisplay, GetMouseFollowsThePointerMovedWithXTest)
{
    struct {
        int x, y;
    } const places[] = {{0, 0}, {100, 200}, {1919, 1079}, {640, 3}, {5, 1000}};
    for (auto const& p : places) {
        zeltest::movePointer(p.x, p.y);
        Point where = {-1, -1};
        GetMouse(&where);
        EXPECT_EQ(where.h, p.x);
        EXPECT_EQ(where.v, p.y);
    }
}

TEST(QuickDrawCursorHook, ReplacesTheSystemReadUntilRemoved)
{
    int calls = 0;
    platform::quickdraw::setCursorDataHook([&calls](PixMapHandle* map, Point*) {
        ++calls;
        *map = nullptr;
        return OSErr(-1);
    });
    PixMapHandle map = nullptr;
    Point hotSpot;
    EXPECT_EQ(QDGetCursorData(false, &map, &hotSpot), -1);
    EXPECT_EQ(calls, 1);
    platform::quickdraw::setCursorDataHook(nullptr);
    EXPECT_EQ(platform::quickdraw::readSystemCursorData(nullptr, &hotSpot), paramErr);
}

TEST(AppKitPools, AutoreleasedObjectsLiveUntilTheirPoolEnds)
{
    struct Counted : NSData {
        explicit Counted(int* gone) : NSData({}), m_gone(gone) {}
        ~Counted() override { ++*m_gone; }
        int* m_gone;
    };
    int gone = 0;
    auto* outer = new NSAutoreleasePool;
    (new Counted(&gone))->autorelease();
    auto* inner = new NSAutoreleasePool;
    (new Counted(&gone))->autorelease();
    NSObject* kept = (new Counted(&gone))->autorelease()->retain();
    inner->release();
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(kept->retainCount(), 1);
    kept->release();
    EXPECT_EQ(gone, 2);
    auto* forgotten = new NSAutoreleasePool; // ends with the outer pool
    (new Counted(&gone))->autorelease();
    (void)forgotten;
    outer->release();
    EXPECT_EQ(gone, 4);
}

} // namespace
