// A sound input: a MediaInput that feeds one AudioCaptureHandler.
#pragma once

#include <cstdint>

#include "ZELCapture/MediaInput.h"

namespace ZELCapture {

class AudioCaptureHandler;

class AudioInput : public MediaInput {
public:
    AudioInput(unsigned int channels, unsigned int sampleRate, unsigned int bitsPerSample, unsigned int formatId);
    // Releases the handler.
    ~AudioInput() override;

    // The unique identifier of the sound device.
    virtual std::string getUid() const = 0;
    void getCaptureHandlers(std::set<CaptureHandler*>* handlers) override;

    // Retains `handler` and releases the one it replaces; null throws
    // ZELException and keeps the handler. Set-up thread only.
    void setCaptureHandler(AudioCaptureHandler* handler);

protected:
    uint32_t m_sampleRate; // 0 may stand for the device's default
    uint32_t m_channels;
    uint32_t m_bitsPerSample;
    uint32_t m_formatId; // 'lpcm' for linear PCM
    AudioCaptureHandler* m_captureHandler;
};

} // namespace ZELCapture
