#include "platform/qtkit/QTCaptureInput.h"

#include "platform/qtkit/QTCaptureDevice.h"
#include "platform/qtkit/QTKitDefines.h"

QTCaptureConnection::QTCaptureConnection(QTCaptureInput* owner, std::string mediaType)
    : m_owner(owner), m_mediaType(std::move(mediaType))
{
}

std::string QTCaptureConnection::description() const
{
    return "<QTCaptureConnection " + m_mediaType + (isEnabled() ? " enabled>" : " disabled>");
}

std::vector<float> QTCaptureConnection::audioAveragePowerLevels() const
{
    std::lock_guard<std::mutex> lock(m_levelsMutex);
    return m_averageLevels;
}

std::vector<float> QTCaptureConnection::audioPeakHoldLevels() const
{
    std::lock_guard<std::mutex> lock(m_levelsMutex);
    return m_peakLevels;
}

void QTCaptureConnection::setAudioLevels(std::vector<float> average, std::vector<float> peak)
{
    std::lock_guard<std::mutex> lock(m_levelsMutex);
    m_averageLevels = std::move(average);
    m_peakLevels = std::move(peak);
}

QTCaptureConnection* QTCaptureInput::connectionWithMediaType(std::string const& mediaType) const
{
    for (QTCaptureConnection* connection : m_connections)
        if (connection->mediaType() == mediaType)
            return connection;
    return nullptr;
}

QTCaptureInput::~QTCaptureInput()
{
    for (QTCaptureConnection* connection : m_connections)
        connection->release();
}

QTCaptureDeviceInput::QTCaptureDeviceInput(QTCaptureDevice* device) : m_device(device)
{
    m_device->retain();
    // A muxed device delivers pictures and sound through two connections.
    bool muxed = device->hasMediaType(QTMediaTypeMuxed);
    if (muxed || device->hasMediaType(QTMediaTypeVideo))
        m_connections.push_back(new QTCaptureConnection(this, QTMediaTypeVideo));
    if (muxed || device->hasMediaType(QTMediaTypeSound))
        m_connections.push_back(new QTCaptureConnection(this, QTMediaTypeSound));
}

QTCaptureDeviceInput* QTCaptureDeviceInput::deviceInputWithDevice(QTCaptureDevice* device)
{
    return static_cast<QTCaptureDeviceInput*>((new QTCaptureDeviceInput(device))->autorelease());
}

QTCaptureDeviceInput::~QTCaptureDeviceInput() { m_device->release(); }

std::string QTCaptureDeviceInput::description() const { return "<QTCaptureDeviceInput " + m_device->description() + ">"; }
