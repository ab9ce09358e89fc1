#include "output/quicktime/QTAudioHandler.h"

#include <syslog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include "ZELCapture/AudioInput.h"
#include "ZELCapture/AudioLevelContainer.h"
#include "ZELCapture/ZELException.h"
#include "core/foundation/Settings.h"
#include "core/foundation/ZELAssert.h"
#include "output/audio/AudioInputFormat.h"
#include "output/audio/CompressedPackets.h"
#include "output/quicktime/QTAudioTrack.h"
#include "output/quicktime/QTWriter.h"
#include "platform/corefoundation/CoreFoundation.h"

namespace ZELCapture {
namespace {

AudioStreamBasicDescription formatOf(SoundDescription** description)
{
    AudioStreamBasicDescription f{};
    QTSoundDescriptionGetProperty(description, kQTPropertyClass_SoundDescription,
                                  kQTSoundDescriptionPropertyID_AudioStreamBasicDescription, sizeof f, &f, nullptr);
    return f;
}

double secondsOf(unsigned int bytes, AudioStreamBasicDescription const& f)
{
    if (f.mBytesPerFrame == 0 || f.mSampleRate <= 0)
        return 0;
    return double(bytes / f.mBytesPerFrame) / f.mSampleRate;
}

} // namespace

void AACWriter::aacOutput(void* data, unsigned int size, AudioStreamBasicDescription const& format,
                          AudioStreamPacketDescription const&, SoundDescription** description)
{
    m_track->writeSample(static_cast<unsigned char*>(data), long(size), long(format.mFramesPerPacket), description, 1,
                         nullptr);
}

QTAudioHandler::QTAudioHandler(QTWriter* writer, unsigned int audioFormat)
    : m_writer(writer), m_pausing(false), m_compress(true), m_levelContainer(nullptr), m_audioFormat(audioFormat)
{
}

QTAudioHandler::~QTAudioHandler()
{
    dropPending();
    Object::setObject(m_levelContainer, static_cast<AudioLevelContainer*>(nullptr));
}

void QTAudioHandler::dropPending()
{
    for (AudioEventInfo* e : m_pending)
        delete e;
    m_pending.clear();
}

void QTAudioHandler::setIsCompressed(bool compressed)
{
    PthreadMutex::Lock g(m_mutex);
    m_compress = compressed;
}

void QTAudioHandler::startCapture() { ZEL_ASSERT(false); }
void QTAudioHandler::stoppingCapture() { ZEL_ASSERT(false); }
void QTAudioHandler::stopCapture() { ZEL_ASSERT(false); }

void QTAudioHandler::addInput(AudioInput* input)
{
    PthreadMutex::Lock g(m_mutex);
    AudioInputFormat format = AudioInputFormat::of(input);
    QTAudioTrack* track =
        m_writer->createAudioTrack(format.channels, format.sampleRate, format.bitsPerSample, format.formatId);
    InputState& state = m_inputs[input];
    state = InputState{};
    state.track = track;
}

QTAudioHandler::InputState& QTAudioHandler::stateOf(AudioInput* input)
{
    auto it = m_inputs.find(input);
    ZEL_ASSERT(it != m_inputs.end());
    return it->second;
}

void QTAudioHandler::makeEncoder(InputState& state, SoundDescription** description)
{
    state.encoderTried = true;
    AudioStreamBasicDescription format = formatOf(description);
    int quality = Settings::instance()->value("RealtimeQTCapture::micQuality", 64);
    for (unsigned int candidate : {m_audioFormat, unsigned(kAudioFormatAppleLossless)}) {
        try {
            auto encoder = std::make_unique<AACEncoder>(format, candidate);
            encoder->setQuality(quality);
            state.encoder = std::move(encoder);
            return;
        } catch (std::exception const& e) {
            std::printf("error creating encoder:\"%s\"\n", e.what());
            std::fflush(stdout);
        }
    }
}

void QTAudioHandler::writeEvent(InputState& state, unsigned char* samples, unsigned int bytes,
                                SoundDescription** description)
{
    AudioStreamBasicDescription format = formatOf(description);
    if (state.encoder) {
        AACWriter writer(state.track);
        state.encoder->setEncoderOutput(&writer);
        state.encoder->encode(samples, bytes);
        state.encoder->setEncoderOutput(nullptr);
        state.secondsRecorded += secondsOf(bytes, format);
        return;
    }
    if (format.mBytesPerFrame == 0)
        throw ZELException("QTAudioHandler: uncompressed sound without a frame size");
    // A frame split between two buffers is joined, not dropped: a lost part
    // would shift every later sample.
    std::vector<unsigned char> joined;
    unsigned char* data = samples;
    unsigned int size = bytes;
    if (!state.partialFrame.empty()) {
        joined = state.partialFrame;
        joined.insert(joined.end(), samples, samples + bytes);
        data = joined.data();
        size = unsigned(joined.size());
    }
    unsigned int whole = size - size % format.mBytesPerFrame;
    std::vector<unsigned char> rest(data + whole, data + size);
    if (whole)
        state.track->writeBuffer(reinterpret_cast<short*>(data), int(whole), description);
    state.partialFrame.swap(rest);
    state.secondsRecorded += secondsOf(whole, format);
}

void QTAudioHandler::audioEvent(AudioInput* input, short* samples, unsigned int bytes, SoundDescription** description)
{
    PthreadMutex::Lock g(m_mutex);
    InputState& state = stateOf(input);
    if (m_compress && !state.encoderTried)
        makeEncoder(state, description);
    if (m_pausing)
        m_pending.push_back(new AudioEventInfo(input, samples, bytes, description));
    else
        writeEvent(state, reinterpret_cast<unsigned char*>(samples), bytes, description);
    updateLevelContainer(reinterpret_cast<unsigned char*>(samples), bytes, description, input->getUid());
}

void QTAudioHandler::audioEvent(AudioInput* input, short* data, unsigned int bytes, int32_t* packetInfo,
                                int32_t packetCount, int32_t framesPerPacket, SoundDescription** description)
{
    QTAudioTrack* track = nullptr;
    {
        PthreadMutex::Lock g(m_mutex);
        track = stateOf(input).track;
    }
    writeCompressedPackets(track, data, bytes, packetInfo, packetCount, framesPerPacket, description);
    updateLevelContainer(reinterpret_cast<unsigned char*>(data), bytes, description, input->getUid());
}

// Whatever the catching up throws, the held-back events go and the pause is over.
struct QTAudioHandler::PauseEnd {
    QTAudioHandler* handler;
    ~PauseEnd()
    {
        handler->dropPending();
        handler->m_pausing = false;
    }
};

double QTAudioHandler::pausingCapture(double)
{
    PthreadMutex::Lock g(m_mutex);
    m_pausing = true;
    return maxSecondsLocked();
}

void QTAudioHandler::pauseCapture(double pausePoint)
{
    PthreadMutex::Lock g(m_mutex);
    PauseEnd end{this};
    for (AudioEventInfo* e : m_pending) {
        InputState& state = stateOf(e->m_input);
        // Each input's own count: one input's sound never moves another's cut.
        if (!(pausePoint > state.secondsRecorded))
            continue;
        std::cout << "---catching up qt audio" << std::endl;
        AudioStreamBasicDescription format = formatOf(e->m_description);
        unsigned int bytes = e->m_bytes;
        if (state.secondsRecorded + secondsOf(bytes, format) > pausePoint) {
            double frames = std::ceil(format.mSampleRate * (pausePoint - state.secondsRecorded));
            bytes = std::min(bytes, unsigned(frames) * format.mBytesPerFrame);
        }
        writeEvent(state, e->m_samples, bytes, e->m_description);
    }
}

void QTAudioHandler::unpauseCapture()
{
    PthreadMutex::Lock g(m_mutex);
    if (!m_pausing)
        return;
    PauseEnd end{this};
    for (AudioEventInfo* e : m_pending)
        writeEvent(stateOf(e->m_input), e->m_samples, e->m_bytes, e->m_description);
}

double QTAudioHandler::maxSecondsLocked() const
{
    double most = 0;
    for (auto const& [input, state] : m_inputs)
        most = std::max(most, state.secondsRecorded);
    return most;
}

double QTAudioHandler::maxSecondsRecorded() const
{
    PthreadMutex::Lock g(m_mutex);
    return maxSecondsLocked();
}

double QTAudioHandler::minSecondsRecorded() const
{
    PthreadMutex::Lock g(m_mutex);
    if (m_inputs.empty())
        return 0;
    double least = m_inputs.begin()->second.secondsRecorded;
    for (auto const& [input, state] : m_inputs)
        least = std::min(least, state.secondsRecorded);
    return least;
}

double QTAudioHandler::pauseBufferLength()
{
    PthreadMutex::Lock g(m_mutex);
    double total = 0;
    for (AudioEventInfo* e : m_pending)
        total += secondsOf(e->m_bytes, formatOf(e->m_description));
    return total;
}

void QTAudioHandler::setLevelContainer(AudioLevelContainer* container)
{
    Object::setObject(m_levelContainer, container);
}

void QTAudioHandler::updateLevelContainer(unsigned char* samples, unsigned int bytes, SoundDescription** description,
                                          std::string key)
{
    if (!m_levelContainer)
        return;
    AudioStreamBasicDescription f = formatOf(description);
    if (f.mBytesPerFrame == 0 || f.mChannelsPerFrame == 0)
        return;
    unsigned int frames = bytes / f.mBytesPerFrame;
    bool interleaved = !(f.mFormatFlags & kAudioFormatFlagIsNonInterleaved);
    unsigned int count = interleaved ? frames * f.mChannelsPerFrame : frames;
    unsigned int sampleSize = interleaved ? f.mBytesPerFrame / f.mChannelsPerFrame : f.mBytesPerFrame;
    bool native = f.mFormatID == kAudioFormatLinearPCM && !(f.mFormatFlags & kAudioFormatFlagIsBigEndian);
    if (f.mFormatFlags & kAudioFormatFlagIsFloat) {
        if (sampleSize == 4)
            m_levelContainer->updateLevelWithFloat32Samples(reinterpret_cast<float*>(samples), count, key, native);
        else if (sampleSize == 8)
            m_levelContainer->updateLevelWithFloat64Samples(reinterpret_cast<double*>(samples), count, key, native);
        else
            syslog(LOG_WARNING, "Unsupported floating point sampleSize:%d", int(sampleSize));
        return;
    }
    bool isSigned = f.mFormatFlags & kAudioFormatFlagIsSignedInteger;
    bool packed = f.mFormatFlags & kAudioFormatFlagIsPacked;
    bool high = f.mFormatFlags & kAudioFormatFlagIsAlignedHigh;
    if (isSigned && packed)
        m_levelContainer->updateLevelWithPackedSignedIntegerSamples(samples, count, key, native, sampleSize);
    else if (isSigned)
        m_levelContainer->updateLevelWithUnpackedSignedIntegerSamples(samples, count, key, native, sampleSize, high);
    else if (packed)
        m_levelContainer->updateLevelWithPackedUnsignedIntegerSamples(samples, count, key, native, sampleSize);
    else
        m_levelContainer->updateLevelWithUnpackedUnsignedIntegerSamples(samples, count, key, native, sampleSize, high);
}

} // namespace ZELCapture
