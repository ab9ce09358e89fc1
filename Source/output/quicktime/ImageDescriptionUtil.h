// The 86-byte image description (plus its 12-byte gamma extension) that
// every KARV or zel2 sample is written with.
#pragma once

#include "core/foundation/ImageFormat.h"
#include "platform/quicktime/Movies.h"

namespace ZELCapture {

class ImageDescriptionUtil {
public:
    // A new description handle through `result` (the caller disposes of it);
    // returns the Memory Manager result, with a null handle on failure.
    // `frameCount` and `pixelFormat` do not reach the description.
    static OSErr makeImageDescription(int width, int height, int bytesPerPixel, int frameCount,
                                      unsigned long pixelFormat, unsigned long codecType, ImageDescription*** result);
    static OSErr makeImageDescription(tagZELImageFormat const& format, int frameCount, unsigned long codecType,
                                      ImageDescription*** result);
};

} // namespace ZELCapture
