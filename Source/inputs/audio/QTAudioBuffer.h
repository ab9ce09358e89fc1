// One block of microphone sound on its way from the capture layer's thread
// to the sound actor: the sample buffer (one reference and one use count
// held for the payload's life), and the input and handler it belongs to
// (not held: they outlive the recording).
#pragma once

class QTSampleBuffer;

namespace ZELCapture {

class AudioInput;
class AudioCaptureHandler;

class QTAudioBuffer {
public:
    QTAudioBuffer(QTSampleBuffer* sampleBuffer, AudioInput* input, AudioCaptureHandler* handler);
    ~QTAudioBuffer();
    QTAudioBuffer(QTAudioBuffer const&) = delete;
    QTAudioBuffer& operator=(QTAudioBuffer const&) = delete;

    QTSampleBuffer* sampleBuffer() const { return m_sampleBuffer; }
    AudioInput* input() const { return m_input; }
    AudioCaptureHandler* handler() const { return m_handler; }

private:
    QTSampleBuffer* m_sampleBuffer;
    AudioInput* m_input;
    AudioCaptureHandler* m_handler;
};

} // namespace ZELCapture
