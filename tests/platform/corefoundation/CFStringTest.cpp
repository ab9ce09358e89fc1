#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/corefoundation/CoreFoundation.h"

namespace {

// Owns one reference for the length of a test.
struct Ref {
    explicit Ref(CFTypeRef r) : ref(r) {}
    ~Ref() { if (ref) CFRelease(ref); }
    Ref(Ref const&) = delete;
    Ref& operator=(Ref const&) = delete;
    CFStringRef str() const { return static_cast<CFStringRef>(ref); }
    CFURLRef url() const { return static_cast<CFURLRef>(ref); }
    CFTypeRef ref;
};

std::string utf8(CFStringRef s)
{
    std::vector<char> buffer(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8)) + 1);
    EXPECT_TRUE(CFStringGetCString(s, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8));
    return buffer.data();
}

std::vector<uint8_t> bytes(CFStringRef s, CFStringEncoding encoding, uint8_t lossByte = 0, bool external = false)
{
    CFIndex length = CFStringGetLength(s);
    CFIndex needed = 0;
    CFStringGetBytes(s, CFRangeMake(0, length), encoding, lossByte, external, nullptr, 0, &needed);
    std::vector<uint8_t> out(static_cast<size_t>(needed));
    CFIndex used = 0;
    CFStringGetBytes(s, CFRangeMake(0, length), encoding, lossByte, external, out.data(), needed, &used);
    out.resize(size_t(used));
    return out;
}

const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // a, é, €, 😀

struct DecodeCase {
    const char* name;
    std::vector<uint8_t> input;
    CFStringEncoding encoding;
    bool external;
    const char* expectedUtf8; // null: the bytes are refused
};

class CFStringDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CFStringDecode, BytesBecomeTheirCharactersOrAreRefused)
{
    DecodeCase const& c = GetParam();
    Ref s(CFStringCreateWithBytes(nullptr, c.input.data(), CFIndex(c.input.size()), c.encoding, c.external));
    if (!c.expectedUtf8) {
        EXPECT_EQ(s.ref, nullptr);
        return;
    }
    ASSERT_NE(s.ref, nullptr);
    EXPECT_EQ(utf8(s.str()), c.expectedUtf8);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, CFStringDecode,
    ::testing::Values(
        DecodeCase{"Utf8", {'a', 0xC3, 0xA9}, kCFStringEncodingUTF8, false, "a\xC3\xA9"},
        DecodeCase{"Utf8Bom", {0xEF, 0xBB, 0xBF, 'x'}, kCFStringEncodingUTF8, true, "x"},
        DecodeCase{"Utf8Truncated", {'a', 0xE2, 0x82}, kCFStringEncodingUTF8, false, nullptr},
        DecodeCase{"Utf8Overlong", {0xC0, 0xAF}, kCFStringEncodingUTF8, false, nullptr},
        DecodeCase{"Utf8Surrogate", {0xED, 0xA0, 0x80}, kCFStringEncodingUTF8, false, nullptr},
        DecodeCase{"Utf16HostOrder", {'h', 0, 'i', 0}, kCFStringEncodingUTF16, false, "hi"},
        DecodeCase{"Utf16BigEndianMark", {0xFE, 0xFF, 0, 'h', 0x20, 0xAC}, kCFStringEncodingUTF16, true, "h\xE2\x82\xAC"},
        DecodeCase{"Utf16LittleEndianMark", {0xFF, 0xFE, 'h', 0}, kCFStringEncodingUTF16, true, "h"},
        DecodeCase{"Utf16BE", {0xD8, 0x3D, 0xDE, 0x00}, kCFStringEncodingUTF16BE, false, "\xF0\x9F\x98\x80"},
        DecodeCase{"Utf16LoneSurrogate", {0x3D, 0xD8, 'x', 0}, kCFStringEncodingUTF16LE, false, "\xEF\xBF\xBDx"},
        DecodeCase{"Utf16OddLength", {'h', 0, 'i'}, kCFStringEncodingUTF16, false, nullptr},
        DecodeCase{"Ascii", {'o', 'k'}, kCFStringEncodingASCII, false, "ok"},
        DecodeCase{"AsciiHighByte", {'o', 0xE9}, kCFStringEncodingASCII, false, nullptr},
        DecodeCase{"Latin1", {'o', 0xE9}, kCFStringEncodingISOLatin1, false, "o\xC3\xA9"},
        DecodeCase{"UnknownEncoding", {'o'}, 0x0B01, false, nullptr}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(CFString, LengthsAndCharactersCountUtf16Units)
{
    Ref s(CFStringCreateWithCString(nullptr, kMixed.c_str(), kCFStringEncodingUTF8));
    ASSERT_EQ(CFStringGetLength(s.str()), 5);
    std::vector<UniChar> units(5);
    CFStringGetCharacters(s.str(), CFRangeMake(0, 5), units.data());
    EXPECT_EQ(units, (std::vector<UniChar>{'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(CFStringGetCharacterAtIndex(s.str(), 2), 0x20AC);
    EXPECT_EQ(CFStringGetCharacterAtIndex(s.str(), 9), 0);

    Ref back(CFStringCreateWithCharacters(nullptr, units.data(), 5));
    EXPECT_TRUE(CFEqual(s.ref, back.ref));
    EXPECT_EQ(bytes(s.str(), kCFStringEncodingUTF16),
              (std::vector<uint8_t>{'a', 0, 0xE9, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(bytes(s.str(), kCFStringEncodingUTF16BE),
              (std::vector<uint8_t>{0, 'a', 0, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00}));
}

TEST(CFString, AsciiOutputFailsOrStandsInWithTheLossByte)
{
    Ref s(CFStringCreateWithCString(nullptr, kMixed.c_str(), kCFStringEncodingUTF8));
    char buffer[64];
    EXPECT_FALSE(CFStringGetCString(s.str(), buffer, sizeof buffer, kCFStringEncodingASCII));
    EXPECT_EQ(CFStringGetCStringPtr(s.str(), kCFStringEncodingASCII), nullptr);
    // One '?' per character: the emoji's surrogate pair is one character.
    std::vector<uint8_t> lossy = bytes(s.str(), kCFStringEncodingASCII, '?');
    EXPECT_EQ(std::string(lossy.begin(), lossy.end()), "a???");
    // Without a loss byte, conversion stops at the first character it cannot encode.
    CFIndex used = 0;
    uint8_t out[8];
    EXPECT_EQ(CFStringGetBytes(s.str(), CFRangeMake(0, 5), kCFStringEncodingASCII, 0, false, out, 8, &used), 1);
    EXPECT_EQ(used, 1);
    std::vector<uint8_t> latin1 = bytes(s.str(), kCFStringEncodingISOLatin1, '?');
    EXPECT_EQ(latin1, (std::vector<uint8_t>{'a', 0xE9, '?', '?'}));
}

TEST(CFString, BuffersAreBoundedAndMaximumSizesHoldEveryString)
{
    Ref s(CFStringCreateWithCString(nullptr, kMixed.c_str(), kCFStringEncodingUTF8));
    char small[10]; // kMixed is 10 bytes: no room for the terminator
    EXPECT_FALSE(CFStringGetCString(s.str(), small, sizeof small, kCFStringEncodingUTF8));
    char fits[11];
    EXPECT_TRUE(CFStringGetCString(s.str(), fits, sizeof fits, kCFStringEncodingUTF8));
    EXPECT_EQ(std::string(fits), kMixed);

    for (CFStringEncoding e : {kCFStringEncodingUTF8, kCFStringEncodingUTF16, kCFStringEncodingASCII}) {
        CFIndex needed = 0;
        CFStringGetBytes(s.str(), CFRangeMake(0, 5), e, '?', false, nullptr, 0, &needed);
        EXPECT_LE(needed, CFStringGetMaximumSizeForEncoding(5, e)) << e;
    }
    // A partial buffer takes whole characters only: the pair is not split.
    uint8_t out[7];
    CFIndex used = 0;
    EXPECT_EQ(CFStringGetBytes(s.str(), CFRangeMake(0, 5), kCFStringEncodingUTF16LE, 0, false, out, 7, &used), 3);
    EXPECT_EQ(used, 6);
}

TEST(CFString, MutableCopiesAppendWithoutTouchingTheOriginal)
{
    Ref original(CFStringCreateWithCString(nullptr, "movie", kCFStringEncodingUTF8));
    Ref copy(CFStringCreateMutableCopy(nullptr, 0, original.str()));
    CFStringAppend(const_cast<CFMutableStringRef>(copy.str()), CFSTR("VidOnly"));
    CFStringAppendCString(const_cast<CFMutableStringRef>(copy.str()), ".swf", kCFStringEncodingASCII);
    const UniChar dash[] = {'-', 0xE9};
    CFStringAppendCharacters(const_cast<CFMutableStringRef>(copy.str()), dash, 2);
    EXPECT_EQ(utf8(copy.str()), "movieVidOnly.swf-\xC3\xA9");
    EXPECT_EQ(utf8(original.str()), "movie");

    Ref same(CFStringCreateCopy(nullptr, original.str()));
    EXPECT_TRUE(CFEqual(same.ref, original.ref));
    EXPECT_TRUE(CFStringHasPrefix(copy.str(), CFSTR("movie")));
    EXPECT_TRUE(CFStringHasSuffix(copy.str(), CFSTR("-\xC3\xA9")));
    EXPECT_EQ(CFStringCompare(CFSTR("Keynote"), CFSTR("keynote"), kCFCompareCaseInsensitive), kCFCompareEqualTo);
    EXPECT_EQ(CFStringCompare(CFSTR("a"), CFSTR("b"), 0), kCFCompareLessThan);
}

TEST(CFString, FormatsTakeObjectsAndNumbersInOrder)
{
    Ref name(CFStringCreateWithCString(nullptr, "slide \xC3\xA9", kCFStringEncodingUTF8));
    int32_t value = 42;
    Ref number(CFNumberCreate(nullptr, kCFNumberSInt32Type, &value));
    Ref s(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@ #%d of %ld: %s %.2f %@ 100%%"), name.ref, 3, 7L,
                                   "text", 0.5, number.ref));
    EXPECT_EQ(utf8(s.str()), "slide \xC3\xA9 #3 of 7: text 0.50 42 100%");

    Ref m(CFStringCreateMutable(nullptr, 0));
    CFStringAppendFormat(const_cast<CFMutableStringRef>(m.str()), nullptr, CFSTR("%05u|%x"), 12u, 255);
    EXPECT_EQ(utf8(m.str()), "00012|ff");
}

TEST(CFString, ConstantsStayAlive)
{
    CFStringRef a = CFSTR("same");
    CFStringAppend(const_cast<CFMutableStringRef>(a), CFSTR("changed"));
    CFRelease(a);
    EXPECT_EQ(CFSTR("same"), a);
    EXPECT_EQ(utf8(a), "same");
}

struct UrlCase {
    const char* path;
    bool isDirectory;
    const char* last;
    const char* parent;
    const char* fileSystemPath;
};

class CFURLComponents : public ::testing::TestWithParam<UrlCase> {};

TEST_P(CFURLComponents, LastComponentParentAndPath)
{
    UrlCase const& c = GetParam();
    Ref path(CFStringCreateWithCString(nullptr, c.path, kCFStringEncodingUTF8));
    Ref url(CFURLCreateWithFileSystemPath(nullptr, path.str(), kCFURLPOSIXPathStyle, c.isDirectory));
    Ref last(CFURLCopyLastPathComponent(url.url()));
    EXPECT_EQ(utf8(last.str()), c.last);
    Ref parent(CFURLCreateCopyDeletingLastPathComponent(nullptr, url.url()));
    uint8_t buffer[256];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(parent.url(), true, buffer, sizeof buffer));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), c.parent);
    EXPECT_TRUE(CFURLHasDirectoryPath(parent.url()));
    Ref fsPath(CFURLCopyFileSystemPath(url.url(), kCFURLPOSIXPathStyle));
    EXPECT_EQ(utf8(fsPath.str()), c.fileSystemPath);
    EXPECT_EQ(bool(CFURLHasDirectoryPath(url.url())), c.isDirectory);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CFURLComponents,
    ::testing::Values(UrlCase{"/tmp/rec/movie.swf", false, "movie.swf", "/tmp/rec/", "/tmp/rec/movie.swf"},
                      UrlCase{"/tmp/rec/", true, "rec", "/tmp/", "/tmp/rec"},
                      UrlCase{"/tmp/r\xC3\xA9/m\xC3\xA9.mov", false, "m\xC3\xA9.mov", "/tmp/r\xC3\xA9/",
                              "/tmp/r\xC3\xA9/m\xC3\xA9.mov"},
                      UrlCase{"/", true, "/", "/..", "/"}));

TEST(CFURL, FileSystemRepresentationIsBoundedAndRefusesEmbeddedZeros)
{
    const uint8_t path[] = "/tmp/a.mov";
    Ref url(CFURLCreateFromFileSystemRepresentation(nullptr, path, 10, false));
    uint8_t small[10];
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url.url(), true, small, sizeof small));
    uint8_t fits[11];
    EXPECT_TRUE(CFURLGetFileSystemRepresentation(url.url(), true, fits, sizeof fits));
    const uint8_t zero[] = {'/', 'a', 0, 'b'};
    EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, zero, 4, false), nullptr);
}

} // namespace
