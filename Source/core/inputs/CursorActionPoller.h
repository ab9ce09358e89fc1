// Samples which mouse buttons went down or up since the last poll
// ("/cursoraction.dat"): 256 on the first poll, then the bits of the changed
// counters plus one modifier value; polls where nothing changed write nothing.
#pragma once

#include <cstdint>

#include "core/inputs/SamplePoller.h"
#include "platform/coregraphics/CGEventSource.h"

namespace ZELCapture {

// The watched event types, in order, and the bit a change of each sets.
struct CursorActionEvent {
    CGEventType type;
    int bit;
};
extern const CursorActionEvent CGEVENT_MAP[4];

class CursorActionPoller : public SamplePoller<CursorActionPoller, int> {
public:
    // Throws SetupException when the display's button events cannot be counted.
    CursorActionPoller();
    ~CursorActionPoller() override;
    // Poll thread: fills a slot on every poll, 0 when nothing changed.
    void poll(double rate) override;

    // The modifier value of the flags: control 32, else command 128, else shift
    // 16, else option 64, else 0.
    static int modifierValue(CGEventFlags flags);

protected:
    bool keepsRecord(int const& code) const override { return code != 0; }

private:
    bool m_firstPoll;
    uint32_t* m_counters;
    CGEventSourceRef m_eventSource;
    CGEventSourceStateID m_sourceStateID;
};

} // namespace ZELCapture
