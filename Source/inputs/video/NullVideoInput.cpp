#include "ZELCapture/NullVideoInput.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/ZELException.h"
#include "core/foundation/ZELAssert.h"
#include "inputs/video/NullVideoThread.h"
#include "platform/corefoundation/CFTime.h"
#include "platform/corevideo/CoreVideo.h"

namespace ZELCapture {

namespace {
constexpr long long kTimeScale = 30000;
constexpr unsigned long kValidTimes = 3; // display time stamp and display duration
} // namespace

NullVideoThread::NullVideoThread(float rate, NullVideoInput* input)
    : Timer(rate, Thread::kDefaultPriority, Thread::kDefaultPolicy), m_input(input)
{
}

double NullVideoThread::timerFunc()
{
    // Nothing may leave the timer's thread: a failure fails the input.
    try {
        m_input->captureFrame();
    } catch (std::exception const& e) {
        std::fprintf(stderr, "NullVideoInput: %s\n", e.what());
        m_input->failOnTimerThread();
    } catch (...) {
        std::fprintf(stderr, "NullVideoInput: unknown failure\n");
        m_input->failOnTimerThread();
    }
    return 0;
}

NullVideoInput::NullVideoInput(tagZELRect rect, float frameRate, uint32_t pixelFormat, unsigned int bytesPerPixel)
    : VideoInput(rect, frameRate, pixelFormat, bytesPerPixel), m_timer(nullptr), m_state(Stopped), m_startTime(0),
      m_pauseStart(0), m_pausedSeconds(0), m_framesSent(0), m_blackFrame(nullptr), m_timerStarted(false)
{
    // The periods are counted in whole frames per second: a rate below 1 would divide by 0.
    if (!(frameRate >= 1.0f) || !std::isfinite(frameRate))
        throw ZELException("NullVideoInput: the frame rate must be at least 1 frame per second");
}

NullVideoInput::~NullVideoInput()
{
    stopTimer();
    if (m_timer)
        m_timer->release();
    if (m_blackFrame)
        CVPixelBufferRelease(m_blackFrame);
}

void NullVideoInput::prepareCapture()
{
    if (m_timer && m_state == Errored) {
        // A failure ended the last recording without a stop: its timer goes now.
        stopTimer();
        m_timer->release();
        m_timer = nullptr;
    }
    ZEL_ASSERT(m_timer == nullptr);
    m_timer = new NullVideoThread(float(getFrameRate()), this);
    m_timer->retain();
    m_timerStarted = false;
    m_state = Prepared;
}

void NullVideoInput::startCapture()
{
    ZEL_ASSERT(m_timer != nullptr);
    // A new recording: the frames and pauses of an earlier one do not count.
    m_startTime = CFAbsoluteTimeGetCurrent();
    m_pausedSeconds = 0;
    m_pauseStart = 0;
    m_framesSent = 0;
    m_state = Running;
    m_timer->start();
    m_timerStarted = true;
}

void NullVideoInput::pauseCapture()
{
    if (m_state != Running)
        return; // not started, paused already, or failed: nothing to pause
    stopTimer();
    m_pauseStart = CFAbsoluteTimeGetCurrent();
    m_state = Paused;
}

void NullVideoInput::unpauseCapture()
{
    if (m_state != Paused)
        return;
    m_pausedSeconds += CFAbsoluteTimeGetCurrent() - m_pauseStart;
    m_state = Running;
    m_timer->start();
    m_timerStarted = true;
}

void NullVideoInput::stopCapture()
{
    stopTimer();
    if (m_timer) {
        m_timer->release();
        m_timer = nullptr;
    }
    if (m_state != Errored)
        m_state = Stopped;
}

void NullVideoInput::stopTimer()
{
    // Only a started timer has a thread to join.
    if (!m_timer || !m_timerStarted)
        return;
    m_timer->stop();
    m_timer->join();
    m_timerStarted = false;
}

void NullVideoInput::captureFrame()
{
    double rate = double(getFrameRate());
    double elapsed = CFAbsoluteTimeGetCurrent() - m_startTime - m_pausedSeconds;
    long long sent = m_framesSent.load();
    // Counted to the nearest whole period: a tick a hair early still delivers.
    double periods = std::floor(elapsed * rate + 0.5) - double(sent);
    if (!(periods >= 1))
        return;
    auto due = (long long) std::min(periods, 2147483647.0);
    if (!m_blackFrame) {
        m_blackFrame = createBlackFrame();
        if (!m_blackFrame)
            throw ZELException("Error creating black frame");
    }
    if (m_captureHandler) {
        // The duration runs to the next frame's display time, so frames tile
        // the track exactly also where a period is not a whole number of units.
        auto r = (long long) rate;
        long long displayTime = sent * kTimeScale / r;
        long long displayDuration = (sent + due) * kTimeScale / r - displayTime;
        m_captureHandler->videoEvent(this, m_blackFrame, displayTime, displayDuration, int32_t(kTimeScale),
                                     kValidTimes, nullptr);
    }
    m_framesSent = sent + due;
}

CVBufferRef NullVideoInput::createBlackFrame()
{
    tagZELRect rect = getRect();
    unsigned int bytesPerPixel = getBytesPerPixel();
    if (rect.width <= 0 || rect.height <= 0 || bytesPerPixel == 0)
        throw ZELException("Error creating black frame");
    size_t rowBytes = size_t(bytesPerPixel) * size_t(rect.width);
    void* bytes = std::calloc(size_t(rect.height), rowBytes);
    if (!bytes)
        throw ZELException("Error creating black frame");
    CVPixelBufferRef frame = nullptr;
    if (CVPixelBufferCreateWithBytes(kCFAllocatorDefault, size_t(rect.width), size_t(rect.height), getPixelFormat(),
                                     bytes, rowBytes, bufferReleaseCallback, nullptr, nullptr, &frame)
        != kCVReturnSuccess) {
        std::free(bytes);
        throw ZELException("Error creating black frame");
    }
    return frame;
}

void NullVideoInput::bufferReleaseCallback(void*, const void* bytes) { std::free(const_cast<void*>(bytes)); }

void NullVideoInput::failOnTimerThread()
{
    int running = Running;
    if (!m_state.compare_exchange_strong(running, Errored))
        return;
    m_timer->stop(); // the loop ends after this period; stop or destruction joins it
    notify();
}

} // namespace ZELCapture
