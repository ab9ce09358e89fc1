// Internal to the QTKit layer: a device's frame at the size and pixel format
// an output asks for (libswscale).
#pragma once

#include <cstddef>

#include "platform/corevideo/CoreVideo.h"

namespace platform::qtkit {

// Whether frames can be converted from or to this format.
bool convertiblePixelFormat(OSType pixelFormat);

// A new buffer (the caller releases it) holding `frame` scaled to width x
// height in `pixelFormat`; null when a format is not convertible or memory
// runs out.
CVPixelBufferRef convertPixelBuffer(CVPixelBufferRef frame, size_t width, size_t height, OSType pixelFormat);

// A new buffer of zeroed bytes that it owns (rows without padding); null on failure.
CVPixelBufferRef createOwnedPixelBuffer(size_t width, size_t height, OSType pixelFormat, size_t bytesPerPixel);

} // namespace platform::qtkit
