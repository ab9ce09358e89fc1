#include "inputs/audio/QTAudioActor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ZELCapture/AudioInput.h"
#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/ZELException.h"
#include "core/foundation/ZELAssert.h"
#include "inputs/audio/QTAudioBuffer.h"
#include "platform/foundation/NSObject.h"
#include "platform/qtkit/QTKit.h"
#include "platform/quicktime/Sound.h"

namespace ZELCapture {

namespace {
constexpr int kFlush = ActorLib::fourcc("flsh");
constexpr int kPause = ActorLib::fourcc("paws");
constexpr int kResume = ActorLib::fourcc("resm");
constexpr double kMaxSilenceFrames = 4294967295.0;

struct PoolScope {
    NSAutoreleasePool* pool = new NSAutoreleasePool;
    ~PoolScope() { pool->release(); }
};
} // namespace

struct QTAudioActor::Impl {
    bool paused = true; // blocks that come before the start message are dropped
    bool expecting = false; // whether `expected` holds a time (none after start and resume)
    QTTime expected = QTZeroTime;
    SoundDescriptionHandle description = nullptr;
    AudioStreamBasicDescription descriptionFormat{}; // what the description says
    std::deque<QTAudioBuffer*> queue;
    std::vector<uint8_t> silence;     // one second of zeros, made on the first gap
    std::vector<uint8_t> interleaved; // non-interleaved sound put together
    bool abandoned = false;

    ~Impl()
    {
        for (QTAudioBuffer* buffer : queue)
            delete buffer;
        if (description)
            DisposeHandle(reinterpret_cast<Handle>(description));
    }
};

QTAudioActor::QTAudioActor() : m_impl(std::make_unique<Impl>())
{
    setName("qtaudioactor");
    addListener(kFlush, this, kFlush); // it flushes on its own word, after the blocks queued before
}

QTAudioActor::~QTAudioActor()
{
    join();
    freeLeftovers();
}

void QTAudioActor::reset()
{
    freeLeftovers();
    m_impl = std::make_unique<Impl>();
}

void QTAudioActor::abandon() { m_impl->abandoned = true; }

void QTAudioActor::init() { m_thread = std::this_thread::get_id(); }

void QTAudioActor::joinHook()
{
    m_thread = std::thread::id();
    freeLeftovers();
}

void QTAudioActor::freeLeftovers()
{
    ActorLib::Message message;
    while (takeLeftoverMessage(&message))
        delete ActorLib::safe_cast<QTAudioBuffer>(&message);
}

void QTAudioActor::handleMessage(ActorLib::Message* message)
{
    PoolScope pool;
    Impl& d = *m_impl;
    switch (message->code) {
    case kStart:
        d.expecting = false;
        d.paused = false;
        break;
    case kBuffer: {
        std::unique_ptr<QTAudioBuffer> buffer(ActorLib::safe_cast<QTAudioBuffer>(message));
        ZEL_ASSERT(buffer != nullptr);
        if (d.paused || d.abandoned)
            break; // the paused stretch is missing from the sound
        d.queue.push_back(buffer.release());
        emit(kFlush);
        break;
    }
    case kFlush:
        flush();
        break;
    case kPause:
        d.paused = true;
        emit(kPaused);
        break;
    case kResume:
        d.expecting = false;
        d.paused = false;
        break;
    default:
        ZEL_ASSERT(false);
    }
}

void QTAudioActor::quit()
{
    PoolScope pool;
    flush();
}

void QTAudioActor::flush()
{
    Impl& d = *m_impl;
    while (!d.queue.empty()) {
        std::unique_ptr<QTAudioBuffer> buffer(d.queue.front());
        d.queue.pop_front();
        if (!d.abandoned)
            write(buffer.get());
    }
}

void QTAudioActor::write(QTAudioBuffer* buffer)
{
    Impl& d = *m_impl;
    QTSampleBuffer* sample = buffer->sampleBuffer();
    AudioBufferList* list = sample->audioBufferListWithOptions(QTSampleBufferAudioBufferListOptionAssure16ByteAlignment);
    if (!list || list->mNumberBuffers == 0 || !buffer->handler())
        return;
    AudioStreamBasicDescription format{};
    sample->formatDescription()->audioStreamBasicDescription(&format);

    // Sound with one buffer per channel is put together into one interleaved
    // block, described as such: every channel reaches the handler.
    const bool planar = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) && list->mNumberBuffers > 1;
    AudioStreamBasicDescription written = format;
    if (planar) {
        written.mFormatFlags &= ~AudioFormatFlags(kAudioFormatFlagIsNonInterleaved);
        written.mBytesPerFrame = format.mBytesPerFrame * list->mNumberBuffers;
        written.mBytesPerPacket = written.mBytesPerFrame * std::max<uint32_t>(1, format.mFramesPerPacket);
    }

