// Writes the sound of its audio inputs into a movie another component owns:
// one sound track per input, encoded (the owner's format, else Apple
// Lossless, else uncompressed) with one encoder per input, held back while a
// pause is negotiated and written exactly up to the common pause point, and
// metered into a level container.
//
// Threads: audio events come on the inputs' threads, the pause operations
// and queries on the Recorder's thread; one mutex serialises them. The
// handler never calls back into its owner.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/PthreadMutex.h"
#include "output/audio/AACEncoder.h"
#include "output/audio/AudioEventInfo.h"

class QTWriter;
class QTAudioTrack;

namespace ZELCapture {

// Writes each encoded packet as one sample of its track.
class AACWriter : public AACEncoderOutput {
public:
    explicit AACWriter(QTAudioTrack* track) : m_track(track) {}
    void aacOutput(void* data, unsigned int size, AudioStreamBasicDescription const& format,
                   AudioStreamPacketDescription const& packet, SoundDescription** description) override;

private:
    QTAudioTrack* m_track;
};

class QTAudioHandler : public AudioCaptureHandler {
public:
    // `writer` is borrowed and must outlive the handler.
    QTAudioHandler(QTWriter* writer, unsigned int audioFormat);
    ~QTAudioHandler() override;

    // Before the first event: off writes uncompressed sound.
    void setIsCompressed(bool compressed);

    // Not forwarded by the owners: broken invariants.
    void startCapture() override;
    void stoppingCapture() override;
    void stopCapture() override;
    // Starts holding events back; returns the seconds recorded.
    double pausingCapture(double secondsRecorded) override;
    // Writes what was held up to `pausePoint` and drops the rest.
    void pauseCapture(double pausePoint) override;
    // Ends a hold-back that no pauseCapture closed (a pause that timed out):
    // what was held is written.
    void unpauseCapture() override;
    int getNumScreenFramesWritten() override { return 0; }
    // The longest and the shortest sound written among the inputs.
    double maxSecondsRecorded() const override;
    double minSecondsRecorded() const override;
    // Seconds of the events held back.
    double pauseBufferLength() override;

    // A new track for the input (in place of an earlier one).
    void addInput(AudioInput* input) override;
    void audioEvent(AudioInput* input, short* samples, unsigned int bytes, SoundDescription** description) override;
    // Already encoded packets: `packetInfo` points at `packetCount`
    // AudioStreamPacketDescriptions of `data`.
    void audioEvent(AudioInput* input, short* data, unsigned int bytes, int32_t* packetInfo, int32_t packetCount,
                    int32_t framesPerPacket, SoundDescription** description) override;
    void setLevelContainer(AudioLevelContainer* container) override;
    AudioLevelContainer* getLevelContainer() override { return m_levelContainer; }

    void updateLevelContainer(unsigned char* samples, unsigned int bytes, SoundDescription** description,
                              std::string key);

private:
    struct InputState {
        QTAudioTrack* track = nullptr;
        std::unique_ptr<AACEncoder> encoder;
        bool encoderTried = false;
        double secondsRecorded = 0;
        std::vector<unsigned char> partialFrame; // uncompressed bytes short of a whole frame
    };

    InputState& stateOf(AudioInput* input);
    void makeEncoder(InputState& state, SoundDescription** description);
    void writeEvent(InputState& state, unsigned char* samples, unsigned int bytes, SoundDescription** description);
    double maxSecondsLocked() const;
    void dropPending();
    struct PauseEnd; // drops the held-back events and ends the pause on leaving a scope

    QTWriter* m_writer;
    std::map<AudioInput*, InputState> m_inputs;
    std::list<AudioEventInfo*> m_pending;
    bool m_pausing;
    bool m_compress;
    mutable PthreadMutex m_mutex;
    AudioLevelContainer* m_levelContainer;
    unsigned int m_audioFormat;
};

} // namespace ZELCapture
