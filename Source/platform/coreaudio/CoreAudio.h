// The Core Audio hardware layer as the framework calls it: the device list, the
// system's default output device and its switching, device UIDs, liveness,
// volume and property listeners.
//
// The device list is PortAudio's device list, in PortAudio's order, so the
// position of a device in 'dev#' is its PortAudio device index. JACK devices
// (one per JACK client) are watched through a JACK client of this layer: a
// client or its ports leaving the server takes the device out of the list and
// makes it not alive. The default output device is kept per JACK server and per
// user in a small record that every process of ours reads (see
// DefaultOutputRecord.h); programs that play sound connect to it. The capture
// devices of the capture-device layer are listed too (addCaptureDevice).
// Volumes are kept in this process (there is no hardware mixer behind JACK).
//
// Threads: every call may come from any thread. Listeners run on the layer's
// own notification thread, one at a time. Removing a listener waits until a
// call of it in flight has returned, except on the notification thread itself,
// where a listener may remove itself or others.
#pragma once

#include <cstdint>
#include <string>

#include "platform/corefoundation/CoreFoundation.h"

typedef int32_t OSStatus;
typedef uint32_t AudioObjectID;
typedef AudioObjectID AudioDeviceID;
typedef uint32_t AudioHardwarePropertyID;
typedef uint32_t AudioDevicePropertyID;

struct AudioTimeStamp;

// Translates a value of one kind into another ('duid': CFStringRef UID -> AudioDeviceID).
struct AudioValueTranslation {
    void* mInputData;
    uint32_t mInputDataSize;
    void* mOutputData;
    uint32_t mOutputDataSize;
};

typedef OSStatus (*AudioHardwarePropertyListenerProc)(AudioHardwarePropertyID inPropertyID, void* inClientData);
typedef OSStatus (*AudioDevicePropertyListenerProc)(AudioDeviceID inDevice, uint32_t inChannel, Boolean isInput,
                                                    AudioDevicePropertyID inPropertyID, void* inClientData);

enum : AudioDeviceID { kAudioDeviceUnknown = 0 };

enum : uint32_t {
    kAudioHardwarePropertyDevices = 0x64657623,              // 'dev#': AudioDeviceID[]
    kAudioHardwarePropertyDefaultOutputDevice = 0x644F7574,  // 'dOut': AudioDeviceID, settable
    kAudioHardwarePropertyDefaultInputDevice = 0x64496E20,   // 'dIn ': AudioDeviceID
    kAudioHardwarePropertyDeviceForUID = 0x64756964,         // 'duid': AudioValueTranslation
    kAudioDevicePropertyDeviceUID = 0x75696420,              // 'uid ': CFStringRef, the caller releases it
    kAudioDevicePropertyDeviceName = 0x6E616D65,             // 'name': C string
    kAudioDevicePropertyDeviceIsAlive = 0x6C69766E,          // 'livn': uint32_t 0 or 1
    kAudioDevicePropertyVolumeScalar = 0x766F6C6D,           // 'volm': float32 0..1, settable
    kAudioDevicePropertyPreferredChannelsForStereo = 0x64636832, // 'dch2': uint32_t[2]
};

enum : OSStatus {
    kAudioHardwareNoError = 0,
    kAudioHardwareNotRunningError = 0x73746F70,        // 'stop'
    kAudioHardwareUnspecifiedError = 0x77686174,       // 'what'
    kAudioHardwareUnknownPropertyError = 0x77686F3F,   // 'who?'
    kAudioHardwareBadPropertySizeError = 0x2173697A,   // '!siz'
    kAudioHardwareIllegalOperationError = 0x6E6F7065,  // 'nope'
    kAudioHardwareBadDeviceError = 0x21646576,         // '!dev'
    kAudioHardwareUnsupportedOperationError = 0x756E6F70, // 'unop'
};

// Size of a hardware property's value and whether it can be set.
OSStatus AudioHardwareGetPropertyInfo(AudioHardwarePropertyID id, uint32_t* outSize, Boolean* outWritable);
// Fills at most *ioSize bytes and answers the size used in *ioSize.
OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID id, uint32_t* ioSize, void* outData);
OSStatus AudioHardwareSetProperty(AudioHardwarePropertyID id, uint32_t size, const void* data);
// Runs `proc(id, clientData)` on the notification thread after each change of `id`.
OSStatus AudioHardwareAddPropertyListener(AudioHardwarePropertyID id, AudioHardwarePropertyListenerProc proc,
                                          void* clientData);
// Removes every registration of `proc` for `id`.
OSStatus AudioHardwareRemovePropertyListener(AudioHardwarePropertyID id, AudioHardwarePropertyListenerProc proc);

// `channel` 0 is the master element; `isInput` picks the device's input or output side.
OSStatus AudioDeviceGetPropertyInfo(AudioDeviceID device, uint32_t channel, Boolean isInput, AudioDevicePropertyID id,
                                    uint32_t* outSize, Boolean* outWritable);
OSStatus AudioDeviceGetProperty(AudioDeviceID device, uint32_t channel, Boolean isInput, AudioDevicePropertyID id,
                                uint32_t* ioSize, void* outData);
OSStatus AudioDeviceSetProperty(AudioDeviceID device, const AudioTimeStamp* when, uint32_t channel, Boolean isInput,
                                AudioDevicePropertyID id, uint32_t size, const void* data);
// 'livn' listeners run when the device leaves the system.
OSStatus AudioDeviceAddPropertyListener(AudioDeviceID device, uint32_t channel, Boolean isInput,
                                        AudioDevicePropertyID id, AudioDevicePropertyListenerProc proc,
                                        void* clientData);
OSStatus AudioDeviceRemovePropertyListener(AudioDeviceID device, uint32_t channel, Boolean isInput,
                                           AudioDevicePropertyID id, AudioDevicePropertyListenerProc proc);

namespace platform::coreaudio {

// Returns once no listener call is running on the notification thread (at
// once on that thread). An owner whose listener removed itself from inside its
// own call waits here before it goes away, so that call has ended.
void waitForListenerCalls();

// Sound devices that only the capture-device layer knows (its simulated
// microphones and cameras with sound): listed after PortAudio's devices,
// under their capture-device unique IDs as UIDs, with `inputs` input
// channels and no outputs, so 'duid' finds them and their input volumes
// can be read and set. Adding a UID again replaces the entry. Any thread.
void addCaptureDevice(std::string const& uid, std::string const& name, int inputs);
void removeCaptureDevice(std::string const& uid);
// The gain the input volumes give channel `channel` (from 1) of the device
// listed under `uid`: the master element's scalar times the channel's; 1 for
// a device the list has not shown yet. Cheap (no refresh); any thread.
float captureDeviceInputGain(std::string const& uid, uint32_t channel);

} // namespace platform::coreaudio
