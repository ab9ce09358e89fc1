// Pictures of known pixels and a writer that records them into a movie,
// keeping the frames it was given so swf_check.py can compare its rendering.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "flash/writer/CSWFWriter.h"
#include "support/SWFCheck.h"
#include "support/TestSupport.h"

namespace writertest {

// A picture of B, G, R, A pixels, top row first.
struct Picture {
    Picture(int width, int height, uint32_t bgra = 0xFF000000u) : w(width), h(height), pixels(size_t(width) * height * 4)
    {
        fill(0, 0, width, height, bgra);
    }
    // Opaque B, G, R from a 24-bit 0xRRGGBB colour (with alpha 0xFF) or a full 0xAARRGGBB one.
    void set(int x, int y, uint32_t argb)
    {
        uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
        p[0] = uint8_t(argb);
        p[1] = uint8_t(argb >> 8);
        p[2] = uint8_t(argb >> 16);
        p[3] = uint8_t(argb >> 24);
    }
    void fill(int x0, int y0, int x1, int y1, uint32_t argb)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, argb);
    }
    // A pattern in which every pixel differs from its neighbours.
    void pattern(int x0, int y0, int x1, int y1, int seed)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, 0xFF000000u | uint32_t((x * 7 + seed) & 0xFF) << 16 | uint32_t((y * 13 + seed * 3) & 0xFF) << 8
                              | uint32_t((x * y + seed * 5) & 0xFF));
    }
    // The rows bottom first, as the writer takes them.
    std::vector<uint8_t> bottomUp() const
    {
        std::vector<uint8_t> out(pixels.size());
        const size_t row = size_t(w) * 4;
        for (int y = 0; y < h; ++y)
            std::memcpy(&out[size_t(h - 1 - y) * row], &pixels[size_t(y) * row], row);
        return out;
    }
    int w, h;
    std::vector<uint8_t> pixels;
};

// A writer recording into a private folder; no player movie unless one is
// put into resources().
class WriterMovie {
public:
    explicit WriterMovie(int width, int height, std::string const& name = "movie.swf")
        : m_resources(), m_env("ZELCAPTURE_RESOURCES", m_resources.path()), w(width), h(height),
          out(dir.file(name))
    {
        writer.SetOutputFilename(CString(out.c_str()));
        EXPECT_EQ(writer.OpenFile(), 0);
    }
    std::string resources() const { return m_resources.path(); }
    std::string temporary() const { return out + "VidOnly.swf"; }

    // One frame of `periods` periods; it is expected on screen for that many movie frames.
    int frame(Picture const& p)
    {
        expected.insert(expected.end(), p.pixels.begin(), p.pixels.end());
        std::vector<uint8_t> bits = p.bottomUp();
        return writer.ReceiveVideoFrame(bits.data(), p.w, p.h, 4, p.w * p.h * 4, 1, nullptr, 0);
    }
    // Closes the movie and reads it back, rendering every frame.
    zeltest::SWFCheck finish(HRESULT result = S_OK)
    {
        EXPECT_EQ(writer.CloseFile(false), result);
        std::string frames = dir.file("expected.raw");
        zeltest::writeFile(frames, std::string(expected.begin(), expected.end()));
        return zeltest::checkSWF(out, frames, w, h);
    }

    zeltest::TempDir dir;

private:
    zeltest::TempDir m_resources;
    zeltest::ScopedEnv m_env;

public:
    int w, h;
    std::string out;
    CSWFWriter writer;
    std::vector<uint8_t> expected;
};

} // namespace writertest
