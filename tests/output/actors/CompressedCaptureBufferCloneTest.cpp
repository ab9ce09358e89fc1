#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "output/actors/CompressedCaptureBuffer.h"

using ZELCapture::CompressedCaptureBuffer;

namespace {

unsigned char* mallocBytes(std::vector<unsigned char> const& bytes, size_t allocate)
{
    auto* data = static_cast<unsigned char*>(std::malloc(allocate));
    std::memset(data, 0xEE, allocate);
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    return data;
}

TEST(CompressedCaptureBufferClone, CopiesEveryByteInUseAndAllocatedIntoItsOwnMemory)
{
    struct Case {
        const char* name;
        uint32_t capacity;
        uint32_t used;
        size_t allocated;
    };
    const Case cases[] = {
        {"capacity covers the data", 64, 10, 64},
        {"encoder filled without setting the capacity", 0, 40, 40},
        {"used beyond a stale capacity", 8, 32, 32},
        {"empty", 16, 0, 16},
    };
    for (auto const& c : cases) {
        std::vector<unsigned char> payload(c.used);
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<unsigned char>(i * 7 + 1);
        CompressedCaptureBuffer original(nullptr, c.capacity, c.used, mallocBytes(payload, c.allocated), true);
        std::unique_ptr<CompressedCaptureBuffer> copy(original.clone());
        ASSERT_NE(copy->m_data, nullptr) << c.name;
        EXPECT_NE(copy->m_data, original.m_data) << c.name;
        EXPECT_EQ(copy->m_usedDataSize, c.used) << c.name;
        EXPECT_GE(copy->m_capacity, c.used) << c.name;
        EXPECT_TRUE(copy->m_keyFrame) << c.name;
        EXPECT_EQ(copy->m_buffer, nullptr) << c.name;
        auto copied = [&] { return std::vector<unsigned char>(copy->m_data, copy->m_data + c.used); };
        EXPECT_EQ(copied(), payload) << c.name;
        // The clone outlives changes to the original.
        std::memset(original.m_data, 0, c.allocated);
        EXPECT_EQ(copied(), payload) << c.name;
    }
}

TEST(CompressedCaptureBufferClone, WithoutDataGivesNoData)
{
    CompressedCaptureBuffer original(nullptr, 0, 0, nullptr, false);
    std::unique_ptr<CompressedCaptureBuffer> copy(original.clone());
    EXPECT_EQ(copy->m_data, nullptr);
    EXPECT_FALSE(copy->m_keyFrame);
}

TEST(CompressedCaptureBufferClone, HolderConstructorTakesBothPointersOver)
{
    auto* bytes = static_cast<unsigned char*>(std::malloc(4));
    ActorLib::unique_ptr<unsigned char> data(bytes);
    ActorLib::unique_ptr<ZELCapture::CaptureBuffer> slot;
    CompressedCaptureBuffer buffer(slot, 4, 3, data, false);
    EXPECT_EQ(buffer.m_data, bytes);
    EXPECT_EQ(data.get(), nullptr);
    EXPECT_EQ(buffer.m_capacity, 4u);
    EXPECT_EQ(buffer.m_usedDataSize, 3u);
}

} // namespace
