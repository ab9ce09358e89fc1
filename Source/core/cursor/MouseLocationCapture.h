// A source of the mouse position. updateLocation() reads the system and keeps
// the position; the getters answer what it kept ((0, 0) before the first
// update). One thread uses an object: each user gets its own.
#pragma once

#include "ZELCapture/Object.h"

namespace ZELCapture {

class MouseLocationCapture : public virtual Object {
public:
    ~MouseLocationCapture() override = default;
    virtual void updateLocation() = 0;
    virtual float getMouseX() = 0;
    virtual float getMouseY() = 0;
    virtual void getMouseLocation(int* x, int* y) = 0;
    virtual void getMouseLocation(float* x, float* y) = 0;

    // A new source of this system (count 0: the taker retains it).
    static MouseLocationCapture* create();
};

} // namespace ZELCapture
