// The system-audio input: records what the computer plays through the
// loop-back device "Soundflower" (2 in, 2 out), which it makes the default
// output from prepare to stop. A full-duplex stream plays what it records on
// to the output device that was the default before, so the user keeps hearing
// it; pause stops recording, never the sound.
//
// Threads as for PortAudioInput; default-output changes by others during the
// recording are reported on the Core Audio notification thread
// ("%deviceChanged"). The default output saved at prepare is restored at stop,
// when a prepare fails after switching, on a failure, and when the input is
// destroyed without a stop.
#pragma once

#include <atomic>

#include "inputs/audio/PortAudioInput.h"

namespace ZELCapture {

class SystemAudioInput : public PortAudioInput {
public:
    // Throws SetupException "invalid rtaudio device id" without a loop-back device.
    SystemAudioInput();
    ~SystemAudioInput() override;

    // The PortAudio index of the loop-back device (the last one with
    // "Soundflower" in its name and exactly 2 input and 2 output channels), or -1.
    static int soundflowerDeviceID();
    // Makes the device at this PortAudio index the default output. Throws
    // SetupException ("cant get audio devices size", "cant get audio devices",
    // "attempt to switch to specified device failed").
    static void switchOutputDevice(unsigned int deviceIndex);

    void prepareCapture() override;
    void startCapture() override;
    void pauseCapture() override;
    void unpauseCapture() override;
    void stopCapture() override;
    int state() const override;
    std::string name() const override { return "SystemAudioInput"; }

    void errorOccured() override;

    // How many of a callback's `frameCount` input frames were captured before
    // stream time `time`.
    static unsigned long framesBefore(double time, const PaStreamCallbackTimeInfo* timeInfo, unsigned long frameCount);
    // Records silence for the frames lost between the last recorded buffer
    // and this one; the callback's thread.
    static void recordSilenceOfLostBuffers(const PaStreamCallbackTimeInfo* timeInfo, unsigned long frameCount,
                                           unsigned long statusFlags, RecordData* data);
    static int recordCallback(const void* input, void* output, unsigned long frameCount,
                              const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags, void* userData);

private:
    // Restores the saved default output once; false when there was nothing to restore.
    bool restoreOutput();

    int m_savedOutputDevice; // PortAudio index, -1 for none
    uint32_t m_savedOutputId; // its Core Audio device, which the restore looks for
    std::atomic<int> m_state;
    std::atomic<bool> m_restorePending; // the default output was switched and not yet restored
};

} // namespace ZELCapture
