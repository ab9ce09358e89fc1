#include "platform/qtkit/SoundSamples.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/qtkit/QTSampleBuffer.h"

namespace platform::qtkit {

namespace {

float sampleAt(const uint8_t* bytes, size_t index, AudioStreamBasicDescription const& format)
{
    if (format.mFormatFlags & kAudioFormatFlagIsFloat) {
        float value;
        std::memcpy(&value, bytes + index * 4, 4);
        return value;
    }
    if (format.mBitsPerChannel == 16) {
        int16_t value;
        std::memcpy(&value, bytes + index * 2, 2);
        return float(value) / 32768.0f;
    }
    int32_t value;
    std::memcpy(&value, bytes + index * 4, 4);
    return float(double(value) / 2147483648.0);
}

} // namespace

bool floatSound(QTSampleBuffer* buffer, FloatSound* sound)
{
    *sound = FloatSound{};
    AudioStreamBasicDescription format{};
    if (!buffer || !buffer->formatDescription()->audioStreamBasicDescription(&format))
        return false;
    bool isFloat = format.mFormatFlags & kAudioFormatFlagIsFloat;
    bool isInteger = format.mFormatFlags & kAudioFormatFlagIsSignedInteger;
    if (format.mFormatID != kAudioFormatLinearPCM || (format.mFormatFlags & kAudioFormatFlagIsBigEndian)
        || format.mChannelsPerFrame == 0 || !(isFloat ? format.mBitsPerChannel == 32
                                                       : isInteger && (format.mBitsPerChannel == 16
                                                                       || format.mBitsPerChannel == 32)))
        return false;
    AudioBufferList* list = buffer->audioBufferListWithOptions(0);
    if (!list)
        return false;
    const uint32_t channels = format.mChannelsPerFrame;
    const size_t bytesPerSample = format.mBitsPerChannel / 8;
    const bool interleaved = !(format.mFormatFlags & kAudioFormatFlagIsNonInterleaved);
    size_t frames;
    if (interleaved) {
        if (list->mNumberBuffers < 1)
            return false;
        frames = list->mBuffers[0].mDataByteSize / (bytesPerSample * channels);
    } else {
        if (list->mNumberBuffers < channels)
            return false;
        frames = SIZE_MAX;
        for (uint32_t c = 0; c < channels; ++c)
            frames = std::min<size_t>(frames, list->mBuffers[c].mDataByteSize / bytesPerSample);
    }
    frames = std::min<size_t>(frames, buffer->numberOfSamples());
    sound->channels = channels;
    sound->sampleRate = format.mSampleRate;
    sound->samples.resize(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            sound->samples[f * channels + c] =
                interleaved ? sampleAt(static_cast<const uint8_t*>(list->mBuffers[0].mData), f * channels + c, format)
                            : sampleAt(static_cast<const uint8_t*>(list->mBuffers[c].mData), f, format);
    return true;
}

} // namespace platform::qtkit
