// A point in screen coordinates; base of the capture area's origin.
#pragma once

#include "ZELCapture/Object.h"

class Position : public virtual Object {
public:
    Position() : x(0), y(0) {}
    Position(double px, double py) : x(px), y(py) {}
    ~Position() override = default;

    virtual void getPosition(double* px, double* py);
    // Truncates toward zero: 2.9 gives 2, -2.9 gives -2.
    virtual void getPosition(int* px, int* py);

    double x;
    double y;
};
