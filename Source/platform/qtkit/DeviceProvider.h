// Where capture devices come from. The QTKit layer knows devices only
// through providers: the simulated devices that tests script
// (SimulatedDevices.h) are one; a provider over V4L2 or PipeWire can be
// added beside it without touching the layer's users.
//
// Threads: a provider's calls may come from any thread. A stream delivers on
// threads of its own and must follow the contract of DeviceStream::stop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audiotoolbox/AudioToolbox.h"
#include "platform/corevideo/CoreVideo.h"
#include "platform/qtkit/QTTime.h"

namespace platform::qtkit {

// What the device list shows of one device.
struct DeviceInfo {
    std::string uniqueID;             // stable across runs and plugging: what hosts store
    std::string modelUniqueID;
    std::string localizedDisplayName; // shown to the user and in error texts
    std::vector<std::string> mediaTypes; // QTMediaTypeVideo, QTMediaTypeSound, QTMediaTypeMuxed
    bool connected = true;
};

// One picture as a device delivers it.
struct VideoFrameData {
    CVPixelBufferRef pixelBuffer; // borrowed for the call; retain to keep it
    QTTime presentationTime;
    QTTime duration;
    uint64_t hostTime; // CVGetCurrentHostTime() when the frame was captured
};

// One block of sound as a device delivers it.
struct AudioData {
    AudioStreamBasicDescription format;
    std::vector<uint8_t> channelLayout; // an AudioChannelLayout's bytes, or empty
    // Interleaved sound: one block; non-interleaved: one block per channel.
    std::vector<std::vector<uint8_t>> buffers;
    uint32_t frameCount;
    QTTime presentationTime; // on the sample rate's scale
    QTTime duration;
    uint64_t hostTime;
};

// What a running stream reports to, on the stream's own threads: frames one
// at a time, sound blocks one at a time (a device with both may deliver
// them on two threads).
class StreamSink {
public:
    virtual ~StreamSink() = default;
    virtual void videoFrame(VideoFrameData const& frame) = 0;
    virtual void audioData(AudioData const& audio) = 0;
    // The device went away: no delivery follows.
    virtual void deviceLost() = 0;
    // The device failed while running (a QTKit error code and its text).
    virtual void runtimeError(long code, std::string const& description) = 0;
};

// An opened device's media.
class DeviceStream {
public:
    virtual ~DeviceStream() = default;
    // Begins delivering to `sink`, which must stay valid until stop()
    // returns. False when the device cannot run (it then delivers nothing).
    virtual bool start(StreamSink* sink) = 0;
    // Ends delivery: when it returns no call to the sink is running and none
    // will follow. Called from inside a sink call (on the stream's own
    // thread) it returns without waiting, and nothing follows that call.
    // Stopping a stream that is not running does nothing.
    virtual void stop() = 0;
    // Whether the device may join a capture session now; false with a QTKit
    // error code and a text.
    virtual bool canJoinSession(long* /*errorCode*/, std::string* /*errorText*/) { return true; }
};

class DeviceProvider {
public:
    virtual ~DeviceProvider() = default;
    // The devices present now.
    virtual std::vector<DeviceInfo> devices() = 0;
    // Opens the device for capture. Null when it cannot be opened, with a
    // QTKit error code (QTErrorDeviceNotConnected, ...) and a text.
    virtual std::unique_ptr<DeviceStream> openStream(std::string const& uniqueID, long* errorCode,
                                                     std::string* errorText) = 0;
};

// Providers the device list is made of, asked in the order they were added.
// The simulated provider is present from the start. Any thread.
void addDeviceProvider(std::shared_ptr<DeviceProvider> provider);
void removeDeviceProvider(DeviceProvider* provider);
std::vector<std::shared_ptr<DeviceProvider>> deviceProviders();

} // namespace platform::qtkit
