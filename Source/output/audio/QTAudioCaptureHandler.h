// Writes each audio input's sound, as it comes, into a sound track that a
// host-supplied creator makes for the input; keeps no time and ignores the
// pause protocol. For hosts that assemble their own recordings: the
// framework itself makes none.
//
// Threads: no lock of its own; each input's events must come from one thread
// at a time, addInput before the events.
#pragma once

#include <map>
#include <memory>

#include "ZELCapture/CaptureHandler.h"

class QTAudioTrack;

namespace ZELCapture {

// Implemented by the host: a new sound track for an input of this format.
// The host keeps the tracks (the handler never deletes one).
class AudioTrackCreator {
public:
    virtual ~AudioTrackCreator() = default;
    virtual QTAudioTrack* createAudioTrack(unsigned int channels, unsigned int sampleRate, unsigned int bitsPerSample,
                                           unsigned long format) = 0;
};

class QTAudioCaptureHandler : public AudioCaptureHandler {
public:
    // `creator` is borrowed and must outlive the handler.
    explicit QTAudioCaptureHandler(AudioTrackCreator* creator);
    ~QTAudioCaptureHandler() override;

    void startCapture() override {}
    void stoppingCapture() override {}
    void stopCapture() override {}
    double pausingCapture(double) override { return 0.0; }
    void pauseCapture(double) override {}
    void unpauseCapture() override {}
    int getNumScreenFramesWritten() override { return 0; }
    double maxSecondsRecorded() const override { return 0.0; }
    double minSecondsRecorded() const override { return 0.0; }
    double pauseBufferLength() override { return 0.0; }

    // A new track for the input, in place of an earlier one.
    void addInput(AudioInput* input) override;
    // An event from an input never added is a broken invariant.
    void audioEvent(AudioInput* input, short* samples, unsigned int bytes, SoundDescription** description) override;
    // Already encoded packets: `packetInfo` points at `packetCount`
    // AudioStreamPacketDescriptions of `data`.
    void audioEvent(AudioInput* input, short* data, unsigned int bytes, int32_t* packetInfo, int32_t packetCount,
                    int32_t framesPerPacket, SoundDescription** description) override;

private:
    struct Tracks;
    std::unique_ptr<Tracks> m_tracks;
};

} // namespace ZELCapture
