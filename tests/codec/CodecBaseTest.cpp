#include "codec/Codec.h"

#include <gtest/gtest.h>

namespace {

class NullCodec : public Codec {
public:
    int init(int, int, int, _PixelFormat) override { return 0; }
    std::string name() const override { return "null"; }
    unsigned long compressFrame(const unsigned char*, unsigned long, const unsigned char*, unsigned char*,
                                unsigned long) override
    {
        return 0;
    }
    int decompressFrame(unsigned char*, unsigned long, unsigned char*, unsigned long) override { return 0; }
};

class Hook : public ITimingBreakdown {
public:
    void begin(int, int) override {}
    void end(int, int) override {}
};

} // namespace

TEST(CodecBase, DefaultsAndTimingRecords)
{
    NullCodec codec;
    EXPECT_FALSE(codec.requiresUpcomingFrame());
    EXPECT_EQ(codec.endCompress(), 0);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(codec.timingBreakdownEncodeForThread(k)->hook, nullptr);
        EXPECT_EQ(codec.timingBreakdownEncodeForThread(k)->thread, -1);
        EXPECT_EQ(codec.timingBreakdownDecodeForThread(k)->thread, -1);
    }
    Hook hook;
    ThreadTimingBreakdown* record7 = codec.timingBreakdownEncodeForThread(7);
    codec.setTimingBreakdownEncode(&hook);
    EXPECT_EQ(record7->hook, &hook); // rewritten in place: workers holding it see the hook
    EXPECT_EQ(record7->thread, 7);
    EXPECT_EQ(codec.timingBreakdownDecodeForThread(7)->hook, nullptr);
    EXPECT_EQ(codec.timingBreakdownDecodeForThread(7)->thread, -1);
    codec.setTimingBreakdownEncode(nullptr);
    EXPECT_EQ(record7->hook, nullptr);
    EXPECT_EQ(record7->thread, 7);
    codec.setTimingBreakdownDecode(&hook);
    EXPECT_EQ(codec.timingBreakdownDecodeForThread(15)->hook, &hook);
    EXPECT_EQ(codec.timingBreakdownDecodeForThread(15)->thread, 15);
}

TEST(CodecBase, DeletesThroughTheBase)
{
    Codec* codec = new NullCodec;
    delete codec; // LeakSanitizer in the sanitizer build sees the record arrays go
}
