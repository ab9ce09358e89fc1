#include "codec/CPUFeatures.h"
#include "codec/ZelDCT4x4Settings.h"

#include <gtest/gtest.h>

#include <cstdint>

using ZELCapture::codec::Variant;

TEST(QuantiserSettings, WorkedValues)
{
    struct Row {
        int Q, q0, q1, q2, dq0, dq1, dq2, a0, a1, a2;
    } rows[] = {{2, 8192, 2152, 564, 2620, 3444, 4520, 2048, 538, 141},
                {3, 5460, 1432, 376, 3932, 5164, 6780, 1365, 358, 94},
                {7, 2340, 612, 160, 9176, 12048, 15820, 585, 153, 40},
                {8, 2048, 536, 140, 10484, 13768, 18080, 512, 134, 35},
                {14, 1168, 308, 80, 18352, 24096, 31640, 292, 77, 20}};
    for (auto const& r : rows) {
        auto s = ZELCapture::codec::makeSettings(r.Q);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(s.get()) % 16, 0u);
        EXPECT_EQ(s->Q, r.Q);
        EXPECT_EQ(s->q[0], r.q0);
        EXPECT_EQ(s->q[1], r.q1);
        EXPECT_EQ(s->q[2], r.q2);
        EXPECT_EQ(s->dq[0], r.dq0);
        EXPECT_EQ(s->dq[1], r.dq1);
        EXPECT_EQ(s->dq[2], r.dq2);
        const uint16_t a0[8] = {uint16_t(r.a0), uint16_t(r.a0), uint16_t(r.a1), uint16_t(r.a1),
                                uint16_t(r.a0), uint16_t(r.a0), uint16_t(r.a1), uint16_t(r.a1)};
        const uint16_t a1[8] = {uint16_t(r.a1), uint16_t(r.a1), uint16_t(r.a2), uint16_t(r.a2),
                                uint16_t(r.a1), uint16_t(r.a1), uint16_t(r.a2), uint16_t(r.a2)};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(s->aLanes0[i], a0[i]) << "Q " << r.Q << " lane " << i;
            EXPECT_EQ(s->aLanes1[i], a1[i]) << "Q " << r.Q << " lane " << i;
            EXPECT_EQ(s->qLanes0[i], i % 2 ? r.q1 : r.q0);
            EXPECT_EQ(s->qLanes1[i], i % 2 ? r.q2 : r.q1);
            EXPECT_EQ(s->dqLanes0[i], i % 2 ? r.dq1 : r.dq0);
            EXPECT_EQ(s->dqLanes1[i], i % 2 ? r.dq2 : r.dq1);
        }
    }
}

TEST(QuantiserSettings, FactorsAreMultiplesOfFourAndDqFitsSigned16BitUpToQ14)
{
    for (int Q = 1; Q <= 15; ++Q) {
        auto s = ZELCapture::codec::makeSettings(Q);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(s->q[c] % 4, 0) << Q;
            EXPECT_EQ(s->dq[c] % 4, 0) << Q;
            if (Q <= 14) {
                EXPECT_LE(s->dq[c], 32767) << Q;
            }
        }
    }
    EXPECT_EQ(ZELCapture::codec::makeSettings(15)->dq[2], 33896);
}

TEST(QuantiserSettings, PlainLevelGivesTheSameScalarFactors)
{
    auto vectorLevel = ZELCapture::codec::makeSettings(7);
    ZELCapture::codec::forceVariant(Variant::Plain);
    auto plain = ZELCapture::codec::makeSettings(7);
    ZELCapture::codec::clearForcedVariant();
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(plain->q[c], vectorLevel->q[c]);
        EXPECT_EQ(plain->dq[c], vectorLevel->dq[c]);
    }
}

// Released through the stored block address although the record lies inside it;
// LeakSanitizer in the sanitizer build checks that the whole block goes.
TEST(QuantiserSettings, CreateAndDeleteManyRecords)
{
    for (int i = 0; i < 1000; ++i) {
        ZelDCT4x4Settings* s = createZelDCT4x4Settings(2 + i % 13);
        ASSERT_NE(s, nullptr);
        EXPECT_GE(reinterpret_cast<char*>(s), static_cast<char*>(s->m_block));
        EXPECT_LT(reinterpret_cast<char*>(s) - static_cast<char*>(s->m_block), 16);
        deleteZelDCT4x4Settings(s);
    }
}
