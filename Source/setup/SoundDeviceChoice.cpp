#include "setup/SoundDeviceChoice.h"

#include "ZELCapture/ZELException.h"
#include "core/foundation/Settings.h"

namespace ZELCapture {

bool microphoneWanted(RecorderBuilder::CaptureOptions const& o)
{
    return o.soundCaptureMethod == 1 || o.soundCaptureMethod == 3 || !o.audioInput.empty();
}

bool cameraMovieWanted(RecorderBuilder::CaptureOptions const& o)
{
    return !o.cameraInput.empty() || microphoneWanted(o);
}

int soundDeviceSetting()
{
    const int value = Settings::instance()->value("RecorderBuilder::useQTAudioInput", -1);
    if (value < -1 || value > 1)
        throw ZELException("RecorderBuilder: the setting RecorderBuilder::useQTAudioInput must be -1, 0 or 1");
    return value;
}

void applySoundDeviceInputSettings(bool* usePortAudio)
{
    const int value = soundDeviceSetting();
    if (value == 0)
        *usePortAudio = true;
    else if (value == 1)
        *usePortAudio = false;
}

} // namespace ZELCapture
