#include "codec/CPUFeatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using ZELCapture::codec::Variant;

TEST(CPUFeatures, NamedTestsAgreeWithTheGeneralForms)
{
    struct Case {
        int (*test)();
        int word, bit;
    } cases[] = {{has_mmx, 3, 23}, {has_sse2, 3, 26}, {has_ssse3, 2, 9}, {has_sse41, 2, 19}, {has_sse42, 2, 20}};
    int info[4];
    __cpuid(info, 1);
    for (auto const& c : cases) {
        EXPECT_EQ(c.test(), test_cpuid_flag(c.word, c.bit));
        EXPECT_EQ(c.test(), (static_cast<unsigned>(info[c.word]) >> c.bit) & 1u);
    }
}

// Every x86-64 processor has SSE2 and reports at least leaf 1.
TEST(CPUFeatures, X86_64AlwaysReportsSSE2)
{
    int info[4] = {};
    __cpuid(info, 0);
    EXPECT_GE(info[0], 1);
    EXPECT_EQ(has_sse2(), 1);
    EXPECT_EQ(has_mmx(), 1);
}

TEST(CPUFeatures, VariantRuleTakesTheBestLevelAndHonoursTheForcedCap)
{
    Variant own = has_ssse3() ? Variant::SSSE3 : has_sse2() ? Variant::SSE2 : Variant::Plain;
    ZELCapture::codec::clearForcedVariant();
    EXPECT_EQ(ZELCapture::codec::chooseVariant(), own);
    for (Variant forced : {Variant::Plain, Variant::SSE2, Variant::SSSE3}) {
        ZELCapture::codec::forceVariant(forced);
        Variant expected = static_cast<int>(forced) < static_cast<int>(own) ? forced : own;
        EXPECT_EQ(ZELCapture::codec::chooseVariant(), expected);
    }
    ZELCapture::codec::clearForcedVariant();
    EXPECT_EQ(ZELCapture::codec::chooseVariant(), own);
}
