#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "output/karv/KeyFrameDeterminer.h"

namespace {

// Runs a policy over frames of the given sizes; 'K' for a key frame, '.' else.
std::string pattern(KeyFrameDeterminer& policy, std::vector<int64_t> const& keyBytes,
                    std::vector<int64_t> const& deltaBytes, size_t frames)
{
    std::string out;
    size_t key = 0, delta = 0;
    for (size_t i = 0; i < frames; ++i) {
        const bool isKey = policy.nextFrameIsKeyFrame(boost::shared_ptr<std::vector<CGRect>>());
        out += isKey ? 'K' : '.';
        const int64_t bytes = isKey ? keyBytes[std::min(key++, keyBytes.size() - 1)]
                                    : deltaBytes[std::min(delta++, deltaBytes.size() - 1)];
        policy.encodedFrame(isKey, bytes);
    }
    EXPECT_EQ(int(frames), policy.frameCount());
    return out;
}

TEST(KeyFramePolicies, PatternsOfKeyFrames)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<KeyFrameDeterminer>()> make;
        std::vector<int64_t> keyBytes, deltaBytes;
        const char* expected;
    };
    const Case cases[] = {
        {"constant rate 3", [] { return std::make_unique<ConstantRateKeyFrameDeterminer>(3, 8, 8); }, {1}, {1},
         "K..K..K.."},
        {"constant rate 1", [] { return std::make_unique<ConstantRateKeyFrameDeterminer>(1, 8, 8); }, {1}, {1},
         "KKKK"},
        {"constant rate 0: every frame", [] { return std::make_unique<ConstantRateKeyFrameDeterminer>(0, 8, 8); },
         {1}, {1}, "KKKK"},
        {"constant rate -5: every frame", [] { return std::make_unique<ConstantRateKeyFrameDeterminer>(-5, 8, 8); },
         {1}, {1}, "KKKK"},
        {"threshold: rate 4, small deltas",
         [] { return std::make_unique<DataThresholdKeyFrameDeterminer>(4, 10.0f, 8, 8); }, {100}, {10},
         "K...K...K"},
        {"threshold: the data since the key frame passes half of it",
         [] { return std::make_unique<DataThresholdKeyFrameDeterminer>(100, 0.5f, 8, 8); }, {100}, {30},
         "K..K..K"},
        {"threshold 0: a key frame after every delta frame with bytes",
         [] { return std::make_unique<DataThresholdKeyFrameDeterminer>(100, 0.0f, 8, 8); }, {100}, {5}, "K.K.K."},
        {"threshold 0: empty delta frames stay delta frames",
         [] { return std::make_unique<DataThresholdKeyFrameDeterminer>(100, 0.0f, 8, 8); }, {100}, {0}, "K....."},
        {"threshold: key-frame rate 0", [] { return std::make_unique<DataThresholdKeyFrameDeterminer>(0, 9.0f, 8, 8); },
         {100}, {1}, "KKK"},
        {"threshold: key-frame rate -1",
         [] { return std::make_unique<DataThresholdKeyFrameDeterminer>(-1, 9.0f, 8, 8); }, {100}, {1}, "KKK"},
        // Counts beyond 32 bits: 3 x 1.5e9 bytes pass 4 x 1e9.
        {"threshold: byte counts beyond 32 bits",
         [] { return std::make_unique<DataThresholdKeyFrameDeterminer>(1000, 4.0f, 8, 8); }, {1000000000},
         {1500000000}, "K...K..."},
    };
    for (Case const& c : cases) {
        auto policy = c.make();
        EXPECT_EQ(c.expected, pattern(*policy, c.keyBytes, c.deltaBytes, std::string(c.expected).size())) << c.what;
        EXPECT_EQ(8, policy->width());
        EXPECT_EQ(8, policy->height());
    }
}

} // namespace
