// Side-file field decoders on arbitrary bytes: every record type read until
// the stream fails, as a host reading a damaged side file would.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "core/sidefiles/BinaryIO.h"

using namespace ZELCapture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::cout.setstate(std::ios::badbit); // the corrupt-count message is expected here
    const int kind = data[0] % 5;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    int number = 0;
    CGPoint point{};
    CGRect rect{};
    DirtyRectArray rects;
    std::string text;
    for (int records = 0; stream && records < 10000; ++records) {
        switch (kind) {
        case 0: binaryRead(stream, &number); break;
        case 1: binaryRead(stream, &point); break;
        case 2: binaryRead(stream, &rect); break;
        case 3:
            binaryRead(stream, &rects);
            for (uint32_t i = 0; i < rects.count; ++i)
                number += int(rects.rects[i].size.width > 0);
            break;
        case 4:
            text.clear();
            binaryRead(stream, &text);
            if (text.size() > size)
                __builtin_trap(); // more characters than bytes given
            break;
        }
    }
    return number == 12345678 ? 1 : 0;
}
