// Finds one presentation application's process and asks it questions, one
// Apple Event per question. Everything runs on the presentation poll thread;
// the slide memory is touched by that thread alone. A watcher lives as long as
// its poller and the slide requests that retain it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

#include "ZELCapture/Object.h"
#include "inputs/slides/AppleEventInterface.h"
#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/ProcessManager.h"

namespace ZELCapture {

class SlideRequest;

class PresentationWatcher : public virtual Object {
public:
    PresentationWatcher();
    ~PresentationWatcher() override = default;

    // The application's name: the name of its application file.
    virtual std::string name() const = 0;
    // Builds the event from the description and its arguments, sends it and
    // waits for the reply (at most the "presentationEventTimeout" setting,
    // 3 seconds by default, so a hung application cannot hold up a stop);
    // empty when nothing came back.
    virtual std::unique_ptr<AppleEventInterface> sendAppleEventWait(ProcessSerialNumber const* psn, uint32_t eventClass,
                                                                    uint32_t eventID, char const* format,
                                                                    va_list& args) = 0;
    std::unique_ptr<AppleEventInterface> sendAppleEventWait(ProcessSerialNumber const* psn, uint32_t eventClass,
                                                            uint32_t eventID, char const* format, ...);
    // A new request for the current slide, owned by the caller.
    virtual SlideRequest* requestForSlide(int slideDataCaptureMask) = 0;
    // Whether the slide differs from the one seen before (and remembers it):
    // see the slide memory in PresentationWatcher.cpp.
    virtual bool isDifferentSlideNumber(int number);
    virtual bool isDifferentSlideId(int id);
    // 1 and the serial number when a process of this application runs, else 0.
    virtual int findProcess(ProcessSerialNumber* psn);

    // The next test of either kind reports a change.
    void clearFirstSlideIsSet() { m_firstSlideIsSet = false; }

    // Asks one 'core' question and reads the answer as T (int, bool, uint32_t,
    // CFStringRef); true when a reply came and the read succeeded.
    template <class T>
    bool getValueFromAppleScript(ProcessSerialNumber const* psn, T* out, uint32_t eventID, char const* format, ...);

protected:
    // Form 2 for both watchers: the event addressed by `addressType` and `address`.
    std::unique_ptr<AppleEventInterface> sendAddressed(DescType addressType, void const* address, Size addressLength,
                                                       uint32_t eventClass, uint32_t eventID, char const* format,
                                                       va_list& args);

private:
    bool m_firstSlideIsSet;
    int m_lastSlideNumber;
    int m_lastSlideId;
};

template <class T>
bool PresentationWatcher::getValueFromAppleScript(ProcessSerialNumber const* psn, T* out, uint32_t eventID,
                                                  char const* format, ...)
{
    va_list args;
    va_start(args, format);
    std::unique_ptr<AppleEventInterface> reply = sendAppleEventWait(psn, FOUR_CHAR_CODE("core"), eventID, format, args);
    va_end(args);
    return reply && reply->getValue(out) == 0; // the reply goes with its pointer, also when the getter throws
}

} // namespace ZELCapture
