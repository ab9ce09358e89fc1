// The KARV route end to end on a private display: grabbed frames through the
// screen input's actors and the KARV sample creator, then decoded by an
// independent decoder (tests/tools/karv_decode.py, Python's zlib) onto a
// running picture that must equal, frame by frame, what was grabbed.
#include <gtest/gtest.h>

#include <md5.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "ZELCapture/ZELException.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/FrameBuffer.h"
#include "core/position/CapturePosition.h"
#include "core/screen/DirtyRectCapture.h"
#include "core/screen/FullFrameCapture.h"
#include "core/screen/openglscreencapture.h"
#include "output/actors/ActorScreenInputToDeltaRLEZlib.h"
#include "output/actors/ActorTestKit.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/quicktime/KARVSampleCreator.h"
#include "support/DrawingClient.h"
#include "support/IdleCaptureHandler.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

using namespace ZELCapture;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kBGRA = 0x42475241;
constexpr int kX = 100, kY = 50, kW = 320, kH = 240;

// The writer's side of the route: makes each frame's KARV sample, and keeps
// the picture the grabber has delivered so far (the frame's pixels inside its
// rectangles), with the MD5 a decoder's picture must have after that sample.
class SampleCollector : public zeltest::IdleCaptureHandler<CompressedVideoCaptureHandler> {
public:
    explicit SampleCollector(tagZELImageFormat const& format)
        : m_creator(format), m_width(int(format.width)), m_height(int(format.height)),
          m_grabbed(size_t(format.width) * format.height * 4, 0)
    {
    }

    void videoEvent(VideoEventIssuer*, CompressedCaptureBuffer* buffer) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const size_t size = m_creator.create(buffer, unsigned(buffer->m_buffer->m_periods));
        const uint32_t length = uint32_t(size);
        const auto* l = reinterpret_cast<const unsigned char*>(&length);
        m_samples.insert(m_samples.end(), l, l + 4);
        m_samples.insert(m_samples.end(), m_creator.sampleBuffer(), m_creator.sampleBuffer() + size);

        FrameBuffer* frame = buffer->m_buffer->m_frame;
        if (auto rects = frame->getDirtyRects()) {
            for (CGRect const& rect : *rects) {
                const int x = int(rect.origin.x), y = int(rect.origin.y);
                const int w = int(rect.size.width), h = int(rect.size.height);
                for (int row = y; row < y + h; ++row)
                    std::memcpy(&m_grabbed[(size_t(row) * size_t(m_width) + size_t(x)) * 4],
                                frame->m_data + (size_t(row) * frame->m_width + size_t(x)) * 4, size_t(w) * 4);
            }
        }
        std::vector<unsigned char> decoded = m_grabbed;
        for (size_t i = 3; i < decoded.size(); i += 4)
            decoded[i] = 0xFF; // the decoder's alpha
        char hex[MD5_DIGEST_STRING_LENGTH];
        m_digests += MD5Data(decoded.data(), decoded.size(), hex);
        m_digests += "\n";
        m_keyFrames += buffer->m_keyFrame ? 1 : 0;
        ++m_frames;
        m_arrived.notify_all();
    }

    bool waitFor(int frames)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, 60s, [&] { return m_frames >= frames; });
    }
    int frames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    int keyFrames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_keyFrames;
    }
    std::vector<unsigned char> grabbed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_grabbed;
    }

    // Runs the independent decoder over everything collected; answers its output.
    zeltest::CommandResult decode(zeltest::TempDir const& dir, std::string const& dumpFinal = "")
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        zeltest::writeFile(dir.file("samples.karv"), std::string(m_samples.begin(), m_samples.end()));
        zeltest::writeFile(dir.file("expected.md5"), m_digests);
        std::vector<std::string> argv{"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/karv_decode.py",
                                      "--width", std::to_string(m_width), "--height", std::to_string(m_height),
                                      "--samples", dir.file("samples.karv"), "--expected", dir.file("expected.md5")};
        if (!dumpFinal.empty()) {
            argv.push_back("--dump-final");
            argv.push_back(dumpFinal);
        }
        return zeltest::run(argv);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    KARVSampleCreator m_creator;
    int m_width;
    int m_height;
    std::vector<unsigned char> m_grabbed;
    std::vector<unsigned char> m_samples;
    std::string m_digests;
    int m_frames = 0;
    int m_keyFrames = 0;
};

class KARVRouteOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_USE_PRIVATE_DISPLAY();
        resetScreenCaptureMethodForTesting();
        m_origin = new CapturePosition(kX, kY);
        m_origin->retain();
    }
    void TearDown() override
    {
        if (m_origin)
            m_origin->release();
    }
    std::string decodedOk(zeltest::CommandResult const& result, int frames)
    {
        if (result.exitCode != 0)
            return result.output;
        if (result.output.find("decoded " + std::to_string(frames) + " frames") == std::string::npos)
            return "unexpected decoder output: " + result.output;
        return "";
    }

    tagZELImageFormat m_format{kW, kH, kBGRA, 4};
    CapturePosition* m_origin = nullptr;
    zeltest::DrawingClient m_client;
    zeltest::TempDir m_dir;
};

// 200 frames of a screen that keeps changing, grabbed by changed rectangles.
TEST_F(KARVRouteOnScreen, ChangingScreenDecodesFrameByFrameToTheGrabbedPictures)
{
    m_client.fillScreen(0x102030);
    m_client.showPattern(kX + 40, kY + 30, 120, 90);
    auto* grabber = new DirtyRectCaptureDirect(&m_format, m_origin);
    SampleCollector collector(m_format);
    {
        ActorScreenInputToDeltaRLEZlib input(grabber, nullptr, ZELRectCreate(kX, kY, kW, kH), 40, 30, 2.0f, kBGRA, 4,
                                             false);
        input.setCaptureHandler(&collector);
        input.prepareCapture();
        input.startCapture();
        std::mt19937 rng(17);
        std::uniform_int_distribution<int> xs(kX - 20, kX + kW), ys(kY - 20, kY + kH), sizes(2, 90);
        std::uniform_int_distribution<uint32_t> colours(0, 0xFFFFFF);
        for (int step = 0; collector.frames() < 200 && step < 3000; ++step) {
            if (step % 25 == 24)
                m_client.clear();
            m_client.showRectangles({{xs(rng), ys(rng), sizes(rng), sizes(rng), colours(rng)}});
            std::this_thread::sleep_for(15ms);
        }
        ASSERT_TRUE(collector.waitFor(200));
        input.stopCapture();
    }
    const int frames = collector.frames();
    EXPECT_GE(frames, 200);
    EXPECT_GE(collector.keyFrames(), 2) << "key frames by rate and by data";
    EXPECT_LT(collector.keyFrames(), frames);
    EXPECT_EQ("", decodedOk(collector.decode(m_dir), frames));
}

