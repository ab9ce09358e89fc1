// An integer rectangle whose origin may be the top-left or bottom-left corner
// of its screen or area, and its conversions. None of the functions checks its pointers.
#pragma once

#include <cstdint>

struct Rect;   // QuickDraw rectangle {top, left, bottom, right}, 16-bit fields
struct CGRect; // CoreGraphics rectangle, 32-bit float fields

struct tagZELRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

tagZELRect ZELRectCreate(int x, int y, int width, int height);
// y becomes height - y - rect height: the flip is its own inverse.
void ZELRectConvertToBottomLeftOrigin(tagZELRect* rect, unsigned int height);
void ZELRectConvertToTopLeftOrigin(tagZELRect* rect, unsigned int height);
void ZELRectConvertToQTRect(tagZELRect* rect, Rect* qdRect);
void ZELRectConvertToCGRect(tagZELRect* rect, CGRect* cgRect);
void ZELRectCreateFromQTRect(tagZELRect* rect, Rect* qdRect);
