#include <gtest/gtest.h>

#include "platform/opengl/OpenGL.h"
#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"

#include <thread>
#include <vector>

namespace {

class OpenGLFrontBuffer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_USE_PRIVATE_DISPLAY();
        m_client.fillScreen(0x000000);
        m_client.showPattern(0, 0, 1920, 1080);
        CGLPixelFormatAttribute attributes[] = {kCGLPFAFullScreen, kCGLPFADisplayMask,
                                                CGLPixelFormatAttribute(CGDisplayIDToOpenGLDisplayMask(CGMainDisplayID())), 0};
        CGLPixelFormatObj format = nullptr;
        GLint screens = 0;
        ASSERT_EQ(CGLChoosePixelFormat(attributes, &format, &screens), kCGLNoError);
        ASSERT_EQ(CGLCreateContext(format, nullptr, &m_context), kCGLNoError);
        CGLDestroyPixelFormat(format);
        ASSERT_EQ(CGLSetCurrentContext(m_context), kCGLNoError);
        ASSERT_EQ(CGLSetFullScreen(m_context), kCGLNoError);
        glReadBuffer(GL_FRONT);
    }
    void TearDown() override
    {
        CGLSetCurrentContext(nullptr);
        if (m_context)
            CGLDestroyContext(m_context);
    }

    zeltest::DrawingClient m_client;
    CGLContextObj m_context = nullptr;
};

uint32_t rgbAt(std::vector<uint8_t> const& memory, size_t offset, bool bgra)
{
    const uint8_t* p = &memory[offset];
    return bgra ? (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]
                : (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

// Rows count from the display's bottom edge and land bottom row first, in rows
// of the pack row length, after the skipped rows and pixels.
TEST_F(OpenGLFrontBuffer, ReadsBottomRowFirstWithThePackLayout)
{
    struct Case {
        const char* name;
        GLenum format, type;
        GLint rowLength, skipRows, skipPixels;
    } cases[] = {
        {"BGRA packed", GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 0, 0, 0},
        {"RGBA packed", GL_RGBA, GL_UNSIGNED_BYTE, 0, 0, 0},
        {"BGRA in wider rows, skipped", GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 20, 2, 3},
    };
    const GLint x = 40, y = 1000, width = 12, height = 5; // global top row: 1080 - 1000 - 5 = 75
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, c.rowLength);
        glPixelStorei(GL_PACK_SKIP_ROWS, c.skipRows);
        glPixelStorei(GL_PACK_SKIP_PIXELS, c.skipPixels);
        size_t rowPixels = size_t(c.rowLength ? c.rowLength : width);
        std::vector<uint8_t> memory(rowPixels * 4 * size_t(height + c.skipRows), 0x5a);
        glReadPixels(x, y, width, height, c.format, c.type, memory.data());
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        bool bgra = c.format == GL_BGRA;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                size_t offset = ((size_t(c.skipRows + row)) * rowPixels + size_t(c.skipPixels + column)) * 4;
                int screenY = 1080 - y - 1 - row;
                ASSERT_EQ(rgbAt(memory, offset, bgra), zeltest::testPatternPixel(x + column, screenY))
                    << "row " << row << " column " << column;
                ASSERT_EQ(memory[offset + 3], 255);
            }
        EXPECT_EQ(memory[0], c.skipRows ? 0x5a : memory[0]) << "skipped rows were written";
    }
}

TEST_F(OpenGLFrontBuffer, NothingIsReadWithoutAnAttachedFrontBufferOrOnAnotherThread)
{
    std::vector<uint8_t> memory(16, 0x5a);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 2, 2, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, memory.data());
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
    EXPECT_EQ(memory, std::vector<uint8_t>(16, 0x5a));
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, memory.data());
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
    std::thread other([&] {
        EXPECT_EQ(CGLGetCurrentContext(), nullptr) << "current contexts are per thread";
        glReadPixels(0, 0, 2, 2, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, memory.data());
    });
    other.join();
    EXPECT_EQ(memory, std::vector<uint8_t>(16, 0x5a));
}

TEST_F(OpenGLFrontBuffer, AMaskNamingNoDisplayIsRefused)
{
    CGLPixelFormatAttribute attributes[] = {kCGLPFAFullScreen, kCGLPFADisplayMask, 1 << 20, 0};
    CGLPixelFormatObj format = reinterpret_cast<CGLPixelFormatObj>(1);
    GLint screens = 0;
    EXPECT_EQ(CGLChoosePixelFormat(attributes, &format, &screens), kCGLBadDisplay);
    EXPECT_EQ(format, nullptr);
}

} // namespace
