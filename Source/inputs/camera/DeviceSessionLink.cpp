#include "inputs/camera/DeviceSessionLink.h"

#include <algorithm>

#include "ZELCapture/ZELException.h"
#include "platform/foundation/Foundation.h"
#include "platform/qtkit/QTKit.h"

namespace ZELCapture {

namespace {

std::string reasonOf(NSError* error)
{
    auto described = error ? error->localizedDescription() : std::nullopt;
    return described ? ": " + *described : "";
}

template <class List, class Item>
bool contains(List const& list, Item* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

DeviceSessionLink::DeviceSessionLink(std::string kind, QTCaptureSession* session)
    : m_kind(std::move(kind)), m_session(session)
{
    if (!session)
        throw ZELException("no capture session for the " + m_kind + " input");
    m_session->retain();
}

DeviceSessionLink::~DeviceSessionLink()
{
    leave(nullptr);
    if (QTCaptureDeviceInput* input = m_deviceInput.exchange(nullptr))
        input->release();
    if (m_device) {
        if (m_deviceOpen)
            m_device->close();
        m_device->release();
    }
    m_session->release();
}

void DeviceSessionLink::setDevice(QTCaptureDevice* device) { NSObjectAssign(m_device, device); }

void DeviceSessionLink::open(std::string const& uniqueID)
{
    if (m_deviceOpen)
        return;
    AutoreleaseScope pool;
    if (!m_device)
        NSObjectAssign(m_device, QTCaptureDevice::deviceWithUniqueID(uniqueID));
    NSError* error = nullptr;
    if (m_device && m_device->open(&error)) {
        m_deviceOpen = true;
        return;
    }
    NSLog("Couldn't open %s device\n", m_kind.c_str());
    std::string reason = m_device ? reasonOf(error) : ": no device has this unique ID";
    NSObjectAssign(m_device, static_cast<QTCaptureDevice*>(nullptr));
    // Left unprepared, the Recorder would only wait out its time-out: say so now.
    throw SetupException("Couldn't open " + m_kind + " device " + uniqueID + reason,
                         int(error ? error->code() : QTErrorDeviceNotConnected));
}

void DeviceSessionLink::join()
{
    AutoreleaseScope pool;
    QTCaptureDeviceInput* input = m_deviceInput.load();
    if (!input) {
        input = new QTCaptureDeviceInput(m_device);
        m_deviceInput = input;
    }
    if (contains(m_session->inputs(), static_cast<QTCaptureInput*>(input)))
        return;
    NSError* error = nullptr;
    if (m_session->addInput(input, &error))
        return;
    NSLog("Couldn't add %s to session\n", m_kind.c_str());
    m_device->close();
    m_deviceOpen = false;
    m_deviceInput = nullptr;
    input->release();
    throw SetupException("Couldn't add " + m_kind + " to session" + reasonOf(error),
                         int(error ? error->code() : QTErrorInvalidInputsOrOutputs));
}

void DeviceSessionLink::disableConnections(const char* mediaType)
{
    if (QTCaptureDeviceInput* input = m_deviceInput.load())
        for (QTCaptureConnection* connection : input->connections())
            if (connection->mediaType() == mediaType)
                connection->setEnabled(false);
}

void DeviceSessionLink::addOutput(QTCaptureOutput* output)
{
    if (contains(m_session->outputs(), output))
        return;
    AutoreleaseScope pool;
    NSError* error = nullptr;
    if (!m_session->addOutput(output, &error))
        throw SetupException("Couldn't add the " + m_kind + " output to session" + reasonOf(error),
                             int(error ? error->code() : QTErrorInvalidInputsOrOutputs));
}

void DeviceSessionLink::leave(QTCaptureOutput* output)
{
    if (output)
        m_session->removeOutput(output);
    if (QTCaptureDeviceInput* input = m_deviceInput.load())
        m_session->removeInput(input);
}

void sendControl(ActorLib::MessageReceiver* receiver, int code)
{
    ActorLib::Message message(nullptr, code);
    receiver->receive(&message);
}

} // namespace ZELCapture
