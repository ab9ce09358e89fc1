#include "platform/qtkit/QTCaptureDevice.h"

#include <algorithm>
#include <map>

#include "platform/qtkit/QTKitDefines.h"
#include "platform/qtkit/SimulatedDevices.h"

namespace platform::qtkit {

namespace {

std::mutex& providersMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::shared_ptr<DeviceProvider>>& providerList()
{
    static std::vector<std::shared_ptr<DeviceProvider>> providers{simulatedDeviceProvider()};
    return providers;
}

} // namespace

void addDeviceProvider(std::shared_ptr<DeviceProvider> provider)
{
    std::lock_guard<std::mutex> lock(providersMutex());
    providerList().push_back(std::move(provider));
}

void removeDeviceProvider(DeviceProvider* provider)
{
    std::lock_guard<std::mutex> lock(providersMutex());
    auto& list = providerList();
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto const& p) { return p.get() == provider; }),
               list.end());
}

std::vector<std::shared_ptr<DeviceProvider>> deviceProviders()
{
    std::lock_guard<std::mutex> lock(providersMutex());
    return providerList();
}

} // namespace platform::qtkit

using namespace platform::qtkit;

// One object per unique ID, kept for the life of the process.
class DeviceRegistry {
public:
    static DeviceRegistry& instance()
    {
        static DeviceRegistry* registry = new DeviceRegistry; // never destroyed: devices outlive their users
        return *registry;
    }

    // The devices the providers list now, in their order.
    std::vector<QTCaptureDevice*> present()
    {
        std::vector<std::pair<std::shared_ptr<DeviceProvider>, DeviceInfo>> listed;
        for (auto const& provider : deviceProviders())
            for (auto& info : provider->devices())
                listed.emplace_back(provider, std::move(info));
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [id, device] : m_devices)
            device->m_present = false; // under the registry lock: only present() writes it
        std::vector<QTCaptureDevice*> result;
        for (auto& [provider, info] : listed) {
            auto it = m_devices.find(info.uniqueID);
            QTCaptureDevice* device;
            if (it == m_devices.end()) {
                std::string id = info.uniqueID;
                device = new QTCaptureDevice(provider, std::move(info));
                m_devices.emplace(id, device);
            } else {
                device = it->second;
                if (device->m_present)
                    continue; // a second provider with the same ID: the first one wins
                device->update(provider, std::move(info));
            }
            device->m_present = true;
            result.push_back(device);
        }
        return result;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, QTCaptureDevice*> m_devices;
};

std::vector<QTCaptureDevice*> QTCaptureDevice::inputDevices() { return DeviceRegistry::instance().present(); }

std::vector<QTCaptureDevice*> QTCaptureDevice::inputDevicesWithMediaType(std::string const& mediaType)
{
    std::vector<QTCaptureDevice*> result;
    for (QTCaptureDevice* device : inputDevices())
        if (device->hasMediaType(mediaType))
            result.push_back(device);
    return result;
}

QTCaptureDevice* QTCaptureDevice::defaultInputDeviceWithMediaType(std::string const& mediaType)
{
    for (QTCaptureDevice* device : inputDevices())
        if (device->hasMediaType(mediaType) || device->hasMediaType(QTMediaTypeMuxed))
            return device;
    return nullptr;
}

QTCaptureDevice* QTCaptureDevice::deviceWithUniqueID(std::string const& uniqueID)
{
    for (QTCaptureDevice* device : inputDevices())
        if (device->uniqueID() == uniqueID)
            return device;
    return nullptr;
}

QTCaptureDevice::QTCaptureDevice(std::shared_ptr<DeviceProvider> provider, DeviceInfo info)
    : m_provider(provider), m_info(std::move(info))
{
}

void QTCaptureDevice::update(std::shared_ptr<DeviceProvider> provider, DeviceInfo info)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_provider = provider;
    m_info = std::move(info); // the provider knows best whether its device is there
}

std::string QTCaptureDevice::uniqueID() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info.uniqueID;
}

std::string QTCaptureDevice::modelUniqueID() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info.modelUniqueID;
}

std::string QTCaptureDevice::localizedDisplayName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info.localizedDisplayName;
}

std::vector<std::string> QTCaptureDevice::mediaTypes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info.mediaTypes;
}

bool QTCaptureDevice::hasMediaType(std::string const& mediaType) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_info.mediaTypes.begin(), m_info.mediaTypes.end(), mediaType) != m_info.mediaTypes.end();
}

bool QTCaptureDevice::isConnected() const
{
    DeviceRegistry::instance().present(); // the providers' word, now
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info.connected;
}

bool QTCaptureDevice::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openCount > 0;
}

namespace {
void fail(NSError** error, long code, std::string const& text)
{
    if (error)
        *error = NSError::errorWithDomain(QTKitErrorDomain, code,
                                          NSDictionary::dictionaryWithEntries(
                                              {{NSLocalizedDescriptionKey, NSString::stringWithUTF8String(text)}}));
}
} // namespace

bool QTCaptureDevice::open(NSError** error)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_openCount > 0) {
        ++m_openCount;
        return true;
    }
    std::shared_ptr<DeviceProvider> provider = m_provider.lock();
    if (!m_info.connected || !provider) {
        lock.unlock();
        fail(error, QTErrorDeviceNotConnected, "The device \"" + localizedDisplayName() + "\" is not connected.");
        return false;
    }
    std::string id = m_info.uniqueID;
    lock.unlock();
    long code = QTErrorDeviceNotConnected;
    std::string text;
    std::unique_ptr<DeviceStream> stream = provider->openStream(id, &code, &text);
    lock.lock();
    if (!stream) {
        lock.unlock();
        fail(error, code, text);
        return false;
    }
    if (m_openCount > 0) {
        ++m_openCount; // opened meanwhile on another thread: keep that stream
        return true;
    }
    m_stream = std::move(stream);
    m_openCount = 1;
    return true;
}

void QTCaptureDevice::close()
{
    std::unique_ptr<DeviceStream> stream;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_openCount == 0 || --m_openCount > 0)
            return;
        stream = std::move(m_stream);
    }
    if (stream)
        stream->stop();
}

DeviceStream* QTCaptureDevice::stream()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stream.get();
}

bool QTCaptureDevice::claim(QTCaptureSession* session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_session && m_session != session)
        return false;
    m_session = session;
    return true;
}

void QTCaptureDevice::unclaim(QTCaptureSession* session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_session == session)
        m_session = nullptr;
}

void QTCaptureDevice::setConnected(bool connected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_info.connected = connected;
}

std::string QTCaptureDevice::description() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return "<QTCaptureDevice " + m_info.uniqueID + " \"" + m_info.localizedDisplayName + "\">";
}
