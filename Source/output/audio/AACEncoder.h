// Interleaved linear PCM into compressed packets ('aac ' by default) through
// an audio converter, handed one by one to an AACEncoderOutput with their
// packet description and a sound description carrying the magic cookie.
// Input is cut into whole packets' worth by a DataDivider; a remainder
// shorter than a packet waits for the next call. One thread at a time.
// Failures throw std::runtime_error "<message>:<result code>".
#pragma once

#include "platform/audiotoolbox/AudioToolbox.h"
#include "platform/quicktime/Sound.h"

namespace ZELCapture {

class AACEncoderOutput {
public:
    virtual ~AACEncoderOutput() = default;
    // One packet; `data` is valid for the call only.
    virtual void aacOutput(void* data, unsigned int size, AudioStreamBasicDescription const& format,
                           AudioStreamPacketDescription const& packet, SoundDescription** description) = 0;
};

class AACEncoderImpl;

class AACEncoder {
public:
    explicit AACEncoder(AudioStreamBasicDescription const& input);
    AACEncoder(AudioStreamBasicDescription const& input, unsigned int format);
    ~AACEncoder();
    AACEncoder(AACEncoder const&) = delete;
    AACEncoder& operator=(AACEncoder const&) = delete;

    // Not owned; must outlive the encode calls that use it.
    void setEncoderOutput(AACEncoderOutput* output);
    // Packets reach the output before this returns.
    void encode(void* data, unsigned int size);
    void setQuality(int quality);
    void setBitRate(int bitsPerSecond);
    AudioStreamBasicDescription outputASBD() const;
    // A new description with the current magic cookie; the caller disposes of it.
    SoundDescription** createOutputSoundDesc() const;
    // Does nothing.
    void flush() const;
    // Bytes of input that make one output packet.
    unsigned int chunkSize() const;

private:
    AACEncoderImpl* m_impl;
};

} // namespace ZELCapture
