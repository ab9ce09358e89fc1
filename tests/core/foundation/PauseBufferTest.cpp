#include "ZELCapture/PauseBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

using ZELCapture::PauseBuffer;

namespace {

std::vector<unsigned char> pattern(size_t n, unsigned char seed)
{
    std::vector<unsigned char> bytes(n);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

TEST(PauseBuffer, GrowsWhenTheWriteReachesCapacity)
{
    struct Case {
        std::vector<unsigned int> writes;
        uint32_t capacity;
    } const cases[] = {
        {{}, 4096},
        {{4000, 95}, 4096},              // 4095 stays below the capacity
        {{4000, 96}, 4096 + 96 + 4096},  // an exact fit grows too
        {{10000}, 4096 + 10000 + 4096},
        {{4096, 0}, 4096 + 4096 + 4096}, // a write of the whole capacity; an empty one then fits
        {{1, 1, 4094}, 4096 + 4094 + 4096},
    };
    for (Case const& c : cases) {
        PauseBuffer buffer;
        std::vector<unsigned char> expected;
        for (size_t i = 0; i < c.writes.size(); ++i) {
            std::vector<unsigned char> bytes = pattern(c.writes[i], static_cast<unsigned char>(i * 31));
            buffer.writeData(bytes.data(), c.writes[i]);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(buffer.capacity(), c.capacity) << ::testing::PrintToString(c.writes);
        ASSERT_EQ(buffer.dataSize(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), static_cast<unsigned char*>(buffer.data())))
            << "bytes lost across growth for " << ::testing::PrintToString(c.writes);
    }
}

TEST(PauseBuffer, ClearStartsAfresh)
{
    PauseBuffer buffer;
    std::vector<unsigned char> bytes = pattern(9000, 1);
    buffer.writeData(bytes.data(), 9000);
    buffer.clear();
    EXPECT_EQ(buffer.dataSize(), 0u);
    EXPECT_EQ(buffer.capacity(), 4096u);
    buffer.writeData(bytes.data(), 10);
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), 10), 0);
}

} // namespace
