// Windows-style rectangles and sizes: plain values. Rectangles are left, top,
// right, bottom with right and bottom outside the rectangle.
#pragma once

#include <cstdint>

struct _RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

class CRect {
public:
    CRect() : left(0), top(0), right(0), bottom(0) {}
    CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    void SetEmpty() { left = top = right = bottom = 0; }
    static void CopyRect(CRect* destination, CRect* source);
    // True when the area (bottom - top) x (right - left) is not positive.
    bool IsRectEmpty() const;

    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

class CSize {
public:
    CSize() : cx(0), cy(0) {}
    CSize(long x, long y) : cx(int32_t(x)), cy(int32_t(y)) {}
    int32_t cx;
    int32_t cy;
};

bool CopyRect(_RECT* destination, _RECT* source);
void SetRectEmpty(_RECT* rect);
bool IsRectEmpty(_RECT* rect);

// (a x b) / c with a 64-bit product, truncated toward zero; the low 32 bits.
// c must not be 0 (the result is then 0).
int MulDiv(int a, int b, int c);
