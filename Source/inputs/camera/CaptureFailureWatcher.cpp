#include "inputs/camera/CaptureFailureWatcher.h"

#include "inputs/camera/RecorderErrorReport.h"
#include "platform/foundation/Foundation.h"
#include "inputs/camera/DeviceSessionLink.h"
#include "platform/qtkit/QTKit.h"

namespace ZELCapture {

CaptureFailureWatcher::~CaptureFailureWatcher() { stopObserving(); }

void CaptureFailureWatcher::startObserving()
{
    if (m_observing)
        return;
    m_observing = true;
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, QTCaptureSessionRuntimeErrorNotification, nullptr,
                        [this](NSNotification* n) { sessionError(n); });
    center->addObserver(this, QTCaptureDeviceWasDisconnectedNotification, nullptr,
                        [this](NSNotification* n) { deviceDisconnected(n); });
}

void CaptureFailureWatcher::stopObserving()
{
    if (!m_observing)
        return;
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    m_observing = false;
}

bool CaptureFailureWatcher::writeError(NSError* error) { return writeRecorderErrorReport(error); }

void CaptureFailureWatcher::deviceDisconnected(NSNotification* notification)
{
    NSLog("notification: %s\n", notification->description().c_str());
    auto* device = dynamic_cast<QTCaptureDevice*>(notification->object());
    QTCaptureDeviceInput* input = watchedDeviceInput();
    if (!device || !input || device->uniqueID() != input->device()->uniqueID())
        return;
    AutoreleaseScope pool;
    writeError(deviceDisconnectedError(input->device()->localizedDisplayName()));
    failureOccured();
}

void CaptureFailureWatcher::sessionError(NSNotification* notification)
{
    NSDictionary* userInfo = notification->userInfo();
    NSLog("QTKitSessionError: %s\n", userInfo ? userInfo->description().c_str() : "(null)");
    NSError* error = userInfo ? userInfo->objectForKey<NSError>(QTCaptureSessionErrorKey) : nullptr;
    if (!error)
        return;
    writeError(error);
    failureOccured();
}

} // namespace ZELCapture
