#include "flash/windows/CRect.h"

namespace {

bool areaIsEmpty(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return (int64_t(bottom) - top) * (int64_t(right) - left) <= 0;
}

} // namespace

void CRect::CopyRect(CRect* destination, CRect* source)
{
    if (destination && source)
        *destination = *source;
}

bool CRect::IsRectEmpty() const
{
    return areaIsEmpty(left, top, right, bottom);
}

bool CopyRect(_RECT* destination, _RECT* source)
{
    if (!destination || !source)
        return false;
    *destination = *source;
    return true;
}

void SetRectEmpty(_RECT* rect)
{
    if (rect)
        *rect = _RECT{0, 0, 0, 0};
}

bool IsRectEmpty(_RECT* rect)
{
    return !rect || areaIsEmpty(rect->left, rect->top, rect->right, rect->bottom);
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    return int(uint32_t(int64_t(a) * b / c));
}
