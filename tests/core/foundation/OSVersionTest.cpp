#include <gtest/gtest.h>

#include "core/foundation/OSVersion.h"
#include "support/TestSupport.h"

#include <filesystem>

namespace {

class OSVersion : public ::testing::Test {
protected:
    void SetUp() override { ZELCapture::setSystemRootFolder(m_root.path()); }
    void TearDown() override { ZELCapture::setSystemRootFolder(""); }

    void writeVersionFile(std::string const& contents)
    {
        std::string folder = m_root.path() + "/System/Library/CoreServices";
        std::filesystem::create_directories(folder);
        zeltest::writeFile(folder + "/SystemVersion.plist", contents);
    }

    zeltest::TempDir m_root;
};

std::string versionList(std::string const& version)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict><key>ProductName</key><string>Test</string>"
           "<key>ProductVersion</key><string>" +
           version + "</string></dict></plist>\n";
}

TEST_F(OSVersion, MajorAndMinorAreComparedExactly)
{
    struct Case {
        const char* version;
        int expected;
    } cases[] = {
        {"10.6.8", 106}, {"10.5", 105}, {"10.7.5", 107}, {"10.6", 106}, {"10.8", -1},
        {"10.10.5", -1}, // holds "10.5" as a substring
        {"10.60", -1},   {"11.6", -1},  {"10.7x", -1},   {"", -1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.version);
        writeVersionFile(versionList(c.version));
        EXPECT_EQ(getOSVersion(), c.expected);
    }
}

TEST_F(OSVersion, UnreadableListsAnswerMinusOne)
{
    EXPECT_EQ(getOSVersion(), -1) << "no file";
    struct Case {
        const char* name;
        std::string contents;
    } cases[] = {
        {"not a property list", "10.6.8"},
        {"no ProductVersion",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProductName</key><string>T</string></dict></plist>"},
        {"ProductVersion not a string",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProductVersion</key><integer>106</integer></dict></plist>"},
        {"an array, not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>10.6</string></array></plist>"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        writeVersionFile(c.contents);
        EXPECT_EQ(getOSVersion(), -1);
    }
}

} // namespace
