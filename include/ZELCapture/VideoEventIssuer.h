// A source of video frames as a VideoCaptureHandler sees it.
#pragma once

#include <cstdint>

#include "ZELCapture/Object.h"
#include "ZELCapture/ZELRect.h"

namespace ZELCapture {

class VideoEventIssuer : public virtual Object {
public:
    ~VideoEventIssuer() override = default;
    // Whether a frame's first row in memory is the bottom of the area.
    virtual bool isFlipped() = 0;
    virtual tagZELRect getRect() = 0;
    virtual unsigned int getFrameRate() = 0;
    // A four-character code ('BGRA', 'RGBA') or 32 for 32-bit ARGB.
    virtual uint32_t getPixelFormat() = 0;
    virtual unsigned int getBytesPerPixel() = 0;
};

} // namespace ZELCapture