    if (!d.description) {
        std::vector<uint8_t> const& layout = sample->formatDescription()->audioChannelLayout();
        OSStatus err = QTSoundDescriptionCreate(
            &written, layout.empty() ? nullptr : reinterpret_cast<const AudioChannelLayout*>(layout.data()),
            uint32_t(layout.size()), nullptr, 0, FOUR_CHAR_CODE("mvv2"), &d.description);
        if (err != noErr)
            throw SetupException("qterror:" + std::to_string(err) + " unable to create sound description.", 0);
        d.descriptionFormat = written;
    }

    QTTime presented = sample->presentationTime();
    if (d.expecting && QTTimeCompare(presented, d.expected) > 0) {
        QTTime gap = QTTimeDecrement(presented, d.expected);
        double frames = std::trunc(double(gap.timeValue) * format.mSampleRate / double(gap.timeScale));
        frames = std::clamp(frames, 0.0, kMaxSilenceFrames);
        uint32_t bytesPerFrame = d.descriptionFormat.mBytesPerFrame;
        if (bytesPerFrame > 0 && frames > 0) {
            // One second at a time: an hour's jump of the device clock must
            // not ask for a gigabyte in one block.
            auto chunk = uint32_t(std::clamp(std::floor(format.mSampleRate), 1.0, kMaxSilenceFrames));
            if (d.silence.size() < size_t(chunk) * bytesPerFrame)
                d.silence.assign(size_t(chunk) * bytesPerFrame, 0);
            for (double left = frames; left > 0;) {
                uint32_t now = uint32_t(std::min(left, double(chunk)));
                buffer->handler()->audioEvent(buffer->input(), reinterpret_cast<short*>(d.silence.data()),
                                              now * bytesPerFrame, d.description);
                left -= now;
            }
        }
        std::fprintf(stderr, "dropped frame, inserting silence with duration %f s\n",
                     double(gap.timeValue) / double(gap.timeScale));
    }

    if (planar) {
        uint32_t sampleBytes = format.mBytesPerFrame;
        uint32_t channels = list->mNumberBuffers;
        uint32_t frames = sampleBytes ? list->mBuffers[0].mDataByteSize / sampleBytes : 0;
        for (uint32_t c = 1; c < channels; ++c)
            frames = std::min(frames, list->mBuffers[c].mDataByteSize / sampleBytes);
        d.interleaved.resize(size_t(frames) * sampleBytes * channels);
        for (uint32_t i = 0; i < frames; ++i)
            for (uint32_t c = 0; c < channels; ++c)
                std::memcpy(d.interleaved.data() + (size_t(i) * channels + c) * sampleBytes,
                            static_cast<const uint8_t*>(list->mBuffers[c].mData) + size_t(i) * sampleBytes,
                            sampleBytes);
        buffer->handler()->audioEvent(buffer->input(), reinterpret_cast<short*>(d.interleaved.data()),
                                      unsigned(d.interleaved.size()), d.description);
    } else {
        buffer->handler()->audioEvent(buffer->input(), static_cast<short*>(list->mBuffers[0].mData),
                                      list->mBuffers[0].mDataByteSize, d.description);
    }
    d.expected = QTTimeIncrement(presented, sample->duration());
    d.expecting = true;
}

} // namespace ZELCapture
