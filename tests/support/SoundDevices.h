// The sound devices on the run's JACK server, by name: the tests make the
// user's speakers (or another device) the default output, as on a desk.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/coreaudio/CoreAudio.h"

namespace zeltest {

inline std::string deviceName(AudioDeviceID id)
{
    char name[256] = {};
    uint32_t size = sizeof name;
    if (AudioDeviceGetProperty(id, 0, false, kAudioDevicePropertyDeviceName, &size, name) != 0)
        return {};
    return name;
}

inline void makeDefaultOutput(std::string const& name)
{
    uint32_t size = 0;
    ASSERT_EQ(0, AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr));
    std::vector<AudioDeviceID> ids(size / 4);
    ASSERT_EQ(0, AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, ids.data()));
    for (AudioDeviceID id : ids)
        if (deviceName(id) == name) {
            ASSERT_EQ(0, AudioHardwareSetProperty(kAudioHardwarePropertyDefaultOutputDevice, sizeof id, &id));
            return;
        }
    FAIL() << "no device " << name;
}

} // namespace zeltest
