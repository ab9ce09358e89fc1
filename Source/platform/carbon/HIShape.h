// HIShape regions as the framework calls them: immutable sets of whole pixels
// made from rectangles, combined by union and difference. Backed by pixman
// regions. A shape is a Core Foundation object: the creator owns it and
// releases it with CFRelease. Shapes are immutable, so any thread may read one.
#pragma once

#include "platform/coregraphics/CGGeometry.h"
#include "platform/corefoundation/CoreFoundation.h"

typedef const struct __HIShape* HIShapeRef;

// The pixels the rectangle covers: its edges are rounded outwards to whole
// pixels. A rectangle of no area (or a null rectangle) gives the empty shape.
HIShapeRef HIShapeCreateWithRect(const CGRect* rect);
// A new shape holding what either shape holds; null for a null argument.
HIShapeRef HIShapeCreateUnion(HIShapeRef shape1, HIShapeRef shape2);
// A new shape holding what `shape1` holds and `shape2` does not; null for a null argument.
HIShapeRef HIShapeCreateDifference(HIShapeRef shape1, HIShapeRef shape2);
// A new immutable shape equal to `shape`; null for null.
HIShapeRef HIShapeCreateCopy(HIShapeRef shape);
// True when the shape holds no pixel (a null shape counts as empty).
Boolean HIShapeIsEmpty(HIShapeRef shape);
