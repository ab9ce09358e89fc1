#include "platform/coregraphics/CGDisplayImage.h"

#include "platform/coregraphics/ScreenPixels.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Pixel blocks are kept for re-use: a fresh block of a full screen would be
// faulted in page by page on every grab.
struct Block {
    void* data;
    size_t size;
};
constexpr size_t kPoolSize = 3;
struct Pool {
    std::mutex mutex;
    std::vector<Block> blocks;
};

// Never destroyed: an image the host releases during exit, after the statics
// are gone, still returns its block to a live pool.
Pool& pool()
{
    static Pool* const s_pool = new Pool;
    return *s_pool;
}

void* takeBlock(size_t size)
{
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        for (auto it = p.blocks.begin(); it != p.blocks.end(); ++it)
            if (it->size == size) {
                void* data = it->data;
                p.blocks.erase(it);
                return data;
            }
    }
    return std::malloc(size);
}

void returnBlock(void*, const void* data, size_t size)
{
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.blocks.size() >= kPoolSize) {
        std::free(p.blocks.front().data);
        p.blocks.erase(p.blocks.begin());
    }
    p.blocks.push_back({const_cast<void*>(data), size});
}

CGImageRef createScreenImage(CGRect global)
{
    global = CGRectStandardize(global);
    if (CGRectIsNull(global) || !std::isfinite(global.origin.x) || !std::isfinite(global.origin.y) ||
        !std::isfinite(global.size.width) || !std::isfinite(global.size.height))
        return nullptr;
    double x0 = std::floor(double(global.origin.x)), y0 = std::floor(double(global.origin.y));
    double x1 = std::ceil(double(global.origin.x) + double(global.size.width));
    double y1 = std::ceil(double(global.origin.y) + double(global.size.height));
    if (x1 <= x0 || y1 <= y0 || x1 - x0 > 32768 || y1 - y0 > 32768)
        return nullptr;
    platform::coregraphics::PixelRect rect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // Straight from the server's memory when it can be: drawing the image is then
    // the only pass over the pixels. Its fourth byte is skipped (reads as 255).
    platform::coregraphics::SharedGrab grab;
    if (platform::coregraphics::grabScreenShared(rect, &grab)) {
        CGDataProviderRef provider = CGDataProviderCreateWithData(
            grab.handle, grab.data, grab.size,
            [](void* handle, const void*, size_t) { platform::coregraphics::releaseSharedGrab(handle); });
        CGImageRef image = CGImageCreate(size_t(rect.width), size_t(rect.height), 8, 32, grab.rowBytes, space,
                                         CGBitmapInfo(kCGImageAlphaNoneSkipFirst) | kCGBitmapByteOrder32Little,
                                         provider, nullptr, false, kCGRenderingIntentDefault);
        CGColorSpaceRelease(space);
        CGDataProviderRelease(provider);
        return image;
    }
    size_t rowBytes = size_t(rect.width) * 4;
    size_t size = rowBytes * size_t(rect.height);
    auto* data = static_cast<uint8_t*>(takeBlock(size));
    if (!data) {
        CGColorSpaceRelease(space);
        return nullptr;
    }
    if (!platform::coregraphics::grabScreenPixels(rect, data, ptrdiff_t(rowBytes),
                                                  platform::coregraphics::PixelOrder::BGRA)) {
        returnBlock(nullptr, data, size);
        CGColorSpaceRelease(space);
        return nullptr;
    }
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, data, size, returnBlock);
    CGImageRef image = CGImageCreate(size_t(rect.width), size_t(rect.height), 8, 32, rowBytes, space,
                                     CGBitmapInfo(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little, provider,
                                     nullptr, false, kCGRenderingIntentDefault);
    CGColorSpaceRelease(space);
    CGDataProviderRelease(provider); // the image keeps it (and so the block) alive
    return image;
}

} // namespace

CGImageRef CGDisplayCreateImageForRect(CGDirectDisplayID display, CGRect rect)
{
    CGRect bounds = CGDisplayBounds(display);
    if (bounds.size.width <= 0 || bounds.size.height <= 0)
        return nullptr;
    return createScreenImage(CGRectOffset(rect, bounds.origin.x, bounds.origin.y));
}

CGImageRef CGWindowListCreateImage(CGRect screenBounds, CGWindowListOption listOption, CGWindowID windowID,
                                   CGWindowImageOption)
{
    if (windowID != kCGNullWindowID ||
        (listOption != kCGWindowListOptionAll && listOption != kCGWindowListOptionOnScreenOnly))
        return nullptr;
    return createScreenImage(screenBounds);
}
