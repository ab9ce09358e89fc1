#include "inputs/camera/QTCameraActor.h"

#include <cmath>
#include <limits>

#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/VideoInput.h"
#include "core/foundation/ZELAssert.h"
#include "inputs/camera/QTCameraBuffer.h"
#include "platform/corefoundation/CFTime.h"
#include "platform/foundation/NSObject.h"

namespace ZELCapture {

namespace {
constexpr int kPause = ActorLib::fourcc("paws");
constexpr int kResume = ActorLib::fourcc("resm");
constexpr long kTimeScale = 30000;
constexpr unsigned long kValidTimes = 3; // display time stamp and display duration
} // namespace

struct QTCameraActor::Impl {
    bool paused = true; // nothing is written before the start message
    QTCameraBuffer* heldFrame = nullptr;
    long long framesReceived = 0;
    double clockStart = 0;
    double frameRate;
    long long framesWritten = 0;
    double pauseStart = 0;
    double pausedSeconds = 0;
    bool resumed = false; // the next write is the first after a resume
    bool abandoned = false;

    explicit Impl(double rate) : frameRate(rate) {}
    ~Impl() { delete heldFrame; }
};

QTCameraActor::QTCameraActor(float frameRate) : m_impl(std::make_unique<Impl>(double(frameRate)))
{
    setName("qtcameraactor");
}

QTCameraActor::~QTCameraActor()
{
    join();
    freeLeftovers();
}

void QTCameraActor::reset()
{
    double rate = m_impl->frameRate;
    freeLeftovers();
    m_impl = std::make_unique<Impl>(rate);
}

void QTCameraActor::abandon() { m_impl->abandoned = true; }

long long QTCameraActor::framesWritten() const { return m_impl->framesWritten; }

void QTCameraActor::init() { m_thread = std::this_thread::get_id(); }

void QTCameraActor::joinHook()
{
    m_thread = std::thread::id();
    freeLeftovers();
}

void QTCameraActor::freeLeftovers()
{
    ActorLib::Message message;
    while (takeLeftoverMessage(&message))
        delete ActorLib::safe_cast<QTCameraBuffer>(&message);
}

void QTCameraActor::handleMessage(ActorLib::Message* message)
{
    auto* pool = new NSAutoreleasePool;
    struct Drain {
        NSAutoreleasePool* pool;
        ~Drain() { pool->release(); }
    } drain{pool};

    Impl& d = *m_impl;
    switch (message->code) {
    case kFrame: {
        QTCameraBuffer* frame = ActorLib::safe_cast<QTCameraBuffer>(message);
        ZEL_ASSERT(frame != nullptr);
        delete d.heldFrame;
        d.heldFrame = frame;
        ++d.framesReceived;
        break;
    }
    case kTick:
        if (!d.paused && d.framesReceived > 0 && !d.abandoned)
            write(CFAbsoluteTimeGetCurrent());
        break;
    case kStart:
        d.paused = false;
        break;
    case kPause:
        if (!d.paused) {
            d.paused = true;
            d.pauseStart = CFAbsoluteTimeGetCurrent();
        }
        emit(kPaused);
        break;
    case kResume:
        if (d.paused && d.pauseStart > 0) {
            d.pausedSeconds += CFAbsoluteTimeGetCurrent() - d.pauseStart;
            d.resumed = true;
        }
        d.pauseStart = 0;
        d.paused = false;
        break;
    default:
        ZEL_ASSERT(false);
    }
}

void QTCameraActor::quit()
{
    auto* pool = new NSAutoreleasePool;
    struct Drain {
        NSAutoreleasePool* pool;
        ~Drain() { pool->release(); }
    } drain{pool};
    Impl& d = *m_impl;
    if (d.abandoned || !(d.clockStart > 0) || !d.heldFrame)
        return;
    // Stopped during a pause: the last frame ends where the pause began, not
    // stretched over the pause.
    double now = d.paused && d.pauseStart > 0 ? d.pauseStart : CFAbsoluteTimeGetCurrent();
    write(now);
}

void QTCameraActor::write(double now)
{
    Impl& d = *m_impl;
    if (!d.heldFrame || !d.heldFrame->handler())
        return;
    if (!(d.clockStart > 0)) {
        // The first write lasts one period, and the clock counts from that
        // period's start: every later tick then writes one period more.
        d.clockStart = now - 1.0 / d.frameRate;
    } else if (d.resumed) {
        // The first write after a resume likewise lasts one period, and the
        // pause counts up to that period's start: the frames go on where they
        // stopped, in step with the ticks whatever the pause's length.
        d.pausedSeconds = now - d.clockStart - double(d.framesWritten + 1) / d.frameRate;
    }
    d.resumed = false;
    // Counted to the nearest whole period: ticks fall on period boundaries,
    // and one a hair early must still write its frame.
    double periods = std::floor((now - d.clockStart - d.pausedSeconds) * d.frameRate + 0.5) - double(d.framesWritten);
    if (!(periods >= 1))
        return;
    int32_t due = periods > double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                        : int32_t(periods);
    // The duration runs to the next frame's display time, so frames tile the
    // track exactly also where a period is not a whole number of units.
    auto timeOf = [&](long long periods) {
        return (long long) std::trunc(double(periods) * double(kTimeScale) / d.frameRate);
    };
    long long displayTime = timeOf(d.framesWritten);
    long long displayDuration = timeOf(d.framesWritten + due) - displayTime;
    d.heldFrame->handler()->videoEvent(d.heldFrame->input(), d.heldFrame->videoFrame(), displayTime, displayDuration,
                                       int32_t(kTimeScale), kValidTimes, nullptr);
    d.framesWritten += due;
}

} // namespace ZELCapture
