// Doubles for the tests of the encoded-route controllers: the screen input
// as the controller sees it, encoded frames with their slots, and a tone for
// their sound tracks.
#pragma once

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZELCapture/VideoEventIssuer.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "quicktime/QTAudioTestSupport.h"

namespace controllertest {

using namespace ZELCapture;

constexpr unsigned kWidth = 32, kHeight = 16;
constexpr uint32_t kBGRA = 0x42475241;
constexpr unsigned kToneRate = 44100;

class ScreenSource : public VideoEventIssuer {
public:
    ScreenSource() { retain(); }
    bool isFlipped() override { return false; }
    tagZELRect getRect() override { return ZELRectCreate(0, 0, kWidth, kHeight); }
    unsigned int getFrameRate() override { return 30; }
    uint32_t getPixelFormat() override { return kBGRA; }
    unsigned int getBytesPerPixel() override { return 4; }
};

// An encoded frame whose data are `bytes`, from a slot of `periods` periods
// at `rate` without changed rectangles; with a 2 x 2 cursor image of id
// `cursorId` when that is above 0. The caller owns it.
inline std::unique_ptr<CompressedCaptureBuffer> encodedFrame(std::string const& bytes, int periods, float rate,
                                                             bool key, uint32_t cursorId = 0)
{
    tagZELImageFormat format{kWidth, kHeight, kBGRA, 4};
    auto* slot = new CaptureBuffer(&format, CaptureBuffer::kWithFrame | (cursorId ? CaptureBuffer::kWithCursor : 0));
    slot->m_frame->setDirtyRects(boost::make_shared<std::vector<CGRect>>());
    slot->m_periods = periods;
    slot->m_rate = rate;
    if (cursorId) {
        slot->m_cursor->create(2, 2, 32, 4, nullptr);
        std::memset(slot->m_cursor->m_data, int(cursorId), 16);
        slot->m_cursor->m_cursorId = cursorId;
        slot->m_cursor->m_visible = true;
        slot->m_cursor->m_needsDrawing = true;
        slot->m_cursor->m_hotSpot = CGPointMake(1, 0);
    }
    auto* data = static_cast<unsigned char*>(std::malloc(bytes.size() ? bytes.size() : 1));
    std::memcpy(data, bytes.data(), bytes.size());
    return std::make_unique<CompressedCaptureBuffer>(slot, uint32_t(bytes.size()), uint32_t(bytes.size()), data, key);
}

// Feeds `seconds` of a 440 Hz stereo tone to a sound sink.
class Tone {
public:
    Tone() : m_description(qttest::floatDescription(2, kToneRate)) {}
    ~Tone() { DisposeHandle(reinterpret_cast<Handle>(m_description)); }
    template <class Sink>
    void play(Sink& sink, double seconds)
    {
        const size_t frames = size_t(seconds * kToneRate + 0.5);
        auto samples = qttest::tone(440, kToneRate, m_frame, frames);
        sink.audioEvent(&input, reinterpret_cast<short*>(samples.data()), unsigned(samples.size() * 4), m_description);
        m_frame += frames;
    }
    qttest::ToneInput input{2, kToneRate, 32};

private:
    SoundDescription** m_description;
    size_t m_frame = 0;
};

inline int countLines(std::string const& text, std::string const& line)
{
    int n = 0;
    for (size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size())
        ++n;
    return n;
}

} // namespace controllertest
