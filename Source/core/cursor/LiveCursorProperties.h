// What the system says about the live cursor: shown or hidden, and whether the
// window server has drawn it into the frame buffer (so a grab already shows it).
#pragma once

#include "ZELCapture/Object.h"

namespace ZELCapture {

class LiveCursorProperties : public virtual Object {
public:
    virtual bool visible() = 0;
    virtual bool drawnInFrameBuffer() = 0;
    ~LiveCursorProperties() override = default;
};

} // namespace ZELCapture
