// The zel2 encoding actor on its own: scripted frames of a changing screen
// with a cursor that moves, hides and shows, sent one at a time; every coded
// frame is decoded with the codec's decoder onto a running picture that must
// be the picture the stream promises (the previous capture with its cursor,
// a key frame the current one).
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ZELCapture/ZELException.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/zel2/PembleActor.h"
#include "output/zel2/Zel2PipelineCodes.h"

#include "Zel2TestKit.h"

using namespace ZELCapture;
using namespace zel2test;

namespace {

constexpr int kW = 70, kH = 45; // partial blocks at the right and bottom edges

struct CursorState {
    bool present = false;
    float left = 0, top = 0; // the image's first pixel, in memory rows
    bool visible = true;
    bool needsDrawing = true;
};

struct Step {
    std::vector<Area> changes; // new content in these areas (and only there in the frame)
    CursorState cursor;
    bool noRectList = false; // the grabber reports no rectangles: the whole area is new
};

// The cursor's pixel-format code and its bytes in memory: the cursor
// sources deliver R, G, B, A labelled 32; a 'BGRA' cursor holds B, G, R, A.
std::vector<unsigned char> inMemoryOrder(std::vector<unsigned char> rgba, uint32_t cursorFormat)
{
    if (cursorFormat == kZELPixelFormatBGRA)
        for (size_t i = 0; i < rgba.size(); i += 4)
            std::swap(rgba[i], rgba[i + 2]);
    return rgba;
}

constexpr int kCursorW = 9, kCursorH = 11;
constexpr float kHotX = 2, kHotY = 3;

// An opaque red arrow-ish cursor with a soft edge, as R, G, B, A bytes.
std::vector<unsigned char> cursorPixels()
{
    std::vector<unsigned char> rgba(size_t(kCursorW) * kCursorH * 4);
    for (int y = 0; y < kCursorH; ++y)
        for (int x = 0; x < kCursorW; ++x) {
            unsigned char* p = &rgba[(size_t(y) * kCursorW + size_t(x)) * 4];
            const bool inside = x <= y;
            p[0] = 250, p[1] = 10, p[2] = 30;
            p[3] = inside ? (x == y ? 128 : 255) : 0;
        }
    return rgba;
}

// Keeps what the actor emits.
class Sink : public ActorLib::MessageReceiver {
public:
    struct Out {
        int code;
        CompressedCaptureBuffer* buffer;
    };
    void receive(ActorLib::Message* message) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (message->code == ActorLib::kQuit)
            ++m_quits;
        else
            m_out.push_back(Out{message->code, ActorLib::safe_cast<CompressedCaptureBuffer>(message)});
        m_changed.notify_all();
    }
    std::optional<Out> next()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return !m_out.empty(); }))
            return std::nullopt;
        Out out = m_out.front();
        m_out.pop_front();
        return out;
    }
    int quits()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_quits;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Out> m_out;
    int m_quits = 0;
};

struct Harness {
    Harness(uint32_t pixelFormat, bool flipped, long keyFrameRate, bool drawCursor)
        : format{kW, kH, pixelFormat, 4}, actor(&format, keyFrameRate, flipped, int(pixelFormat), drawCursor)
    {
        actor.addListener(Zel2Pipeline::kCodedFrame, &sink, Zel2Pipeline::kCodedFrame);
        actor.addListener(Zel2Pipeline::kUncodedFrame, &sink, Zel2Pipeline::kUncodedFrame);
        actor.addListener(ActorLib::kQuit, &sink, ActorLib::kQuit);
        actor.setFailureObserver([this](std::string const& what) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(what);
        });
        actor.start();
    }
    ~Harness() { stop(); }
    void stop()
    {
        ActorLib::Message quit(nullptr, ActorLib::kQuit);
        actor.receive(&quit);
        actor.join();
    }
    Sink::Out send(CompressedCaptureBuffer* buffer)
    {
        ActorLib::TypedMessage<CompressedCaptureBuffer> message(Zel2Pipeline::kFrame,
                                                                ActorLib::unique_ptr<CompressedCaptureBuffer>(buffer));
        actor.receive(&message);
        auto out = sink.next();
        EXPECT_TRUE(out.has_value()) << "the actor sent nothing back";
        return out ? *out : Sink::Out{-1, buffer};
    }

    tagZELImageFormat format;
    PembleActor actor;
    Sink sink;
    std::mutex mutex;
    std::vector<std::string> failures;
};

