// Writes the system-audio sound as a WAV file ("audiotrack0.wav" beside the
// movie) through the audiofile library: 32-bit float, 2 channels, 44100 Hz,
// little-endian, whatever the events' descriptions say. Takes part in the
// pause protocol (events held back from pausingCapture, written up to the
// pause point at pauseCapture), syncs the file every 2 s of sound, and stops
// the data at the limit (6057 s, where the file nears 2 GiB), telling the
// host once with "%wavLimit".
//
// Threads: events on the system-audio input's write thread, the pause
// operations and queries on the Recorder's; one lock serialises them.
// Write failures throw ZELException on the calling thread.
#pragma once

#include <memory>
#include <string>

#include "ZELCapture/CaptureHandler.h"

namespace ZELCapture {

class WavCaptureHandlerImpl;

class WavCaptureHandler : public AudioCaptureHandler {
public:
    // Nothing is opened yet.
    explicit WavCaptureHandler(const std::string& path);
    // A handler whose data stops at `limitSeconds` instead (for tests).
    WavCaptureHandler(const std::string& path, double limitSeconds);
    // Closes a file still open.
    ~WavCaptureHandler() override;

    // With an input: creates (replaces) the file, 0 s recorded. Throws
    // SetupException when the file cannot be created.
    void startCapture() override;
    void stoppingCapture() override {}
    // Closes the file; again: nothing.
    void stopCapture() override;
    double pausingCapture(double elapsed) override;
    void pauseCapture(double pausePoint) override;
    // After a pause that never reached pauseCapture (it timed out): writes
    // what was held back and ends holding.
    void unpauseCapture() override;
    int getNumScreenFramesWritten() override { return 0; }
    double maxSecondsRecorded() const override;
    double minSecondsRecorded() const override;
    double pauseBufferLength() override;

    // Exactly one input; a second throws ZELException.
    void addInput(AudioInput* input) override;
    // Interleaved stereo 32-bit float at 44100 Hz; a frame split between two
    // events is joined, not dropped.
    void audioEvent(AudioInput* input, short* samples, unsigned int bytes, SoundDescription** description) override;
    // Not supported: a broken invariant (assertion "false").
    void audioEvent(AudioInput* input, short* data, unsigned int bytes, int32_t* packetInfo, int32_t packetCount,
                    int32_t framesPerPacket, SoundDescription** description) override;

    // Makes the WAV file an interrupted recording left at `path` valid,
    // holding every whole frame that reached it. False (with a line on
    // standard error) when the file is not such a WAV file or cannot be
    // rewritten; the file is then unchanged.
    static bool recover(std::string const& path);

private:
    std::unique_ptr<WavCaptureHandlerImpl> m_pimpl;
};

} // namespace ZELCapture
