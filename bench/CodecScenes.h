// Synthetic screen scenes for the zel2 codec's benchmarks and anchor runs:
// BGRA frames, top row first, each with the rectangles that changed.
#pragma once

#include "codec/DirtyRects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace codecbench {

struct Scene {
    std::string name;
    int width, height;
    std::vector<std::vector<unsigned char>> frames; // frame 0 is the key frame
    std::vector<DirtyRects> changes;                // changes[i]: frame i against frame i - 1
};

inline void fillRect(std::vector<unsigned char>& f, int w, int h, int x0, int y0, int rw, int rh, uint32_t bgra)
{
    for (int y = std::max(0, y0); y < std::min(h, y0 + rh); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x0 + rw); ++x)
            std::memcpy(&f[(static_cast<size_t>(y) * w + x) * 4], &bgra, 4);
}

// Glyph-like strokes: 6 x 12 cells, a few pixels set per cell.
inline void text(std::vector<unsigned char>& f, int w, int h, int x0, int y0, int cols, int rows, std::mt19937& rng,
                 uint32_t ink)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (rng() % 5 == 0)
                continue; // a space
            unsigned shape = rng();
            for (int k = 0; k < 10; ++k)
                if (shape >> k & 1)
                    fillRect(f, w, h, x0 + c * 7 + (k % 3) * 2, y0 + r * 14 + (k / 3) * 3, 2, 3, ink);
        }
}

inline std::vector<unsigned char> desktop(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<unsigned char> f(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) // a soft gradient wallpaper
        for (int x = 0; x < w; ++x) {
            uint32_t v = 0xFF000000u | (60 + y * 80 / h) << 16 | (90 + x * 60 / w) << 8 | 140;
            std::memcpy(&f[(static_cast<size_t>(y) * w + x) * 4], &v, 4);
        }
    for (int i = 0; i < 5; ++i) {
        int ww = w / 3 + static_cast<int>(rng() % (w / 3)), wh = h / 3 + static_cast<int>(rng() % (h / 3));
        int x = static_cast<int>(rng() % (w - ww)), y = static_cast<int>(rng() % (h - wh));
        fillRect(f, w, h, x, y, ww, wh, 0xFFF4F4F4);
        fillRect(f, w, h, x, y, ww, 24, 0xFF3C5A8C);
        text(f, w, h, x + 8, y + 32, (ww - 16) / 7, (wh - 40) / 14, rng, 0xFF202020);
    }
    return f;
}

inline Scene keyFrameScene(int w, int h, int frames)
{
    Scene s{"key-screen", w, h, {}, {}};
    for (int i = 0; i < frames; ++i) {
        s.frames.push_back(desktop(w, h, 1 + i));
        s.changes.push_back(DirtyRects{});
    }
    return s;
}

// A desktop where a few percent of the area changes per frame (typing, a clock, a cursor).
inline Scene partialScene(int w, int h, int frames)
{
    Scene s{"desktop-3pct", w, h, {desktop(w, h, 7)}, {DirtyRects{}}};
    std::mt19937 rng(3);
    for (int i = 1; i < frames; ++i) {
        auto f = s.frames.back();
        DirtyRects d{true, {}};
        for (int k = 0; k < 4; ++k) {
            int rw = w / 8, rh = h / 20;
            int x = static_cast<int>(rng() % (w - rw)), y = static_cast<int>(rng() % (h - rh));
            fillRect(f, w, h, x, y, rw, rh, 0xFFF4F4F4);
            text(f, w, h, x, y, rw / 7, rh / 14, rng, 0xFF101010);
            d.rects.push_back({x, y, rw, rh});
        }
        s.frames.push_back(std::move(f));
        s.changes.push_back(std::move(d));
    }
    return s;
}

// A full-screen terminal scrolling one text line per frame.
inline Scene terminalScene(int w, int h, int frames)
{
    Scene s{"terminal-scroll", w, h, {}, {}};
    std::mt19937 rng(11);
    std::vector<unsigned char> f(static_cast<size_t>(w) * h * 4);
    fillRect(f, w, h, 0, 0, w, h, 0xFF1E1E1E);
    text(f, w, h, 4, 4, (w - 8) / 7, (h - 8) / 14, rng, 0xFFD0D0D0);
    for (int i = 0; i < frames; ++i) {
        s.frames.push_back(f);
        s.changes.push_back(i ? DirtyRects{true, {{0, 0, w, h}}} : DirtyRects{});
        const size_t line = static_cast<size_t>(w) * 4 * 14;
        std::memmove(f.data(), f.data() + line, f.size() - line);
        fillRect(f, w, h, 0, h - 14, w, 14, 0xFF1E1E1E);
        text(f, w, h, 4, h - 14, (w - 8) / 7, 1, rng, 0xFFD0D0D0);
    }
    return s;
}

inline Scene noiseScene(int w, int h, int frames)
{
    Scene s{"noise", w, h, {}, {}};
    std::mt19937 rng(5);
    for (int i = 0; i < frames; ++i) {
        std::vector<unsigned char> f(static_cast<size_t>(w) * h * 4);
        for (size_t k = 0; k < f.size(); k += 4) {
            uint32_t v = rng() | 0xFF000000u;
            std::memcpy(&f[k], &v, 4);
        }
        s.frames.push_back(std::move(f));
        s.changes.push_back(i ? DirtyRects{true, {{0, 0, w, h}}} : DirtyRects{});
    }
    return s;
}

inline Scene stillScene(int w, int h, int frames)
{
    Scene s{"no-change", w, h, {}, {}};
    auto f = desktop(w, h, 9);
    for (int i = 0; i < frames; ++i) {
        s.frames.push_back(f);
        s.changes.push_back(DirtyRects{}); // every block compared: the cost of finding that nothing changed
    }
    return s;
}

} // namespace codecbench