// A slot as a changed-rectangle grabber fills it: the screen's pixels inside
// the changed areas, leftovers everywhere else: noise, or (`stillLeftovers`)
// what a slot holds on a screen that did not change there.
CompressedCaptureBuffer* makeFrame(tagZELImageFormat format, Picture const& screen, Step const& step,
                                   std::mt19937& rng, size_t capacity, bool stillLeftovers = false,
                                   uint32_t cursorFormat = kZELPixelFormatARGB)
{
    auto* slot = new CaptureBuffer(&format, CaptureBuffer::kWithFrame | CaptureBuffer::kWithCursor);
    FrameBuffer* frame = slot->m_frame;
    for (size_t i = 0; i < frame->byteCount(); ++i)
        frame->m_data[i] = stillLeftovers ? screen.bytes[i] : static_cast<unsigned char>(rng());
    auto rects = boost::make_shared<std::vector<CGRect>>();
    std::vector<Area> areas = step.noRectList ? std::vector<Area>{{0, 0, kW, kH}} : step.changes;
    for (Area a : areas) {
        rects->push_back(CGRectMake(CGFloat(a.x), CGFloat(a.y), CGFloat(a.width), CGFloat(a.height)));
        for (int y = a.y; y < a.y + a.height; ++y)
            std::memcpy(frame->m_data + (size_t(y) * kW + size_t(a.x)) * 4, screen.at(a.x, y), size_t(a.width) * 4);
    }
    frame->setDirtyRects(step.noRectList ? FrameBuffer::DirtyRects() : rects);
    if (step.cursor.present) {
        CursorBuffer* cursor = slot->m_cursor;
        cursor->create(kCursorW, kCursorH, cursorFormat, 4, nullptr);
        const auto pixels = inMemoryOrder(cursorPixels(), cursorFormat);
        std::memcpy(cursor->m_data, pixels.data(), pixels.size());
        cursor->m_hotSpot = CGPointMake(kHotX, kHotY);
        // Positions count from the bottom, as the grabbers hand them on.
        cursor->m_position = CGPointMake(step.cursor.left + kHotX, float(kH) - step.cursor.top - kHotY);
        cursor->m_visible = step.cursor.visible;
        cursor->m_needsDrawing = step.cursor.needsDrawing;
        cursor->m_cursorId = 1;
    }
    slot->m_periods = 1;
    slot->m_rate = 30;
    auto* data = static_cast<unsigned char*>(std::malloc(capacity));
    return new CompressedCaptureBuffer(slot, uint32_t(capacity), 0, data, false);
}

struct Script {
    const char* name;
    uint32_t pixelFormat;
    bool flipped;
    bool drawCursor;
    long keyFrameRate;
    std::vector<Step> (*steps)();
    uint32_t cursorFormat = kZELPixelFormatARGB;
};

CursorState at(float left, float top, bool visible = true, bool needsDrawing = true)
{
    return CursorState{true, left, top, visible, needsDrawing};
}

// Windows open all over the screen while the cursor moves, also partly and
// wholly off the area and at fractional positions.
std::vector<Step> busyScreen()
{
    std::vector<Step> steps;
    std::mt19937 rng(5);
    for (int i = 0; i < 40; ++i) {
        Step s;
        for (int n = int(rng() % 3); n > 0; --n) {
            const int x = int(rng() % (kW - 4)), y = int(rng() % (kH - 4));
            s.changes.push_back(Area{x, y, 1 + int(rng() % unsigned(kW - x)), 1 + int(rng() % unsigned(kH - y))});
        }
        const float left = float(int(rng() % (kW + 16)) - 10) + (i % 3 == 0 ? 0.5f : 0.0f);
        const float top = float(int(rng() % (kH + 16)) - 10) + (i % 4 == 0 ? 0.75f : 0.0f);
        s.cursor = at(left, top);
        if (i == 20)
            s.cursor = at(float(kW + 30), float(kH + 30)); // wholly outside
        if (i == 30)
            s.noRectList = true;
        steps.push_back(s);
    }
    return steps;
}

// The cursor rests, hides (and moves while hidden), shows at its new place,
// then hides for good while a window changes under where it was.
std::vector<Step> hideAndShow()
{
    std::vector<Step> steps;
    for (int i = 0; i < 4; ++i)
        steps.push_back(Step{{}, at(10, 8)});
    steps.push_back(Step{{}, at(40, 20, false)});
    steps.push_back(Step{{}, at(40, 20)});
    steps.push_back(Step{{}, at(40, 20)});
    steps.push_back(Step{{}, at(40, 20, false)});
    steps.push_back(Step{{{30, 15, 20, 20}}, at(40, 20, false)});
    for (int i = 0; i < 3; ++i)
        steps.push_back(Step{{}, at(40, 20, false)});
    return steps;
}

