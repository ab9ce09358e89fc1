// A read-only view of one Apple Event reply, and the listener a host may
// install for incoming replies. Used on the thread that received the reply.
#pragma once

#include <cstdint>

#include "platform/corefoundation/CoreFoundation.h"

namespace ZELCapture {

class AppleEventInterface {
public:
    virtual ~AppleEventInterface() = default;
    // Each fills *out and returns the Apple Event Manager's result (0: no error).
    virtual int16_t getTransactionID(int* out) const = 0;
    virtual int16_t getReturnID(short* out) const = 0;
    virtual int16_t getIntegerValue(int* out) const = 0;
    virtual int16_t getBoolValue(bool* out) const = 0;
    // An enumerator or type code.
    virtual int16_t getTypeValue(uint32_t* out) const = 0;
    // The direct object as a string the caller releases; null (with 0) for a
    // missing value.
    virtual int16_t getStringValue(CFStringRef* out) const = 0;

    // The getter for T: int, bool, uint32_t or CFStringRef.
    template <class T>
    int16_t getValue(T* out) const;
};

template <>
inline int16_t AppleEventInterface::getValue<int>(int* out) const { return getIntegerValue(out); }
template <>
inline int16_t AppleEventInterface::getValue<bool>(bool* out) const { return getBoolValue(out); }
template <>
inline int16_t AppleEventInterface::getValue<uint32_t>(uint32_t* out) const { return getTypeValue(out); }
template <>
inline int16_t AppleEventInterface::getValue<CFStringRef>(CFStringRef* out) const { return getStringValue(out); }

// Implemented by a host that listens for replies (ApplescriptImpl::startListeningForEvents).
class AppleEventReceiver {
public:
    virtual ~AppleEventReceiver() = default;
    // On the thread that serves this process's Apple Event port; `event` lives
    // for the call. Returns an Apple Event Manager result.
    virtual int16_t receiveAppleEvent(AppleEventInterface* event) = 0;
};

} // namespace ZELCapture
