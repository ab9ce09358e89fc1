#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/corefoundation/CoreFoundation.h"
#include "support/PythonPlist.h"
#include "support/TestSupport.h"

using zeltest::PlistFormat;

namespace {

CFStringRef str(const char* s) { return CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8); }

template <class T>
CFNumberRef num(CFNumberType type, T value)
{
    return CFNumberCreate(nullptr, type, &value);
}

// Owns one reference; releases it at scope end.
struct Ref {
    CFTypeRef ref;
    explicit Ref(CFTypeRef r) : ref(r) {}
    ~Ref()
    {
        if (ref)
            CFRelease(ref);
    }
    Ref(Ref const&) = delete;
    Ref& operator=(Ref const&) = delete;
};

void set(CFMutableDictionaryRef dict, const char* key, CFTypeRef value)
{
    Ref k(str(key));
    CFDictionarySetValue(dict, k.ref, value);
    CFRelease(value);
}

// Every kind of value a property list holds, with the integer edges that
// libplist keeps as unsigned 64-bit values.
CFDictionaryRef makeSample()
{
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    set(dict, "minusOne", num<int32_t>(kCFNumberSInt32Type, -1));
    set(dict, "int32Min", num<int32_t>(kCFNumberSInt32Type, INT32_MIN));
    set(dict, "int64Min", num<int64_t>(kCFNumberSInt64Type, INT64_MIN));
    set(dict, "large", num<int64_t>(kCFNumberSInt64Type, 5000000000LL));
    set(dict, "rate", num<double>(kCFNumberFloat64Type, 29.97));
    set(dict, "negativeReal", num<double>(kCFNumberFloat64Type, -0.25));
    set(dict, "text", str("zelcapture \xc3\xa9t\xc3\xa9"));
    set(dict, "yes", CFRetain(kCFBooleanTrue));
    set(dict, "no", CFRetain(kCFBooleanFalse));
    const uint8_t bytes[] = {0, 1, 2, 255};
    set(dict, "bytes", CFDataCreate(nullptr, bytes, 4));
    CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    Ref one(num<int32_t>(kCFNumberSInt32Type, 1));
    Ref inner(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    set((CFMutableDictionaryRef)inner.ref, "depth", num<int32_t>(kCFNumberSInt32Type, 2));
    CFArrayAppendValue(list, one.ref);
    CFArrayAppendValue(list, inner.ref);
    set(dict, "list", list);
    return dict;
}

// What plistlib must see in the file (dictionary keys sorted).
const char* kSampleAsPython =
    "{'bytes': b'\\x00\\x01\\x02\\xff', 'int32Min': -2147483648, 'int64Min': -9223372036854775808, "
    "'large': 5000000000, 'list': [1, {'depth': 2}], 'minusOne': -1, 'negativeReal': -0.25, 'no': False, "
    "'rate': 29.97, 'text': 'zelcapture \xc3\xa9t\xc3\xa9', 'yes': True}";

// The same values as a literal for plistlib to write.
const char* kSampleLiteral =
    "{'bytes': b'\\x00\\x01\\x02\\xff', 'int32Min': -2147483648, 'int64Min': -9223372036854775808, "
    "'large': 5000000000, 'list': [1, {'depth': 2}], 'minusOne': -1, 'negativeReal': -0.25, 'no': False, "
    "'rate': 29.97, 'text': 'zelcapture \\u00e9t\\u00e9', 'yes': True}";

CFPropertyListRef readFile(std::string const& path, CFPropertyListFormat* format)
{
    Ref pathString(str(path.c_str()));
    Ref url(CFURLCreateWithFileSystemPath(nullptr, (CFStringRef)pathString.ref, kCFURLPOSIXPathStyle, false));
    Ref stream(CFReadStreamCreateWithFile(nullptr, (CFURLRef)url.ref));
    if (!CFReadStreamOpen((CFReadStreamRef)stream.ref))
        return nullptr;
    CFPropertyListRef list = CFPropertyListCreateWithStream(nullptr, (CFReadStreamRef)stream.ref, 0,
                                                            kCFPropertyListImmutable, format, nullptr);
    CFReadStreamClose((CFReadStreamRef)stream.ref);
    return list;
}

class CFPropertyListFormatTest : public ::testing::TestWithParam<PlistFormat> {
protected:
    CFPropertyListFormat cfFormat() const
    {
        return GetParam() == PlistFormat::XML ? kCFPropertyListXMLFormat_v1_0 : kCFPropertyListBinaryFormat_v1_0;
    }
    zeltest::TempDir m_dir;
};

TEST_P(CFPropertyListFormatTest, WrittenListsReadBackInPython)
{
    Ref sample(makeSample());
    Ref data(CFPropertyListCreateData(nullptr, sample.ref, cfFormat(), 0, nullptr));
    ASSERT_NE(data.ref, nullptr);
    std::string bytes(reinterpret_cast<const char*>(CFDataGetBytePtr((CFDataRef)data.ref)),
                      size_t(CFDataGetLength((CFDataRef)data.ref)));
    EXPECT_EQ(bytes.rfind("bplist00", 0) == 0, GetParam() == PlistFormat::Binary);
    std::string path = m_dir.file("written.plist");
    zeltest::writeFile(path, bytes);
    EXPECT_EQ(zeltest::readPlistWithPython(path), kSampleAsPython);

    // And our own reader agrees with our writer.
    Ref back(CFPropertyListCreateWithData(nullptr, (CFDataRef)data.ref, kCFPropertyListImmutable, nullptr, nullptr));
    EXPECT_TRUE(CFEqual(back.ref, sample.ref));
}

TEST_P(CFPropertyListFormatTest, PythonListsReadAsTheSameValues)
{
    std::string path = m_dir.file("python.plist");
    zeltest::writePlistWithPython(path, kSampleLiteral, GetParam());
    CFPropertyListFormat format = 0;
    Ref list(readFile(path, &format));
    ASSERT_NE(list.ref, nullptr);
    EXPECT_EQ(format, cfFormat());
    Ref sample(makeSample());
    EXPECT_TRUE(CFEqual(list.ref, sample.ref));

    auto* dict = (CFDictionaryRef)list.ref;
    Ref key(str("minusOne"));
    int32_t minusOne = 0;
    ASSERT_TRUE(CFNumberGetValue((CFNumberRef)CFDictionaryGetValue(dict, key.ref), kCFNumberSInt32Type, &minusOne));
    EXPECT_EQ(minusOne, -1);
}

INSTANTIATE_TEST_SUITE_P(Formats, CFPropertyListFormatTest, ::testing::Values(PlistFormat::XML, PlistFormat::Binary),
                         [](auto const& info) { return std::string(zeltest::formatName(info.param)); });

TEST(CFPropertyList, RejectsWhatIsNotAPropertyList)
{
    const std::string cases[] = {"", "key = value;", "{\"json\": 1}", "bplist00", "<plist><dict><key>a</key>"};
    for (std::string const& bytes : cases) {
        Ref data(CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), CFIndex(bytes.size())));
        Ref list(CFPropertyListCreateWithData(nullptr, (CFDataRef)data.ref, 0, nullptr, nullptr));
        EXPECT_EQ(list.ref, nullptr) << bytes;
    }
}

TEST(CFNumber, ConvertsAsCoreFoundationDoes)
{
    Ref real(num<double>(kCFNumberFloat64Type, -2.75));
    Ref big(num<int64_t>(kCFNumberSInt64Type, 5000000000LL));
    Ref small(num<int32_t>(kCFNumberSInt32Type, -7));
    int32_t i = 0;
    EXPECT_FALSE(CFNumberGetValue((CFNumberRef)real.ref, kCFNumberSInt32Type, &i)); // lossy
    EXPECT_EQ(i, -2);
    EXPECT_FALSE(CFNumberGetValue((CFNumberRef)big.ref, kCFNumberSInt32Type, &i));
    double d = 0;
    EXPECT_TRUE(CFNumberGetValue((CFNumberRef)small.ref, kCFNumberFloat64Type, &d));
    EXPECT_EQ(d, -7.0);
    int16_t s = 0;
    EXPECT_TRUE(CFNumberGetValue((CFNumberRef)small.ref, kCFNumberSInt16Type, &s));
    EXPECT_EQ(s, -7);
}

} // namespace
