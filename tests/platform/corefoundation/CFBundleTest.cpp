#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/corefoundation/CoreFoundation.h"
#include "support/TestSupport.h"

namespace {

std::string pathOf(CFURLRef url)
{
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    char buffer[4096] = {};
    CFStringGetCString(path, buffer, sizeof buffer, kCFStringEncodingUTF8);
    CFRelease(path);
    return buffer;
}

TEST(CFBundle, FindsAResourceFileOfTheMainBundleByNameAndType)
{
    zeltest::TempDir dir;
    zeltest::ScopedEnv resources("ZELCAPTURE_RESOURCES", dir.path());
    zeltest::writeFile(dir.file("kestrel_player.swf"), "FWS");
    zeltest::writeFile(dir.file("README"), "text");
    ASSERT_EQ(mkdir(dir.file("folder.swf").c_str(), 0700), 0);
    CFBundleRef bundle = CFBundleGetMainBundle();

    CFURLRef url = CFBundleCopyResourceURL(bundle, CFSTR("kestrel_player"), CFSTR("swf"), nullptr);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(pathOf(url), dir.file("kestrel_player.swf"));
    CFRelease(url);
    url = CFBundleCopyResourceURL(bundle, CFSTR("README"), nullptr, nullptr);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(pathOf(url), dir.file("README"));
    CFRelease(url);

    EXPECT_EQ(CFBundleCopyResourceURL(bundle, CFSTR("missing"), CFSTR("swf"), nullptr), nullptr);
    EXPECT_EQ(CFBundleCopyResourceURL(bundle, CFSTR("folder"), CFSTR("swf"), nullptr), nullptr) << "a folder";
    EXPECT_EQ(CFBundleCopyResourceURL(bundle, CFSTR("../kestrel_player"), CFSTR("swf"), nullptr), nullptr)
        << "no name leads out of the Resources folder";
    EXPECT_EQ(CFBundleCopyResourceURL(nullptr, CFSTR("kestrel_player"), CFSTR("swf"), nullptr), nullptr);
}

} // namespace
