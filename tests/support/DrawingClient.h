// A small X client that puts known pictures on the screen, so tests can grab
// the real screen and compare: solid rectangles and a test pattern whose every
// pixel is known (testPatternPixel), in windows of their own.
#pragma once

#include <cstdint>
#include <vector>

namespace zeltest {

// Colour as 0xRRGGBB.
struct ColouredRect {
    int x, y, width, height;
    uint32_t rgb;
};

// The test pattern's colour at (x, y) counted from its window's top-left corner:
// every channel differs between neighbours, so swapped channels, mirrored rows and
// one-pixel shifts all show.
uint32_t testPatternPixel(int x, int y);

class DrawingClient {
public:
    DrawingClient(); // uses the test-side connection to $DISPLAY, from the first drawing on
    ~DrawingClient(); // destroys every window it made
    DrawingClient(DrawingClient const&) = delete;
    DrawingClient& operator=(DrawingClient const&) = delete;

    // Paints the root window (the screen background) in one colour.
    void fillScreen(uint32_t rgb);
    // Maps an override-redirect window showing the test pattern at the rectangle;
    // answers its window id. Visible when this returns.
    unsigned long showPattern(int x, int y, int width, int height);
    // Maps one window per rectangle, later ones above earlier ones.
    void showRectangles(std::vector<ColouredRect> const& rects);
    // Maps an ordinary (window-managed) window, for window-list tests.
    unsigned long showManagedWindow(int x, int y, int width, int height, uint32_t rgb);
    void destroyWindow(unsigned long window);
    // Unmaps and destroys every window made so far.
    void clear();

private:
    unsigned long makeWindow(int x, int y, int width, int height, bool overrideRedirect);
    std::vector<unsigned long> m_windows;
};

} // namespace zeltest
