// The changed rectangles of a frame as the KARV coders read them, and the
// copy that keeps an encoder's reference picture current. Stateless; any
// thread, one caller per image at a time.
#pragma once

#include <vector>

#include <boost/shared_ptr.hpp>

#include "platform/coregraphics/CGGeometry.h"

class ZELImage;

namespace ZELCapture {

class DirtyRectUtil {
public:
    typedef boost::shared_ptr<std::vector<CGRect>> DirtyRects;

    // A rectangle in whole pixels: each field of a CGRect truncated toward zero.
    struct PixelRect {
        int x;
        int y;
        int width;
        int height;
        bool empty() const { return width <= 0 || height <= 0; }
        bool operator==(PixelRect const&) const = default;
    };

    // How the coders, the sample and the decoder all read a rectangle.
    static PixelRect pixelRect(CGRect const& rect);
    // The part of `rect` inside a width x height image (empty when none).
    static PixelRect clipped(PixelRect rect, int width, int height);
    // `rects` itself when every rectangle lies inside the image as it is;
    // otherwise a new list of the parts inside it, empty parts left out.
    // `rects` must not be null.
    static DirtyRects insideImage(DirtyRects const& rects, int width, int height);

    // Copies the pixels of every rectangle of `rects` (required) from
    // `source` into `destination`, two images of one format: the whole
    // picture in one copy when the list is the single full-frame rectangle,
    // else row by row, each rectangle clipped to the image.
    static void consolidateFrame(ZELImage* source, DirtyRects rects, ZELImage* destination);
};

} // namespace ZELCapture
