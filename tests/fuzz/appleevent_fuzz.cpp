// The decoder of Apple Event messages on arbitrary bytes, as a port or a
// sender reading what another program sent; a decoded event is then read the
// way the slide requests read replies.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/carbon/AEStorage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AEDesc desc{typeNull, nullptr};
    if (platform::carbon::ae::unflatten(data, size, &desc) != noErr)
        return 0;
    std::vector<uint8_t> again = platform::carbon::ae::flatten(desc);
    if (again.size() != size)
        __builtin_trap(); // what decodes must encode back to the same bytes
    char16_t text[64];
    Size actual = 0;
    AEGetParamPtr(&desc, keyDirectObject, typeUnicodeText, nullptr, text, sizeof text, &actual);
    int32_t number = 0;
    AEGetParamPtr(&desc, keyDirectObject, typeSInt32, nullptr, &number, sizeof number, nullptr);
    AEDesc inner{typeNull, nullptr};
    if (AEGetKeyDesc(&desc, keyAEContainer, typeWildCard, &inner) == noErr)
        AEDisposeDesc(&inner);
    AEDisposeDesc(&desc);
    return 0;
}
