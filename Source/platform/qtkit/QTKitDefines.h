// QTKit's media types, error codes, notification names and keys.
#pragma once

#include <string>

// Media types of devices, connections and format descriptions.
extern const char* const QTMediaTypeVideo; // "vide"
extern const char* const QTMediaTypeSound; // "soun"
extern const char* const QTMediaTypeMuxed; // "muxx": one device delivering both

// The domain of QTKit's own errors.
extern const char* const QTKitErrorDomain;

enum : long {
    QTErrorIncompatibleInput = 1002,
    QTErrorIncompatibleOutput = 1003,
    QTErrorInvalidInputsOrOutputs = 1100,
    QTErrorDeviceAlreadyUsedbyAnotherSession = 1101,
    QTErrorNoDataCaptured = 1200,
    QTErrorSessionConfigurationChanged = 1201,
    QTErrorDiskFull = 1202,
    QTErrorDeviceWasDisconnected = 1203,
    QTErrorMediaChanged = 1204,
    QTErrorMaximumDurationReached = 1205,
    QTErrorMaximumFileSizeReached = 1206,
    QTErrorMediaDiscontinuity = 1207,
    QTErrorMaximumNumberOfSamplesForFileFormatReached = 1208,
    QTErrorDeviceNotConnected = 1300,
    QTErrorDeviceInUseByAnotherApplication = 1301,
    QTErrorDeviceExcludedByAnotherApplication = 1302,
};

// Posted by the layer on its notification thread (see QTKitNotifications.h).
// Object: the QTCaptureSession; user information: the NSError under QTCaptureSessionErrorKey.
extern const char* const QTCaptureSessionRuntimeErrorNotification;
extern const char* const QTCaptureSessionErrorKey;
// Object: the QTCaptureDevice that went away; no user information.
extern const char* const QTCaptureDeviceWasDisconnectedNotification;
// Object: the QTCaptureDevice that came back.
extern const char* const QTCaptureDeviceWasConnectedNotification;

// audioBufferListWithOptions: every buffer starts on a 16-byte boundary.
enum : unsigned { QTSampleBufferAudioBufferListOptionAssure16ByteAlignment = 1 << 0 };
