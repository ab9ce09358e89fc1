// The AppleEventInterface over one Apple Event descriptor.
#pragma once

#include "inputs/slides/AppleEventInterface.h"
#include "platform/carbon/AppleEvents.h"

namespace ZELCapture {

class ConcreteAppleEvent : public AppleEventInterface {
public:
    // Takes over `reply` (a shallow copy) and disposes of it when destroyed;
    // with `owns` false the descriptor stays its owner's (the Apple Event
    // Manager's, for an event handed to a handler).
    explicit ConcreteAppleEvent(AEDesc const* reply, bool owns = true);
    ~ConcreteAppleEvent() override;
    ConcreteAppleEvent(ConcreteAppleEvent const&) = delete;
    ConcreteAppleEvent& operator=(ConcreteAppleEvent const&) = delete;

    int16_t getTransactionID(int* out) const override;
    int16_t getReturnID(short* out) const override;
    int16_t getIntegerValue(int* out) const override;
    int16_t getBoolValue(bool* out) const override;
    int16_t getTypeValue(uint32_t* out) const override;
    int16_t getStringValue(CFStringRef* out) const override;

private:
    AEDesc m_desc;
    bool m_owns;
};

} // namespace ZELCapture
