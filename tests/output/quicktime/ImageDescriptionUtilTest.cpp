#include <gtest/gtest.h>

#include "output/quicktime/ImageDescriptionUtil.h"

namespace {

TEST(ImageDescriptionUtil, FixedPartAndGammaExtension)
{
    ImageDescription** desc = nullptr;
    tagZELImageFormat format{1024, 768, 32, 4};
    ASSERT_EQ(noErr, ZELCapture::ImageDescriptionUtil::makeImageDescription(format, 7, FOUR_CHAR_CODE("zel2"), &desc));
    ASSERT_NE(nullptr, desc);
    ImageDescription const& d = **desc;
    EXPECT_EQ(98, d.idSize); // 86 and the 12-byte 'gama' atom
    EXPECT_EQ(FOUR_CHAR_CODE("zel2"), d.cType);
    EXPECT_EQ(2, d.version);
    EXPECT_EQ(FOUR_CHAR_CODE("Qvok"), d.vendor);
    EXPECT_EQ(1024, d.width);
    EXPECT_EQ(768, d.height);
    EXPECT_EQ(72 << 16, d.hRes);
    EXPECT_EQ(72 << 16, d.vRes);
    EXPECT_EQ(1, d.frameCount);
    EXPECT_EQ(32, d.depth);
    EXPECT_EQ(-1, d.clutID);
    EXPECT_EQ(0, d.dataSize);
    Fixed gamma = 0;
    ASSERT_EQ(noErr, ICMImageDescriptionGetProperty(desc, FOUR_CHAR_CODE("idsc"), FOUR_CHAR_CODE("gama"), 4, &gamma,
                                                    nullptr));
    EXPECT_EQ(0x00023333, gamma);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

} // namespace