// A cursor the system draws itself, moving over a still screen.
std::vector<Step> systemDrawnCursor()
{
    std::vector<Step> steps;
    for (int i = 0; i < 8; ++i)
        steps.push_back(Step{i == 3 ? std::vector<Area>{{0, 0, 20, 10}} : std::vector<Area>{},
                             at(float(5 * i), float(3 * i), true, false)});
    return steps;
}

class PembleActorScripts : public testing::TestWithParam<Script> {};

TEST_P(PembleActorScripts, EveryCodedFrameDecodesToThePictureItPromises)
{
    Script const& script = GetParam();
    const int alphaAt = 3;
    Harness harness(script.pixelFormat, script.flipped, script.keyFrameRate, script.drawCursor);
    RunningDecoder decoder(kW, kH, script.pixelFormat, script.flipped);
    const size_t capacity = std::max(size_t(kW) * kH * 4, VeskH263::requiredEncodeBufferSize(kW, kH));
    const auto pixels = cursorPixels();

    Picture screen(kW, kH);
    paintScene(screen, 11, alphaAt);
    Picture promisedBefore; // the previous capture with its cursor, as painted
    std::vector<Area> cursorPlaces;
    std::mt19937 rng(3);
    const std::vector<Step> steps = script.steps();
    for (size_t k = 0; k < steps.size(); ++k) {
        Step const& step = steps[k];
        if (k == 0 || step.noRectList)
            paintScene(screen, unsigned(100 + k), alphaAt);
        for (size_t i = 0; i < step.changes.size(); ++i)
            paintWindow(screen, step.changes[i], unsigned(k * 10 + i), alphaAt);
        std::vector<Area> firstStep{{0, 0, kW, kH}};
        Step sent = step;
        if (k == 0)
            sent.changes = firstStep; // the first grab covers the whole area
        // The picture this capture stands for, with its cursor where it is painted.
        Picture promised = screen;
        const int left = int(std::floor(step.cursor.left)), top = int(std::floor(step.cursor.top));
        if (script.drawCursor && step.cursor.present && step.cursor.visible && step.cursor.needsDrawing) {
            blendCursor(promised, script.pixelFormat, pixels, kCursorW, kCursorH, left, top);
            cursorPlaces.push_back(Area{left, top, kCursorW, kCursorH});
        }

        Sink::Out out = harness.send(makeFrame(harness.format, screen, sent, rng, capacity, false, script.cursorFormat));
        ASSERT_NE(out.buffer, nullptr);
        const bool key = k == 1 || (k > 0 && k % size_t(script.keyFrameRate) == 0);
        if (k == 0) {
            EXPECT_EQ(Zel2Pipeline::kUncodedFrame, out.code) << "the first frame only primes";
            EXPECT_EQ(0u, out.buffer->m_usedDataSize);
        } else {
            EXPECT_EQ(Zel2Pipeline::kCodedFrame, out.code) << k;
            EXPECT_EQ(key, out.buffer->m_keyFrame) << k;
            ASSERT_GE(out.buffer->m_usedDataSize, 1u) << k;
            if (out.buffer->m_usedDataSize > 1)
                EXPECT_EQ(key ? 1 : 0, out.buffer->m_data[3]) << "the frame's key byte, frame " << k;
            else
                EXPECT_FALSE(key) << "a key frame codes every block";
            EXPECT_EQ(0, decoder.decode(out.buffer->m_data, out.buffer->m_usedDataSize)) << k;
            Picture const& expected = key ? promised : promisedBefore;
            EXPECT_GT(psnr(decoder.picture(), expected), 34.0) << "frame " << k << (key ? " (key)" : "");
            // Every place the cursor has been: painted only where the promise has it.
            for (Area place : cursorPlaces) {
                Area inside{std::max(place.x, 0), std::max(place.y, 0), 0, 0};
                inside.width = std::min(place.x + place.width, kW) - inside.x;
                inside.height = std::min(place.y + place.height, kH) - inside.y;
                if (inside.width > 0 && inside.height > 0) {
                    EXPECT_GT(psnr(decoder.picture(), expected, inside), 20.0)
                        << "cursor area " << place.x << "," << place.y << " in frame " << k;
                }
            }
        }
        promisedBefore = promised;
        delete out.buffer;
    }
    std::lock_guard<std::mutex> lock(harness.mutex);
    EXPECT_TRUE(harness.failures.empty()) << harness.failures.front();
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PembleActorScripts,
    testing::Values(Script{"BusyScreenBGRA", kZELPixelFormatBGRA, false, true, 7, busyScreen},
                    Script{"BusyScreenRGBA", kZELPixelFormatRGBA, false, true, 90, busyScreen},
                    Script{"BusyScreenBGRACursor", kZELPixelFormatRGBA, false, true, 90, busyScreen,
                           kZELPixelFormatBGRA},
                    Script{"BusyScreenFlipped", kZELPixelFormatBGRA, true, true, 7, busyScreen},
                    Script{"BusyScreenNoCursorDrawing", kZELPixelFormatBGRA, false, false, 7, busyScreen},
                    Script{"CursorHidesAndShows", kZELPixelFormatBGRA, false, true, 90, hideAndShow},
                    Script{"CursorHidesAndShowsFlipped", kZELPixelFormatRGBA, true, true, 90, hideAndShow},
                    Script{"SystemDrawnCursor", kZELPixelFormatBGRA, false, true, 90, systemDrawnCursor}),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace

namespace {

struct FrameRun {
    Harness& harness;
    tagZELImageFormat format;
    Picture screen{kW, kH};
    std::mt19937 rng{9};
    size_t capacity = std::max(size_t(kW) * kH * 4, VeskH263::requiredEncodeBufferSize(kW, kH));

    // Sends one frame; answers the code it came back with and its used size.
    std::pair<int, uint32_t> send(Step const& step, size_t room = 0)
    {
        Sink::Out out = harness.send(makeFrame(format, screen, step, rng, room ? room : capacity, true));
        const std::pair<int, uint32_t> result{out.code, out.buffer ? out.buffer->m_usedDataSize : 0};
        delete out.buffer;
        return result;
    }
};

} // namespace

// A screen and a cursor that stay as they are give empty zel2 frames (one
// byte) once the change has gone through; a new recording after 'quit'
// starts with a priming frame and a key frame again.
TEST(PembleActor, StillScreensGiveEmptyFramesAndQuitStartsAfresh)
{
    Harness harness(kZELPixelFormatBGRA, false, 90, true);
    FrameRun run{harness, harness.format};
    paintScene(run.screen, 1, 3);
    const Step whole{{{0, 0, kW, kH}}, at(20, 10)};
    const Step still{{}, at(20, 10)};
    EXPECT_EQ(Zel2Pipeline::kUncodedFrame, run.send(whole).first);
    EXPECT_GT(run.send(still).second, 8u) << "the key frame";
    EXPECT_EQ(1u, run.send(still).second) << "the key frame's picture again";
    EXPECT_EQ(1u, run.send(still).second);
    paintWindow(run.screen, Area{3, 3, 10, 10}, 4, 3);
    EXPECT_EQ(1u, run.send(Step{{{3, 3, 10, 10}}, at(20, 10)}).second) << "the change is marked for the next call";
    EXPECT_GT(run.send(still).second, 1u) << "and coded there";
    EXPECT_EQ(1u, run.send(still).second);

    harness.stop();
    EXPECT_EQ(1, harness.sink.quits()) << "'quit' goes on to the handler";
    harness.actor.start();
    EXPECT_EQ(Zel2Pipeline::kUncodedFrame, run.send(whole).first) << "a new recording primes again";
    EXPECT_GT(run.send(still).second, 8u);
}

// A buffer short of the codec's bound is a frame that cannot be coded: it
// goes straight home (26) and the failure is reported, the actor goes on.
TEST(PembleActor, ABufferBelowTheBoundGoesHomeUncodedAndIsReported)
{
    Harness harness(kZELPixelFormatBGRA, false, 90, true);
    FrameRun run{harness, harness.format};
    paintScene(run.screen, 2, 3);
    const Step whole{{{0, 0, kW, kH}}, {}};
    EXPECT_EQ(Zel2Pipeline::kUncodedFrame, run.send(whole).first);
    EXPECT_EQ((std::pair<int, uint32_t>{Zel2Pipeline::kUncodedFrame, 0}),
              run.send(whole, VeskH263::requiredEncodeBufferSize(kW, kH) - 1));
    // The report comes on the actor's thread once the buffer is on its way.
    std::vector<std::string> failures;
    for (int i = 0; i < 500 && failures.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> lock(harness.mutex);
        failures = harness.failures;
    }
    ASSERT_EQ(1u, failures.size());
    EXPECT_NE(std::string::npos, failures[0].find("bytes for a frame")) << failures[0];
    EXPECT_EQ(Zel2Pipeline::kCodedFrame, run.send(whole).first);
}

// Pixel format 32 has no zel2 coder: refused when the actor is made, instead
// of frames of 0 bytes that look written.
TEST(PembleActor, PixelFormat32IsRefusedAtConstruction)
{
    tagZELImageFormat format{kW, kH, kZELPixelFormatARGB, 4};
    EXPECT_THROW(PembleActor(&format, 90, false, int(kZELPixelFormatARGB), true), ZELException);
}
