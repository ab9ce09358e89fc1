// QTKit, as far as the framework calls it: capture devices found by their
// unique IDs, capture sessions with device inputs and their connections,
// video-preview, audio-preview and movie-file outputs whose delegates see
// every frame and sample buffer (the movie-file output also records H.264
// and AAC movies), a view that shows a session, sample buffers and their
// format descriptions, times, and the notifications of disconnected devices
// and session run-time errors.
//
// Devices come from device providers (DeviceProvider.h); here the simulated
// devices that tests script (SimulatedDevices.h). Objects follow Foundation's
// reference counting (platform/foundation/NSObject.h).
#pragma once

#include "platform/qtkit/QTCaptureDevice.h"
#include "platform/qtkit/QTCaptureInput.h"
#include "platform/qtkit/QTCaptureOutput.h"
#include "platform/qtkit/QTCaptureSession.h"
#include "platform/qtkit/QTCaptureView.h"
#include "platform/qtkit/QTKitDefines.h"
#include "platform/qtkit/QTKitNotifications.h"
#include "platform/qtkit/QTSampleBuffer.h"
#include "platform/qtkit/QTTime.h"
