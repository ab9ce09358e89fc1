// The inputs of a capture session and their connections: a device input
// offers one connection per kind of media its device delivers (a camera
// "vide", a microphone "soun", a muxed camera both); a disabled connection
// delivers nothing.
//
// Thread-safe: connections are enabled and disabled from any thread while
// the session delivers on the devices' threads.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"

class QTCaptureDevice;
class QTCaptureInput;

class QTCaptureConnection : public NSObject {
public:
    QTCaptureConnection(QTCaptureInput* owner, std::string mediaType);
    std::string const& mediaType() const { return m_mediaType; }
    bool isEnabled() const { return m_enabled.load(); }
    void setEnabled(bool enabled) { m_enabled.store(enabled); }
    // The input the connection belongs to (borrowed; it owns the connection).
    QTCaptureInput* owner() const { return m_owner; }
    std::string description() const override;

    // QTCaptureConnectionAudioAveragePowerLevelsAttribute and
    // QTCaptureConnectionAudioPeakHoldLevelsAttribute of a sound connection:
    // one value per channel in decibels (0 is full scale) over the last
    // block an audio preview output metered; empty until one was.
    std::vector<float> audioAveragePowerLevels() const;
    std::vector<float> audioPeakHoldLevels() const;
    // For the audio preview output, on the device's thread.
    void setAudioLevels(std::vector<float> average, std::vector<float> peak);

private:
    QTCaptureInput* m_owner;
    std::string m_mediaType;
    std::atomic<bool> m_enabled{true};
    mutable std::mutex m_levelsMutex;
    std::vector<float> m_averageLevels;
    std::vector<float> m_peakLevels;
};

class QTCaptureInput : public NSObject {
public:
    // Borrowed; they live as long as the input.
    std::vector<QTCaptureConnection*> const& connections() const { return m_connections; }
    // The connection of that media type, or null.
    QTCaptureConnection* connectionWithMediaType(std::string const& mediaType) const;

protected:
    ~QTCaptureInput() override;
    std::vector<QTCaptureConnection*> m_connections; // owned
};

class QTCaptureDeviceInput : public QTCaptureInput {
public:
    // `new QTCaptureDeviceInput(device)` is initWithDevice: the device is
    // retained; one connection per media type it has. The device should be
    // open before the input joins a session.
    explicit QTCaptureDeviceInput(QTCaptureDevice* device);
    static QTCaptureDeviceInput* deviceInputWithDevice(QTCaptureDevice* device); // autoreleased
    // Borrowed.
    QTCaptureDevice* device() const { return m_device; }
    std::string description() const override;

protected:
    ~QTCaptureDeviceInput() override;

private:
    QTCaptureDevice* m_device;
};
