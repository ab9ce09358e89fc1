#include "core/inputs/CursorActionPoller.h"

#include "core/foundation/ZELAssert.h"

namespace ZELCapture {

const CursorActionEvent CGEVENT_MAP[4] = {
    {kCGEventLeftMouseDown, 1},
    {kCGEventLeftMouseUp, 2},
    {kCGEventRightMouseDown, 4},
    {kCGEventRightMouseUp, 8},
};

CursorActionPoller::CursorActionPoller() : m_firstPoll(true), m_counters(nullptr), m_eventSource(nullptr)
{
    m_eventSource = CGEventSourceCreate(kCGEventSourceStateCombinedSessionState);
    ZEL_ASSERT(m_eventSource != NULL);
    m_sourceStateID = CGEventSourceGetSourceStateID(m_eventSource);
    m_counters = new uint32_t[4]();
}

CursorActionPoller::~CursorActionPoller()
{
    CFRelease(m_eventSource);
    delete[] m_counters;
}

int CursorActionPoller::modifierValue(CGEventFlags flags)
{
    if (flags & kCGEventFlagMaskControl)
        return 32;
    if (flags & kCGEventFlagMaskCommand)
        return 128;
    if (flags & kCGEventFlagMaskShift)
        return 16;
    if (flags & kCGEventFlagMaskAlternate)
        return 64;
    return 0;
}

void CursorActionPoller::poll(double)
{
    ZEL_ASSERT(m_handler != NULL);
    int code = 0;
    if (m_firstPoll) {
        for (int i = 0; i < 4; ++i)
            m_counters[i] = CGEventSourceCounterForEventType(m_sourceStateID, CGEVENT_MAP[i].type);
        m_firstPoll = false;
        code = 256;
    } else {
        for (int i = 0; i < 4; ++i) {
            uint32_t count = CGEventSourceCounterForEventType(m_sourceStateID, CGEVENT_MAP[i].type);
            if (count != m_counters[i])
                code += CGEVENT_MAP[i].bit;
            m_counters[i] = count;
        }
        if (code != 0)
            code += modifierValue(CGEventSourceFlagsState(m_sourceStateID));
    }
    Buffer<int>* slot = m_ring->beginCapture();
    slot->m_time = stamp();
    slot->m_value = code;
    m_ring->endCapture(slot);
}

} // namespace ZELCapture