// Pure red, green and blue keep their colours through a route whose grabber
// is built in the format the stream states; a grabber of another format is refused.
TEST_F(KARVRouteOnScreen, RedGreenBlueKeepTheirColours)
{
    m_client.fillScreen(0x000000);
    m_client.showRectangles({{kX + 10, kY + 10, 40, 40, 0xFF0000},
                             {kX + 60, kY + 10, 40, 40, 0x00FF00},
                             {kX + 110, kY + 10, 40, 40, 0x0000FF}});
    std::this_thread::sleep_for(100ms);

    tagZELImageFormat native{kW, kH, screenCapturePixelFormat(), 4};
    ASSERT_NE(kBGRA, native.pixelFormat) << "this system's grab method answers its own format";
    auto* mislabelled = new FullFrameCapture(&native, m_origin);
    mislabelled->retain();
    EXPECT_THROW(ActorScreenInputToDeltaRLEZlib(mislabelled, nullptr, ZELRectCreate(kX, kY, kW, kH), 30, 30, 2.0f,
                                                kBGRA, 4, false),
                 ZELException);
    mislabelled->release();

    auto* grabber = new FullFrameCapture(&m_format, m_origin);
    SampleCollector collector(m_format);
    {
        ActorScreenInputToDeltaRLEZlib input(grabber, nullptr, ZELRectCreate(kX, kY, kW, kH), 30, 30, 2.0f, kBGRA, 4,
                                             false);
        input.setCaptureHandler(&collector);
        input.prepareCapture();
        input.startCapture();
        ASSERT_TRUE(collector.waitFor(5));
        input.stopCapture();
    }
    const std::string final = m_dir.file("final.bgra");
    ASSERT_EQ("", decodedOk(collector.decode(m_dir, final), collector.frames()));
    const std::string picture = zeltest::readFile(final);
    ASSERT_EQ(size_t(kW * kH * 4), picture.size());
    auto bgrAt = [&](int x, int y) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(picture.data()) + (size_t(y) * kW + x) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ((std::array<int, 3>{0, 0, 255}), bgrAt(30, 30)) << "red";
    EXPECT_EQ((std::array<int, 3>{0, 255, 0}), bgrAt(80, 30)) << "green";
    EXPECT_EQ((std::array<int, 3>{255, 0, 0}), bgrAt(130, 30)) << "blue";
    EXPECT_EQ((std::array<int, 3>{0, 0, 0}), bgrAt(200, 200)) << "background";
}

// A cursor burnt into frames of a changed-rectangle grabber on a still
// screen: the decoded picture shows it at its last place and nowhere else.
TEST_F(KARVRouteOnScreen, BurntInCursorIsCodedAndLeavesNoTrail)
{
    m_client.fillScreen(0x204060);
    std::this_thread::sleep_for(100ms);
    actortest::CursorStateScope cursorState(true, false);
    auto* cursor = new actortest::ScriptedCursor();
    const uint32_t red = 0xFFFF0000u; // B 0, G 0, R 255, A 255 in memory
    cursor->setImage(12, 12, red, 0, 0);
    cursor->mouse->set(kX + 20, kY + 20);
    auto* grabber = new DirtyRectCaptureDirect(&m_format, m_origin);
    SampleCollector collector(m_format);
    int lastX = 0, lastY = 0;
    {
        ActorScreenInputToDeltaRLEZlib input(grabber, cursor, ZELRectCreate(kX, kY, kW, kH), 30, 30, 2.0f, kBGRA, 4,
                                             true);
        input.setCaptureHandler(&collector);
        input.prepareCapture();
        input.startCapture();
        ASSERT_TRUE(collector.waitFor(3));
        for (int step = 0; step < 25; ++step) {
            lastX = 20 + 9 * step;
            lastY = 20 + 7 * step;
            cursor->mouse->set(float(kX + lastX), float(kY + lastY));
            std::this_thread::sleep_for(40ms);
        }
        const int moved = collector.frames();
        ASSERT_TRUE(collector.waitFor(moved + 8)) << "frames at the final place";
        input.stopCapture();
    }
    const std::string final = m_dir.file("final.bgra");
    ASSERT_EQ("", decodedOk(collector.decode(m_dir, final), collector.frames()));
    const std::string picture = zeltest::readFile(final);
    ASSERT_EQ(size_t(kW * kH * 4), picture.size());
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(picture.data()) + (size_t(y) * kW + x) * 4;
            const bool underCursor = x >= lastX && x < lastX + 12 && y >= lastY && y < lastY + 12;
            const std::array<int, 3> want = underCursor ? std::array<int, 3>{0, 0, 255} : std::array<int, 3>{0x60, 0x40, 0x20};
            if (std::array<int, 3>{p[0], p[1], p[2]} != want)
                ++wrong;
        }
    EXPECT_EQ(0, wrong) << "pixels off the background or the cursor at its last place";
}

} // namespace
