#include "inputs/slides/ConcreteAppleEvent.h"

#include <vector>

namespace ZELCapture {

ConcreteAppleEvent::ConcreteAppleEvent(AEDesc const* reply, bool owns) : m_desc(*reply), m_owns(owns) {}

ConcreteAppleEvent::~ConcreteAppleEvent()
{
    if (m_owns)
        AEDisposeDesc(&m_desc);
}

int16_t ConcreteAppleEvent::getTransactionID(int* out) const
{
    return AEGetAttributePtr(&m_desc, keyTransactionIDAttr, typeSInt32, nullptr, out, sizeof *out, nullptr);
}

int16_t ConcreteAppleEvent::getReturnID(short* out) const
{
    return AEGetAttributePtr(&m_desc, keyReturnIDAttr, typeSInt16, nullptr, out, sizeof *out, nullptr);
}

int16_t ConcreteAppleEvent::getIntegerValue(int* out) const
{
    return AEGetParamPtr(&m_desc, keyDirectObject, typeSInt32, nullptr, out, sizeof *out, nullptr);
}

int16_t ConcreteAppleEvent::getBoolValue(bool* out) const
{
    Boolean value = 0;
    OSErr err = AEGetParamPtr(&m_desc, keyDirectObject, typeBoolean, nullptr, &value, sizeof value, nullptr);
    if (err == noErr)
        *out = value != 0;
    return err;
}

int16_t ConcreteAppleEvent::getTypeValue(uint32_t* out) const
{
    return AEGetParamPtr(&m_desc, keyDirectObject, typeEnumerated, nullptr, out, sizeof *out, nullptr);
}

int16_t ConcreteAppleEvent::getStringValue(CFStringRef* out) const
{
    *out = nullptr;
    DescType ownType = 0;
    OSErr err = AESizeOfParam(&m_desc, keyDirectObject, &ownType, nullptr);
    if (err != noErr)
        return err;
    // A missing value (or another non-text answer) is no string.
    if (ownType == typeSInt16 || ownType == typeType)
        return noErr;
    // The buffer is sized from the text after its coercion to UTF-16, which
    // may be larger than the reply as it came: a shorter one would cut the
    // text, possibly inside a surrogate pair.
    AEDesc text;
    err = AEGetParamDesc(&m_desc, keyDirectObject, typeUnicodeText, &text);
    if (err != noErr)
        return err;
    std::vector<uint8_t> bytes(size_t(AEGetDescDataSize(&text)));
    err = AEGetDescData(&text, bytes.data(), Size(bytes.size()));
    AEDisposeDesc(&text);
    if (err != noErr)
        return err;
    *out = CFStringCreateWithBytes(kCFAllocatorDefault, bytes.data(), CFIndex(bytes.size() & ~size_t(1)),
                                   kCFStringEncodingUTF16LE, false); // host order; a leading U+FEFF is text, not a byte-order mark
    return noErr;
}

} // namespace ZELCapture
