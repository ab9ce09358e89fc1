#include "inputs/audio/QTAudioBuffer.h"

#include "platform/qtkit/QTSampleBuffer.h"

namespace ZELCapture {

QTAudioBuffer::QTAudioBuffer(QTSampleBuffer* sampleBuffer, AudioInput* input, AudioCaptureHandler* handler)
    : m_sampleBuffer(sampleBuffer), m_input(input), m_handler(handler)
{
    m_sampleBuffer->retain();
    m_sampleBuffer->incrementSampleUseCount();
}

QTAudioBuffer::~QTAudioBuffer()
{
    m_sampleBuffer->decrementSampleUseCount();
    m_sampleBuffer->release();
}

} // namespace ZELCapture
