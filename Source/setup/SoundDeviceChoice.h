// What decides the sound and camera steps of the builder: whether the camera
// movie is made, whether a microphone goes into it, and through which layer.
// Plain functions of the record and the settings; the set-up thread.
#pragma once

#include "ZELCapture/RecorderBuilder.h"

namespace ZELCapture {

// The camera movie is made for a camera, a microphone wanted or a microphone named.
bool cameraMovieWanted(RecorderBuilder::CaptureOptions const& options);
// A microphone goes into the camera movie: wanted (sound method 1 or 3) or named.
bool microphoneWanted(RecorderBuilder::CaptureOptions const& options);

// The setting "RecorderBuilder::useQTAudioInput": -1 keeps the builder's
// choice, 0 forces PortAudio, 1 the capture-device layer. Any other value
// throws ZELException.
int soundDeviceSetting();
// Applies the setting to the builder's choice.
void applySoundDeviceInputSettings(bool* usePortAudio);

} // namespace ZELCapture
