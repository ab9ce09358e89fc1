#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "core/images/CaptureBuffer.h"
#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/quicktime/KARVSampleCreator.h"
#include "output/quicktime/MERLSampleCreator.h"

using namespace ZELCapture;

namespace {

constexpr uint32_t kBGRA = 0x42475241;

// A capture slot of 64 x 48 with an optional cursor, and a compressed frame around it.
struct Frame {
    explicit Frame(bool withCursor, int dataBytes = 100, bool key = false)
    {
        tagZELImageFormat format{64, 48, kBGRA, 4};
        slot = new CaptureBuffer(&format, CaptureBuffer::kWithFrame | (withCursor ? CaptureBuffer::kWithCursor : 0));
        slot->retain();
        slot->m_rate = 15.0f;
        slot->m_periods = 1;
        auto* data = static_cast<unsigned char*>(std::malloc(size_t(std::max(dataBytes, 1))));
        for (int i = 0; i < dataBytes; ++i)
            data[i] = static_cast<unsigned char>(i * 7);
        compressed = std::make_unique<CompressedCaptureBuffer>(slot, uint32_t(dataBytes), uint32_t(dataBytes), data, key);
    }
    ~Frame()
    {
        compressed->m_buffer = nullptr; // the slot is released here, not deleted with the frame
        slot->release();
    }
    void rects(std::vector<CGRect> list) { slot->m_frame->setDirtyRects(boost::make_shared<std::vector<CGRect>>(list)); }
    // A visible 3 x 2 cursor image the system has not drawn, at (20, 30) with hot spot (1, 1).
    void cursorImage(uint32_t id, bool visible = true, bool needsDrawing = true)
    {
        CursorBuffer* c = slot->m_cursor;
        c->destroy();
        c->create(3, 2, kBGRA, 4, nullptr);
        for (int i = 0; i < 24; ++i)
            c->m_data[i] = static_cast<unsigned char>(0xC0 + i);
        c->m_position = CGPoint{20.0f, 30.0f};
        c->m_hotSpot = CGPoint{1.0f, 1.0f};
        c->m_cursorId = id;
        c->m_visible = visible;
        c->m_needsDrawing = needsDrawing;
    }
    CaptureBuffer* slot;
    std::unique_ptr<CompressedCaptureBuffer> compressed;
};

// Reads a KARV sample back field by field, checking it ends exactly.
struct ParsedSample {
    uint32_t fps = 0, frameCount = 0, rectCount = 0;
    int key = -1, version = -1;
    std::vector<std::array<int32_t, 4>> rects;
    std::vector<unsigned char> data;
    std::array<int32_t, 4> cursorRect{};
    int spriteFlag = -1;
    uint32_t spriteFormat = 0, spriteBytes = 0;
    std::vector<unsigned char> sprite;
};

uint32_t u32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

ParsedSample parse(SampleCreator const& creator, size_t dataBytes)
{
    ParsedSample s;
    const unsigned char* p = creator.sampleBuffer();
    const unsigned char* end = p + creator.sampleBufferSize();
    EXPECT_EQ(0, std::memcmp(p, "SMPL\0", 5));
    p += 5;
    s.fps = u32(p);
    s.frameCount = u32(p + 4);
    s.key = p[8];
    s.version = p[9];
    s.rectCount = u32(p + 10);
    p += 14;
    for (uint32_t i = 0; i < s.rectCount; ++i, p += 16)
        s.rects.push_back({int32_t(u32(p)), int32_t(u32(p + 4)), int32_t(u32(p + 8)), int32_t(u32(p + 12))});
    s.data.assign(p, p + dataBytes);
    p += dataBytes;
    EXPECT_EQ(0, std::memcmp(p, "SPDT\0", 5));
    p += 5;
    s.cursorRect = {int32_t(u32(p)), int32_t(u32(p + 4)), int32_t(u32(p + 8)), int32_t(u32(p + 12))};
    p += 16;
    s.spriteFlag = *p++;
    if (s.spriteFlag == 1) {
        s.spriteFormat = u32(p);
        EXPECT_EQ(0, p[4]);
        s.spriteBytes = u32(p + 5);
        p += 9;
        s.sprite.assign(p, p + s.spriteBytes);
        p += s.spriteBytes;
    }
    EXPECT_EQ(end, p) << "the sample ends right after its sprite block";
    return s;
}

using Rect4 = std::array<int32_t, 4>;

TEST(KARVSampleCreator, DeltaSampleWithoutSpriteIs157Bytes)
{
    KARVSampleCreator creator(tagZELImageFormat{64, 48, kBGRA, 4});
    Frame first(false);
    first.rects({});
    creator.create(first.compressed.get(), 1); // carries the first sprite
    Frame frame(false);
    frame.rects({CGRectMake(16, 8, 32, 24)});
    EXPECT_EQ(157u, creator.create(frame.compressed.get(), 1));
    EXPECT_EQ(157u, creator.sampleBufferSize());
    const unsigned char* b = creator.sampleBuffer();
    const unsigned char head[] = {'S', 'M', 'P', 'L', 0, 15, 0, 0, 0, 1, 0, 0, 0, 0, 3, 1, 0, 0, 0,
                                  16, 0, 0, 0, 8, 0, 0, 0, 32, 0, 0, 0, 24, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(b, head, sizeof head));
    EXPECT_EQ(0, std::memcmp(b + 35, frame.compressed->m_data, 100));
    const unsigned char tail[] = {'S', 'P', 'D', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(b + 135, tail, sizeof tail));
}

TEST(KARVSampleCreator, HeaderFieldsAndRectangles)
{
    struct Case {
        const char* what;
        float rate;
        unsigned frameCount;
        bool key;
        std::vector<CGRect> dirty;
        uint32_t fps;
        std::vector<Rect4> rects;
    };
    const Case cases[] = {
        {"15 fps, two periods", 15.0f, 2, false, {CGRectMake(1, 2, 3, 4)}, 15, {Rect4{1, 2, 3, 4}}},
        {"29.97 fps truncates", 29.97f, 1, false, {}, 29, {}},
        {"negative rate", -5.0f, 1, false, {}, 0, {}},
        {"fractions truncate toward zero", 10.0f, 1, false, {CGRectMake(10.9f, -0.5f, 3.7f, 1.2f)}, 10,
         {Rect4{10, 0, 3, 1}}},
        {"key frame: one full-frame rectangle", 10.0f, 3, true,
         {CGRectMake(1, 1, 2, 2), CGRectMake(5, 5, 2, 2)}, 10, {Rect4{0, 0, 64, 48}}},
    };
    for (Case const& c : cases) {
        KARVSampleCreator creator(tagZELImageFormat{64, 48, kBGRA, 4});
        Frame frame(false, 37, c.key);
        frame.slot->m_rate = c.rate;
        frame.rects(c.dirty);
        creator.create(frame.compressed.get(), c.frameCount);
        ParsedSample s = parse(creator, 37);
        EXPECT_EQ(c.fps, s.fps) << c.what;
        EXPECT_EQ(c.frameCount, s.frameCount) << c.what;
        EXPECT_EQ(c.key ? 1 : 0, s.key) << c.what;
        EXPECT_EQ(3, s.version) << c.what;
        EXPECT_EQ(c.rects.size(), s.rectCount) << c.what;
        EXPECT_EQ(c.rects, s.rects) << c.what;
        EXPECT_EQ(std::vector<unsigned char>(frame.compressed->m_data, frame.compressed->m_data + 37), s.data);
    }
    // A frame without any rectangle list counts none.
    KARVSampleCreator creator(tagZELImageFormat{64, 48, kBGRA, 4});
    Frame bare(false, 0);
    creator.create(bare.compressed.get(), 1);
    EXPECT_EQ(0u, parse(creator, 0).rectCount);
}

// When the sprite goes with a sample: the first, every change of the cursor
// image, every key frame.
TEST(KARVSampleCreator, SpriteBlocks)
{
    KARVSampleCreator creator(tagZELImageFormat{64, 48, kBGRA, 4});
    struct Step {
        const char* what;
        bool cursor;
        uint32_t id;
        bool visible, needsDrawing, key;
        int expectedFlag;
        uint32_t expectedFormat;
        uint32_t expectedBytes;
        Rect4 expectedRect;
    };
    const Step steps[] = {
        {"first sample, no cursor: the empty sprite", false, 0, true, true, false, 1, 32, 4, Rect4{0, 0, 0, 0}},
        {"still no cursor", false, 0, true, true, false, 0, 0, 0, Rect4{0, 0, 0, 0}},
        {"a cursor image appears", true, 5, true, true, false, 1, kBGRA, 24, Rect4{19, 29, 3, 2}},
        {"the same image", true, 5, true, true, false, 0, 0, 0, Rect4{19, 29, 3, 2}},
        {"the same image again", true, 5, true, true, false, 0, 0, 0, Rect4{19, 29, 3, 2}},
        {"a key frame repeats it", true, 5, true, true, true, 1, kBGRA, 24, Rect4{19, 29, 3, 2}},
        {"drawn by the system: no cursor", true, 5, true, false, false, 1, 32, 4, Rect4{0, 0, 0, 0}},
        {"hidden: no cursor, id 0 already sent", true, 6, false, true, false, 0, 0, 0, Rect4{0, 0, 0, 0}},
        {"a new image", true, 7, true, true, false, 1, kBGRA, 24, Rect4{19, 29, 3, 2}},
    };
    for (Step const& step : steps) {
        Frame frame(step.cursor, 10, step.key);
        frame.rects({});
        if (step.cursor)
            frame.cursorImage(step.id, step.visible, step.needsDrawing);
        creator.create(frame.compressed.get(), 1);
        ParsedSample s = parse(creator, 10);
        EXPECT_EQ(step.expectedFlag, s.spriteFlag) << step.what;
        EXPECT_EQ(step.expectedRect, s.cursorRect) << step.what;
        if (step.expectedFlag == 1) {
            EXPECT_EQ(step.expectedFormat, s.spriteFormat) << step.what;
            EXPECT_EQ(step.expectedBytes, s.spriteBytes) << step.what;
            if (step.expectedBytes == 24)
                EXPECT_EQ(std::vector<unsigned char>(frame.slot->m_cursor->m_data, frame.slot->m_cursor->m_data + 24),
                          s.sprite)
                    << step.what;
            else
                EXPECT_EQ(std::vector<unsigned char>(4, 0), s.sprite) << step.what;
        }
    }
}

// A sample beyond the buffer's first capacity (many rectangles, data near a
// raw frame, a large cursor) grows the buffer and comes out whole.
TEST(KARVSampleCreator, GrowsForSamplesLargerThanItsBuffer)
{
    KARVSampleCreator creator(tagZELImageFormat{64, 48, kBGRA, 4});
    const size_t initial = creator.capacity();
    EXPECT_EQ(64u * 48 * 4 + 12128, initial);
    const int dataBytes = 64 * 48 * 4 + 100;
    Frame frame(true, dataBytes);
    std::vector<CGRect> many;
    for (int i = 0; i < 900; ++i)
        many.push_back(CGRectMake(CGFloat(i % 64), CGFloat(i / 64), 1, 1));
    frame.rects(many);
    frame.cursorImage(9);
    frame.slot->m_cursor->destroy();
    frame.slot->m_cursor->create(64, 64, kBGRA, 4, nullptr);
    std::memset(frame.slot->m_cursor->m_data, 0x7A, 64 * 64 * 4);
    const size_t size = creator.create(frame.compressed.get(), 1);
    EXPECT_GT(size, initial);
    EXPECT_GE(creator.capacity(), size);
    ParsedSample s = parse(creator, size_t(dataBytes));
    EXPECT_EQ(900u, s.rectCount);
    EXPECT_EQ(std::vector<unsigned char>(frame.compressed->m_data, frame.compressed->m_data + dataBytes), s.data);
    EXPECT_EQ(std::vector<unsigned char>(64 * 64 * 4, 0x7A), s.sprite);
}

TEST(KARVSampleCreatorDeathTest, AFrameWithoutItsFrameBufferIsABrokenInvariant)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KARVSampleCreator creator(tagZELImageFormat{8, 8, kBGRA, 4});
    CompressedCaptureBuffer orphan(static_cast<CaptureBuffer*>(nullptr), 0, 0, nullptr, false);
    EXPECT_DEATH(creator.create(&orphan, 1), "pFrameBuffer");
}

TEST(MERLSampleCreator, PassesTheFramesOwnBytesThrough)
{
    MERLSampleCreator creator;
    EXPECT_EQ(nullptr, creator.sampleBuffer());
    EXPECT_EQ(0u, creator.sampleBufferSize());
    auto* data = static_cast<unsigned char*>(std::malloc(40));
    CompressedCaptureBuffer frame(static_cast<CaptureBuffer*>(nullptr), 64, 40, data, true);
    EXPECT_EQ(40u, creator.create(&frame, 7));
    EXPECT_EQ(data, creator.sampleBuffer());
    EXPECT_EQ(40u, creator.sampleBufferSize());
    CompressedCaptureBuffer empty(static_cast<CaptureBuffer*>(nullptr), 0, 0, nullptr, false);
    EXPECT_EQ(0u, creator.create(&empty, 1));
    EXPECT_EQ(0u, creator.sampleBufferSize());
}

} // namespace
