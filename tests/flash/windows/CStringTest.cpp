#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "flash/windows/CString.h"

namespace {

std::string utf8(CString const& s)
{
    CFStringRef string = s.GetCFString();
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string out(size_t(size), '\0');
    EXPECT_TRUE(CFStringGetCString(string, out.data(), size, kCFStringEncodingUTF8));
    out.resize(std::strlen(out.c_str()));
    return out;
}

// What the block printed on standard output.
template <class F>
std::string printed(F const& block)
{
    testing::internal::CaptureStdout();
    block();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(CString, EightBitTextIsASCIIAndOtherTextIsReadAsUTF8)
{
    const struct {
        const char* text;
        const char* held;     // as UTF-8
        int length;           // UTF-16 units
        const char* eightBit; // the 8-bit copy
    } cases[] = {
        {"abc", "abc", 3, "abc"},
        {"", "", 0, ""},
        {"caf\xC3\xA9", "caf\xC3\xA9", 4, "caf?"},                 // UTF-8 e acute
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!", 3, "?!"},        // one character, two UTF-16 units
        {"caf\xE9", "caf\xC3\xA9", 4, "caf?"},                      // not UTF-8: Latin 1
    };
    for (auto const& c : cases) {
        CStringA s(c.text);
        EXPECT_EQ(utf8(s), c.held) << c.text;
        EXPECT_EQ(s.GetLength(), c.length) << c.text;
        EXPECT_EQ(s.IsEmpty(), c.length == 0);
        char* copy = s.GetBuffer();
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy, c.eightBit) << c.text;
        s.ReleaseBuffer();
    }
}

TEST(CString, BuffersAreCopiesThatChangeNothing)
{
    CStringA s("abc");
    char* eight = s.GetBuffer(99);
    EXPECT_EQ(std::memcmp(eight, "abc", 4), 0) << "three bytes and a zero";
    eight[0] = 'X';
    s.ReleaseBuffer(1);
    unsigned short* units = s.CString::GetBuffer();
    units[1] = 'Y';
    s.CString::ReleaseBuffer();
    EXPECT_EQ(utf8(s), "abc");
}

TEST(CString, UnicodeBufferHoldsAtMostTheString)
{
    CString s("hello");
    const struct { int asked; int given; } cases[] = {{3, 3}, {5, 5}, {6, 5}, {1000000, 5}, {0, 0}, {-4, 0}};
    for (auto c : cases) {
        unsigned short* units = s.GetBuffer(c.asked);
        ASSERT_NE(units, nullptr);
        for (int i = 0; i < c.given; ++i)
            EXPECT_EQ(units[i], "hello"[i]) << c.asked;
        EXPECT_EQ(units[c.given], 0) << c.asked;
        s.ReleaseBuffer(0);
    }
}

TEST(CString, BufferLeftHeldIsFreedWithOneWarning)
{
    EXPECT_EQ(printed([] {
                  CStringA s("abc");
                  s.GetBuffer();
              }),
              "*** Warning: CStringA buffer not released! Releasing in destructor\n");
    EXPECT_EQ(printed([] {
                  CStringA s("abc");
                  s.GetBuffer();
                  s.ReleaseBuffer();
              }),
              "");
    EXPECT_EQ(printed([] {
                  CString s("abc");
                  s.GetBuffer(2);
              }),
              "*** Warning: CString m_pUnicodeBuffer not released! Releasing in destructor\n");
    EXPECT_EQ(printed([] {
                  CStringA s("abc");
                  s.GetBuffer();
                  s.GetBuffer(); // the second replaces the first: still one buffer held
              }),
              "*** Warning: CStringA buffer not released! Releasing in destructor\n");
}

TEST(CString, AssignsAppendsAndCompares)
{
    CStringA a("ab");
    CStringA b(a);
    b += "cd";
    b += static_cast<unsigned char>('e');
    EXPECT_EQ(utf8(a), "ab");
    EXPECT_EQ(utf8(b), "abcde");
    b += b; // appending itself doubles it
    EXPECT_EQ(utf8(b), "abcdeabcde");
    a = "zz";
    EXPECT_EQ(utf8(a), "zz");
    a = b;
    EXPECT_EQ(utf8(a), "abcdeabcde");
    a = a; // assigning itself keeps it
    EXPECT_EQ(utf8(a), "abcdeabcde");
    CString c(CFSTR("x"));
    c += CFSTR("y");
    EXPECT_EQ(utf8(c), "xy");
    c.Empty();
    EXPECT_TRUE(c.IsEmpty());

    CString lower("abc"), upper("ABC"), same("abc"), later("abd");
    EXPECT_EQ(lower.CompareNoCase(same), 0);
    EXPECT_EQ(lower.CompareNoCase(later), -1);
    EXPECT_EQ(later.CompareNoCase(lower), 1);
    EXPECT_NE(lower.CompareNoCase(upper), 0) << "the comparison counts case";

    const unsigned short wide[] = {'w', 0x00E9, 0};
    EXPECT_EQ(utf8(CStringW(wide)), "w\xC3\xA9");
    EXPECT_EQ(utf8(CStringW(static_cast<unsigned short const*>(nullptr))), "");
}

TEST(CString, FormatsTheCallersArguments)
{
    CString s("old");
    s.Format("%d frames of %s at %.1f", 12, "video", 2.5);
    EXPECT_EQ(utf8(s), "12 frames of video at 2.5");
    CString name("movie");
    s.Format(CFSTR("%@VidOnly.swf %u"), name.GetCFString(), 7u);
    EXPECT_EQ(utf8(s), "movieVidOnly.swf 7");
}

} // namespace
