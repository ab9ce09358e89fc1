#include "ZELCapture/AudioInput.h"

#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/ZELException.h"

namespace ZELCapture {

AudioInput::AudioInput(unsigned int channels, unsigned int sampleRate, unsigned int bitsPerSample,
                       unsigned int formatId)
    : m_sampleRate(sampleRate), m_channels(channels), m_bitsPerSample(bitsPerSample), m_formatId(formatId),
      m_captureHandler(nullptr)
{
}

AudioInput::~AudioInput()
{
    if (m_captureHandler)
        m_captureHandler->release();
}

void AudioInput::getCaptureHandlers(std::set<CaptureHandler*>* handlers)
{
    if (m_captureHandler)
        handlers->insert(m_captureHandler);
}

void AudioInput::setCaptureHandler(AudioCaptureHandler* handler)
{
    if (!handler)
        throw ZELException("Setting MediaInput's capture handler to NULL.");
    Object::setObject(m_captureHandler, handler);
}

} // namespace ZELCapture
