// The cursor-data handlers, read back through the stream they write.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstring>

#include "ZELCapture/VideoEventIssuer.h"
#include "core/images/CursorBuffer.h"
#include "output/cursordata/QTCompressedVideoZELCursorHandler.h"
#include "output/cursordata/ZELCursorDataHandler.h"
#include "platform/cursordata/CursorDataReader.h"
#include "support/TestSupport.h"

#include "../compressed/CompressedTestKit.h"

using namespace ZELCapture;
using ZELCursorData::CursorStream;
using ZELCursorData::ReadResult;

namespace {

CursorStream readStream(std::string const& path, ReadResult expected = ReadResult::ok)
{
    std::string bytes = zeltest::readFile(path);
    CursorStream stream;
    EXPECT_EQ(expected,
              ZELCursorData::readCursorStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &stream));
    return stream;
}

size_t eventsOnDisk(std::string const& path)
{
    CursorStream s = readStream(path);
    return s.recordings.empty() ? 0 : s.recordings.back().events.size();
}

// A 4 x h cursor whose rows tell their number, hot spot (1, hotY).
void paintCursor(CursorBuffer& cursor, unsigned height, float hotY, uint32_t id = 3)
{
    cursor.destroy();
    cursor.create(4, height, 0x42475241, 4, nullptr);
    for (unsigned y = 0; y < height; ++y)
        std::memset(cursor.m_data + size_t(y) * 16, int(y + 1), 16);
    cursor.m_hotSpot = CGPoint{1, hotY};
    cursor.m_cursorId = id;
    cursor.m_visible = true;
    cursor.m_needsDrawing = true;
}

uint8_t firstRowTag(ZELCursorData::CursorEvent const& e) { return e.pixels.empty() ? 0 : e.pixels[0]; }

TEST(ZELCursorDataHandler, FlushesAfterTheFirstEventAndEveryFifteenthAfterIt)
{
    zeltest::TempDir dir;
    std::string path = dir.file("cursorImageData.dat");
    ZELCursorDataHandler handler(path);
    CursorBuffer cursor;
    handler.start();
    std::vector<size_t> seen;
    for (int i = 1; i <= 31; ++i) {
        paintCursor(cursor, 8, 2);
        handler.cursorEvent(&cursor, false, 1, 10);
        seen.push_back(eventsOnDisk(path));
    }
    for (int i = 1; i <= 31; ++i) {
        SCOPED_TRACE(i);
        const size_t flushedAt = i >= 31 ? 31 : i >= 16 ? 16 : 1;
        EXPECT_EQ(flushedAt, seen[size_t(i - 1)]);
    }
    handler.stop();
    CursorStream s = readStream(path);
    ASSERT_EQ(1u, s.recordings.size());
    EXPECT_TRUE(s.recordings[0].stopped);
    EXPECT_EQ(31u, s.recordings[0].events.size());
}

TEST(ZELCursorDataHandler, StampsCountFramePeriodsAndRestartWithEachRecording)
{
    zeltest::TempDir dir;
    std::string path = dir.file("cursorImageData.dat");
    ZELCursorDataHandler handler(path);
    CursorBuffer cursor;
    CursorBuffer empty; // no pixels: no event, yet counted
    const std::vector<std::pair<CursorBuffer*, int>> frames = {
        {&cursor, 1}, {&cursor, 1}, {&cursor, 1}, {&cursor, 3}, {&empty, 2}, {&cursor, 1}};
    for (int recording = 0; recording < 2; ++recording) {
        handler.start();
        for (auto const& [c, periods] : frames) {
            if (c == &cursor)
                paintCursor(cursor, 8, 2);
            handler.cursorEvent(c, false, periods, 10);
        }
        handler.stop();
    }
    CursorStream s = readStream(path);
    ASSERT_EQ(2u, s.recordings.size());
    for (auto const& r : s.recordings) {
        std::vector<int64_t> stamps;
        for (auto const& e : r.events) {
            stamps.push_back(e.time);
            EXPECT_EQ(10u, e.timeScale);
        }
        EXPECT_EQ((std::vector<int64_t>{0, 1, 2, 3, 8}), stamps) << "the fourth at 0.3 s; 3 periods move on by 3";
    }
}

TEST(ZELCursorDataHandler, WritesTheCursorInTheFramesOrientationAndItsVisibility)
{
    struct Case {
        bool flipped;
        bool visible;
        bool needsDrawing;
        float hotY;
        uint8_t firstRow;
        unsigned visibility;
    } cases[] = {
        {false, true, true, 27, 1, 255},  // rows as they are, hot spot counted from the bottom
        {true, true, true, 5, 32, 255},   // rows reversed, hot spot as it was
        {false, true, false, 27, 1, 0},   // the system draws it into the frames itself
        {false, false, true, 27, 1, 0},   // hidden
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.flipped ? "flipped" : "upright") + (c.visible ? " visible" : " hidden") +
                     (c.needsDrawing ? " needs drawing" : " drawn"));
        zeltest::TempDir dir;
        std::string path = dir.file("cursorImageData.dat");
        CursorBuffer cursor;
        {
            ZELCursorDataHandler handler(path);
            handler.start();
            paintCursor(cursor, 32, 5, 9);
            cursor.m_visible = c.visible;
            cursor.m_needsDrawing = c.needsDrawing;
            handler.cursorEvent(&cursor, c.flipped, 1, 30);
            handler.stop();
        }
        EXPECT_EQ(c.hotY, cursor.m_hotSpot.y) << "changed in the frame's own cursor";
        CursorStream s = readStream(path);
        ASSERT_EQ(1u, s.recordings.at(0).events.size());
        auto const& e = s.recordings[0].events[0];
        EXPECT_EQ(c.hotY, e.hotSpotY);
        EXPECT_EQ(1.0f, e.hotSpotX);
        EXPECT_EQ(c.firstRow, firstRowTag(e));
        EXPECT_EQ(uint8_t(33 - c.firstRow), e.pixels.back());
        EXPECT_EQ(c.visibility, e.visibility);
        EXPECT_EQ(9, e.cursorId);
        EXPECT_EQ(4u, e.width);
        EXPECT_EQ(32u, e.height);
        EXPECT_EQ(16u, e.rowBytes);
        EXPECT_EQ(0x42475241u, e.pixelFormat);
    }
}

