#include "inputs/camera/RecorderErrorReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/foundation/Foundation.h"

namespace ZELCapture {

const char* const kZELCaptureErrorDomain = "com.zelcapture.ZELCapture";

std::string recorderErrorReportPath()
{
    std::string folder = NSTemporaryDirectory();
    return folder.empty() ? "" : NSStringByAppendingPathComponent(folder, "recorderError.txt");
}

bool writeRecorderErrorReport(NSError* error)
{
    if (!error)
        return false;
    std::string path = recorderErrorReportPath();
    if (path.empty())
        return false;
    auto* pool = new NSAutoreleasePool;
    auto* report = new NSDictionary;
    report->setObject("errorCode", NSNumber::numberWithLongLong(error->code()));
    if (auto description = error->localizedDescription()) {
        report->setObject("localizedError", NSString::stringWithUTF8String(*description));
        if (auto recovery = error->localizedRecoverySuggestion())
            report->setObject("localizedRecovery", NSString::stringWithUTF8String(*recovery));
    }
    bool written = report->writeToFile(path, true);
    if (!written)
        std::fprintf(stderr, "ZELCapture: cannot write the error report %s: %s\n", path.c_str(), std::strerror(errno));
    report->release();
    pool->release();
    return written;
}

NSError* deviceDisconnectedError(std::string const& deviceName)
{
    std::string description = NSStringWithFormat(
        NSLocalizedString("Recording stopped because the device \"%@\" was turned off or disconnected."), {deviceName});
    std::string recovery = NSStringWithFormat(
        NSLocalizedString("Try turning on or reconnecting the device \"%@\" and try recording again."), {deviceName});
    auto* userInfo = NSDictionary::dictionaryWithEntries(
        {{NSLocalizedDescriptionKey, NSString::stringWithUTF8String(description)},
         {NSLocalizedRecoverySuggestionErrorKey, NSString::stringWithUTF8String(recovery)}});
    return NSError::errorWithDomain(kZELCaptureErrorDomain, kDeviceDisconnectedErrorCode, userInfo);
}

} // namespace ZELCapture
