#include "ZELCapture/ZELRect.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/quickdraw/QDTypes.h"

tagZELRect ZELRectCreate(int x, int y, int width, int height) { return tagZELRect{x, y, width, height}; }

void ZELRectConvertToBottomLeftOrigin(tagZELRect* rect, unsigned int height)
{
    // 32-bit wrap-around arithmetic, as the stored fields are 32-bit.
    rect->y = int32_t(uint32_t(height) - uint32_t(rect->y) - uint32_t(rect->height));
}

void ZELRectConvertToTopLeftOrigin(tagZELRect* rect, unsigned int height)
{
    ZELRectConvertToBottomLeftOrigin(rect, height);
}

void ZELRectConvertToQTRect(tagZELRect* rect, Rect* qdRect)
{
    qdRect->top = int16_t(uint16_t(rect->y));
    qdRect->left = int16_t(uint16_t(rect->x));
    qdRect->bottom = int16_t(uint16_t(uint32_t(rect->y) + uint32_t(rect->height)));
    qdRect->right = int16_t(uint16_t(uint32_t(rect->x) + uint32_t(rect->width)));
}

void ZELRectConvertToCGRect(tagZELRect* rect, CGRect* cgRect)
{
    cgRect->origin.x = CGFloat(rect->x);
    cgRect->origin.y = CGFloat(rect->y);
    cgRect->size.width = CGFloat(rect->width);
    cgRect->size.height = CGFloat(rect->height);
}

void ZELRectCreateFromQTRect(tagZELRect* rect, Rect* qdRect)
{
    rect->x = qdRect->left;
    rect->y = qdRect->top;
    rect->width = int32_t(qdRect->right) - int32_t(qdRect->left);
    rect->height = int32_t(qdRect->bottom) - int32_t(qdRect->top);
}
