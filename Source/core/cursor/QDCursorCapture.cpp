#include "core/cursor/QDCursorCapture.h"

#include <cstdio>
#include <cstring>

#include "core/images/ZELImage.h"
#include "platform/quickdraw/QDCursor.h"

namespace ZELCapture {

namespace {

void dispose(PixMapHandle map)
{
    if (!map)
        return;
    DisposePtr(GetPixBaseAddr(map));
    DisposePixMap(map);
}

} // namespace

QDCursorCapture::QDCursorCapture(LiveCursorProperties* properties) : LiveCursorCapture(properties) {}

ZELImage* QDCursorCapture::getCursorImage()
{
    PixMapHandle map = nullptr;
    Point hotSpot = {0, 0};
    OSErr result = noErr;
    int tries = 0;
    do {
        map = nullptr;
        result = QDGetCursorData(false, &map, &hotSpot);
        ++tries;
    } while (result != noErr && tries < kTries);
    if (result != noErr) {
        std::printf("tried to grab the cursor data %d times and failed!\n", tries);
        std::fflush(stdout);
        return nullptr;
    }
    if (!map || !*map)
        return nullptr;

    PixMap const& pixMap = **map;
    size_t stride = size_t(uint16_t(pixMap.rowBytes) & 0x3FFF);
    int width = int(pixMap.bounds.right) - int(pixMap.bounds.left);
    int height = int(pixMap.bounds.bottom) - int(pixMap.bounds.top);
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    size_t rowBytes = size_t(width) * 4;
    // A stride shorter than a row would read past each row into the next, and
    // past the end of the pixels on the last.
    if ((height > 0 && rowBytes > stride) || (height > 0 && width > 0 && !pixMap.baseAddr)) {
        dispose(map);
        return nullptr;
    }
    m_hotSpot = CGPointMake(CGFloat(hotSpot.h), CGFloat(hotSpot.v));

    setCursorImage(nullptr);
    auto* image = new ZELImage(unsigned(width), unsigned(height), 32, 4, nullptr);
    setCursorImage(image);
    auto const* from = reinterpret_cast<unsigned char const*>(GetPixBaseAddr(map));
    for (int row = 0; row < height && rowBytes; ++row)
        std::memcpy(image->m_data + size_t(row) * rowBytes, from + size_t(row) * stride, rowBytes);
    image->swapBytes();
    dispose(map);
    return image;
}

} // namespace ZELCapture
