// A fixed cursor image that its creator supplies, with identity 1.
#pragma once

#include "core/cursor/CursorCapture.h"
#include "core/foundation/ImageFormat.h"

namespace ZELCapture {

class CustomCursorCapture : public CursorCapture {
public:
    // Copies width x height x 4 bytes from `pixels` into an image of `format`.
    // Throws ZELException for a format whose pixels are not 4 bytes (the copy
    // would read the wrong number of bytes) or a null `pixels`.
    CustomCursorCapture(unsigned char* pixels, tagZELImageFormat* format, unsigned int hotSpotX, unsigned int hotSpotY);

    ZELImage* getCursorImage() override;
    // Has no effect: the image is fixed.
    void setCursorImage(ZELImage* image);
    // Moves the buffer's position to the mouse and gives it the custom image
    // unless it already holds it (identity 1); visibility and needs-drawing stay.
    void captureCursor(CursorBuffer* cursor) override;

    static constexpr uint32_t kCursorId = 1;
};

} // namespace ZELCapture