class Issuer : public VideoEventIssuer {
public:
    explicit Issuer(bool flipped) : m_flipped(flipped) {}
    bool isFlipped() override { return m_flipped; }
    tagZELRect getRect() override { return ZELRectCreate(0, 0, 64, 48); }
    unsigned int getFrameRate() override { return 10; }
    uint32_t getPixelFormat() override { return 0x42475241; }
    unsigned int getBytesPerPixel() override { return 4; }

private:
    bool m_flipped;
};

// An encoded frame (from the compressed-video kit) whose slot may carry a cursor.
std::unique_ptr<CompressedCaptureBuffer> frameWithCursor(uint32_t number, int periods, bool cursor, float hotY = 5)
{
    auto f = compressedtest::frame(number, periods, 10.0f);
    if (cursor) {
        f->m_buffer->m_cursor = new CursorBuffer();
        f->m_buffer->m_cursor->retain();
        paintCursor(*f->m_buffer->m_cursor, 32, hotY, number);
    }
    return f;
}

TEST(QTCompressedVideoZELCursorHandler, EachFrameGoesToTheVideoThenItsCursorToTheStream)
{
    zeltest::TempDir dir;
    std::string path = dir.file("cursorImageData.dat");
    auto writer = boost::make_shared<compressedtest::RecordingWriter>();
    Issuer flipped(true);
    {
        QTCompressedVideoZELCursorHandler handler(writer, boost::make_shared<compressedtest::PassThroughSampleCreator>(),
                                                  path);
        handler.startCapture();
        auto deliver = [&](uint32_t n, int periods, bool cursor) {
            auto f = frameWithCursor(n, periods, cursor);
            handler.videoEvent(&flipped, f.get());
        };
        deliver(1, 1, true);
        deliver(2, 2, false); // no cursor buffer: no event, the clock does not move
        deliver(3, 1, true);
        // While the pause is negotiated the video is held, the cursor is not;
        // the frames the pause drops still count in the clock.
        EXPECT_DOUBLE_EQ(0.4, handler.pausingCapture(0));
        deliver(4, 1, true);
        deliver(5, 1, true);
        EXPECT_DOUBLE_EQ(0.2, handler.pauseBufferLength());
        handler.pauseCapture(0.45);
        handler.unpauseCapture();
        deliver(6, 1, true);
        EXPECT_EQ(6, handler.getNumScreenFramesWritten());
        EXPECT_DOUBLE_EQ(0.6, handler.maxSecondsRecorded());
        EXPECT_DOUBLE_EQ(0.6, handler.minSecondsRecorded());
        handler.stoppingCapture();
        handler.stopCapture();
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 6}), writer->numbers());
    EXPECT_EQ((std::vector<std::string>{"start", "pause", "unpause", "stop"}), writer->calls);
    CursorStream s = readStream(path);
    ASSERT_EQ(1u, s.recordings.size());
    EXPECT_TRUE(s.recordings[0].stopped);
    std::vector<int64_t> stamps, ids;
    for (auto const& e : s.recordings[0].events) {
        stamps.push_back(e.time);
        ids.push_back(e.cursorId);
        EXPECT_EQ(10u, e.timeScale);
        EXPECT_EQ(5.0f, e.hotSpotY) << "from a flipped frame";
        EXPECT_EQ(32, firstRowTag(e)) << "rows reversed";
    }
    EXPECT_EQ((std::vector<int64_t>{1, 3, 4, 5, 6}), ids);
    EXPECT_EQ((std::vector<int64_t>{0, 1, 2, 3, 4}), stamps);

    auto py = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/cursordata.py", path});
    ASSERT_EQ(0, py.exitCode) << py.output;
    EXPECT_NE(std::string::npos, py.output.find("event 4 10 6 255 1.0 5.0 4 32 16 0x42475241")) << py.output;
}

TEST(QTCompressedVideoZELCursorHandler, AStreamThatCannotBeCreatedFailsTheSetUp)
{
    zeltest::TempDir dir;
    EXPECT_THROW(QTCompressedVideoZELCursorHandler(boost::make_shared<compressedtest::RecordingWriter>(),
                                                   boost::make_shared<compressedtest::PassThroughSampleCreator>(),
                                                   dir.file("no/such/folder/cursorImageData.dat")),
                 SetupException);
}

} // namespace
