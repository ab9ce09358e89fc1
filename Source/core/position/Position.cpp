#include "ZELCapture/Position.h"

void Position::getPosition(double* px, double* py)
{
    *px = x;
    *py = y;
}

void Position::getPosition(int* px, int* py)
{
    *px = static_cast<int>(x);
    *py = static_cast<int>(y);
}
