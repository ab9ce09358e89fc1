#include "output/audio/QTAudioCaptureHandler.h"

#include "core/foundation/ZELAssert.h"
#include "output/audio/AudioInputFormat.h"
#include "output/audio/CompressedPackets.h"
#include "output/quicktime/QTAudioTrack.h"

namespace ZELCapture {

struct QTAudioCaptureHandler::Tracks {
    AudioTrackCreator* creator;
    std::map<AudioInput*, QTAudioTrack*> byInput;

    QTAudioTrack* of(AudioInput* input) const
    {
        auto it = byInput.find(input);
        ZEL_ASSERT(it != byInput.end());
        return it->second;
    }
};

QTAudioCaptureHandler::QTAudioCaptureHandler(AudioTrackCreator* creator)
    : m_tracks(std::make_unique<Tracks>(Tracks{creator, {}}))
{
}

QTAudioCaptureHandler::~QTAudioCaptureHandler() = default;

void QTAudioCaptureHandler::addInput(AudioInput* input)
{
    AudioInputFormat format = AudioInputFormat::of(input);
    m_tracks->byInput[input] =
        m_tracks->creator->createAudioTrack(format.channels, format.sampleRate, format.bitsPerSample, format.formatId);
}

void QTAudioCaptureHandler::audioEvent(AudioInput* input, short* samples, unsigned int bytes,
                                       SoundDescription** description)
{
    m_tracks->of(input)->writeBuffer(samples, int(bytes), description);
}

void QTAudioCaptureHandler::audioEvent(AudioInput* input, short* data, unsigned int bytes, int32_t* packetInfo,
                                       int32_t packetCount, int32_t framesPerPacket, SoundDescription** description)
{
    writeCompressedPackets(m_tracks->of(input), data, bytes, packetInfo, packetCount, framesPerPacket, description);
}

} // namespace ZELCapture
