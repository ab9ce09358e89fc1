// QTKit's capture devices: cameras and microphones as the device providers
// list them (DeviceProvider.h), found by their unique IDs, opened before a
// session uses them.
//
// There is one QTCaptureDevice object per unique ID for the life of the
// process, so devices compare by pointer as well as by ID; the layer keeps a
// reference on each. All calls are thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "platform/qtkit/DeviceProvider.h"

class QTCaptureSession;

class QTCaptureDevice : public NSObject {
public:
    // The devices present now (borrowed: the layer keeps them).
    static std::vector<QTCaptureDevice*> inputDevices();
    static std::vector<QTCaptureDevice*> inputDevicesWithMediaType(std::string const& mediaType);
    // The first device of the type (a muxed device counts as video and as sound), or null.
    static QTCaptureDevice* defaultInputDeviceWithMediaType(std::string const& mediaType);
    // The device a provider lists under `uniqueID` (borrowed), or null.
    static QTCaptureDevice* deviceWithUniqueID(std::string const& uniqueID);

    std::string uniqueID() const;
    std::string modelUniqueID() const;
    std::string localizedDisplayName() const;
    bool hasMediaType(std::string const& mediaType) const;
    std::vector<std::string> mediaTypes() const;
    // Asks the providers.
    bool isConnected() const;
    bool isOpen() const;
    // Opens the device for capture (again: counts). False, with an error in
    // QTKitErrorDomain when `error` is given (autoreleased), when it is
    // disconnected or its provider refuses.
    bool open(NSError** error);
    // Undoes one open; the last close stops and ends the device's stream.
    void close();
    bool isEqualTo(QTCaptureDevice const* other) const { return other == this; }
    std::string description() const override;

    // For the session: the open device's stream (null when closed).
    platform::qtkit::DeviceStream* stream();
    // For the session: at most one session uses a device at a time.
    bool claim(QTCaptureSession* session);
    void unclaim(QTCaptureSession* session);
    // For the layer: the device left (its stream ended) or came back.
    void setConnected(bool connected);

private:
    friend class DeviceRegistry;
    QTCaptureDevice(std::shared_ptr<platform::qtkit::DeviceProvider> provider, platform::qtkit::DeviceInfo info);
    void update(std::shared_ptr<platform::qtkit::DeviceProvider> provider, platform::qtkit::DeviceInfo info);

    mutable std::mutex m_mutex;
    std::weak_ptr<platform::qtkit::DeviceProvider> m_provider;
    platform::qtkit::DeviceInfo m_info;
    bool m_present = true;
    int m_openCount = 0;
    std::unique_ptr<platform::qtkit::DeviceStream> m_stream;
    QTCaptureSession* m_session = nullptr;
};
