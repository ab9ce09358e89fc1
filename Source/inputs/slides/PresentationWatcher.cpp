#include "inputs/slides/PresentationWatcher.h"

#include "core/foundation/Settings.h"
#include "inputs/slides/ConcreteAppleEvent.h"
#include "platform/quicktime/Movies.h"

namespace ZELCapture {

namespace {

// Seconds to wait for an application's answer.
constexpr double kDefaultEventTimeout = 3.0;

std::string fileName(char const* path)
{
    std::string p(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace

PresentationWatcher::PresentationWatcher() : m_firstSlideIsSet(false), m_lastSlideNumber(-1), m_lastSlideId(-1) {}

std::unique_ptr<AppleEventInterface> PresentationWatcher::sendAppleEventWait(ProcessSerialNumber const* psn,
                                                                             uint32_t eventClass, uint32_t eventID,
                                                                             char const* format, ...)
{
    va_list args;
    va_start(args, format);
    std::unique_ptr<AppleEventInterface> reply = sendAppleEventWait(psn, eventClass, eventID, format, args);
    va_end(args);
    return reply;
}

std::unique_ptr<AppleEventInterface> PresentationWatcher::sendAddressed(DescType addressType, void const* address,
                                                                        Size addressLength, uint32_t eventClass,
                                                                        uint32_t eventID, char const* format,
                                                                        va_list& args)
{
    AppleEvent event;
    AEBuildError error;
    if (vAEBuildAppleEvent(eventClass, eventID, addressType, address, addressLength, kAutoGenerateReturnID,
                           kAnyTransactionID, &event, &error, format, args) != noErr)
        return nullptr;
    double seconds = Settings::instance()->value("presentationEventTimeout", kDefaultEventTimeout);
    long ticks = seconds > 0 ? long(seconds * 60.0 + 0.5) : 0;
    AppleEvent reply;
    OSErr err = AESendMessage(&event, &reply, kAEWaitReply, ticks);
    AEDisposeDesc(&event);
    if (err != noErr)
        return nullptr;
    return std::make_unique<ConcreteAppleEvent>(&reply);
}

// Slide memory, one flag for both tests: the same slide as last time reports
// no change; anything else is remembered and reports a change when it names a
// slide (a number above 0, an ID of 0 or more).
bool PresentationWatcher::isDifferentSlideNumber(int number)
{
    if (m_firstSlideIsSet && number == m_lastSlideNumber)
        return false;
    m_firstSlideIsSet = true;
    m_lastSlideNumber = number;
    return number > 0;
}

bool PresentationWatcher::isDifferentSlideId(int id)
{
    if (m_firstSlideIsSet && id == m_lastSlideId)
        return false;
    m_firstSlideIsSet = true;
    m_lastSlideId = id;
    return id >= 0;
}

int PresentationWatcher::findProcess(ProcessSerialNumber* psn)
{
    const std::string wanted = name();
    ProcessSerialNumber current{0, kNoProcess};
    while (GetNextProcess(&current) == noErr) {
        FSSpec application{};
        ProcessInfoRec info{};
        info.processInfoLength = sizeof info;
        info.processAppSpec = &application;
        // The whole file name, however long: exact and case-sensitive.
        if (GetProcessInformation(&current, &info) == noErr && fileName(application.path) == wanted) {
            *psn = current;
            return 1;
        }
    }
    return 0;
}

} // namespace ZELCapture
