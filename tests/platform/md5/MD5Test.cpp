#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/md5/MD5.h"
#include "support/TestSupport.h"

namespace {

std::string hex(const unsigned char* digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < MD5_DIGEST_LENGTH; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

std::string md5(std::string const& text, size_t piece = 0)
{
    MD5_CTX context;
    EXPECT_EQ(MD5_Init(&context), 1);
    if (piece == 0)
        piece = text.size() ? text.size() : 1;
    for (size_t at = 0; at < text.size(); at += piece)
        EXPECT_EQ(MD5_Update(&context, text.data() + at, std::min(piece, text.size() - at)), 1);
    unsigned char digest[MD5_DIGEST_LENGTH];
    EXPECT_EQ(MD5_Final(digest, &context), 1);
    return hex(digest);
}

// The test suite of RFC 1321, whole and in pieces.
TEST(MD5, DigestsOfTheReferenceSuite)
{
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto [text, digest] : suite) {
        EXPECT_EQ(md5(text), digest) << '"' << text << '"';
        EXPECT_EQ(md5(text, 7), digest) << '"' << text << "\" in pieces";
    }
}

TEST(MD5, AgreesWithMd5sumOnALargeBuffer)
{
    std::string data(1 << 20, '\0');
    uint32_t seed = 7;
    for (char& c : data) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    zeltest::TempDir dir;
    zeltest::writeFile(dir.file("data"), data);
    zeltest::CommandResult sum = zeltest::run({"md5sum", dir.file("data")});
    ASSERT_EQ(sum.exitCode, 0);
    EXPECT_EQ(sum.output.substr(0, 32), md5(data, 4096));
}

TEST(MD5, NullArgumentsDoNothing)
{
    MD5_CTX context;
    unsigned char digest[MD5_DIGEST_LENGTH];
    EXPECT_EQ(MD5_Init(nullptr), 0);
    EXPECT_EQ(MD5_Init(&context), 1);
    EXPECT_EQ(MD5_Update(&context, nullptr, 4), 0);
    EXPECT_EQ(MD5_Update(&context, nullptr, 0), 1);
    EXPECT_EQ(MD5_Final(nullptr, &context), 0);
    EXPECT_EQ(MD5_Final(digest, &context), 1);
    EXPECT_EQ(hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
