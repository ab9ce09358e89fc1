#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "flash/swf/SWFActions.h"
#include "flash/swf/SWFSoundTags.h"
#include "flash/swf/SWFTags.h"
#include "support/SWFProbe.h"

using zeltest::hexBytes;

namespace {

std::string written(FObj& tag)
{
    FSWFStream s;
    tag.WriteToSWFStream(&s);
    return hexBytes(s.Bytes());
}

std::string written(FActionRecord& action)
{
    FSWFStream s;
    action.WriteToSWFStream(&s);
    return hexBytes(s.Bytes());
}

struct Golden {
    const char* name;
    std::function<std::string()> write;
    const char* bytes;
};

template <class T, class... A>
std::function<std::string()> writes(A... args)
{
    return [=] {
        T object(args...);
        return written(object);
    };
}

unsigned char* mallocCopy(const char* bytes, size_t n)
{
    auto* p = static_cast<unsigned char*>(std::malloc(n));
    std::memcpy(p, bytes, n);
    return p;
}

TEST(SWFExtensionTags, ActionsByteForByte)
{
    static const unsigned char scaleMode[] = "scaleMode\0\0noScale"; // 18 bytes and the literal's zero
    const Golden cases[] = {
        {"push name and integer", writes<MyFActionPushVariable>("hxMovieFPS", 10u),
         "96 11 00 00 68 78 4D 6F 76 69 65 46 50 53 00 07 0A 00 00 00"},
        {"push memory", writes<MyFActionPushMemory>(reinterpret_cast<const unsigned char*>("Stage"), 5u),
         "96 07 00 00 53 74 61 67 65 00"},
        {"push of two strings", writes<MyFActionPushMemory>(scaleMode, 18u),
         "96 14 00 00 73 63 61 6C 65 4D 6F 64 65 00 00 6E 6F 53 63 61 6C 65 00"},
        {"if without else", [] { FMyActionIf a(new FActionPlay(), nullptr); return written(a); }, "12 9D 02 00 01 00 06"},
        {"if with else",
         [] {
             FMyActionIf a(new FActionPlay(), new FActionStop());
             a.AddAction(new FActionPop());
             return written(a);
         },
         "12 9D 02 00 07 00 06 17 99 02 00 01 00 07"},
        {"for loop",
         [] {
             FMyActionForLoop a(new FActionPop(), new FActionGetVariable(), new FActionSetVariable(), new FActionSetMember());
             return written(a);
         },
         "17 1C 12 9D 02 00 07 00 4F 1D 99 02 00 F2 FF"},
        {"for loop with nothing but the jumps", [] { FMyActionForLoop a(nullptr, nullptr, nullptr, nullptr); return written(a); },
         "12 9D 02 00 05 00 99 02 00 F5 FF"},
        {"function definition",
         [] {
             FMyActionDefineFunction f(new FString("f"), new FActionPlay());
             f.AddParam(new FString("a"));
             f.AddAction(new FActionStop());
             return written(f);
         },
         "9B 08 00 66 00 01 00 61 00 02 00 06 07"},
        {"anonymous function without body", [] { FMyActionDefineFunction f(nullptr, nullptr); return written(f); },
         "9B 05 00 00 00 00 00 00"},
        {"action list", [] { FMyActionList l(new FActionPlay(), new FActionStop(), nullptr); return written(l); }, "06 07"},
        {"set float variable",
         [] { FMyActionSetVariable<float> a(new FString("fps"), 10.0f); return written(a); },
         "96 05 00 00 66 70 73 00 96 05 00 01 00 00 20 41 1D"},
        {"set integer variable",
         [] { FMyActionSetVariable<int> a(new FString("n"), 3); return written(a); },
         "96 03 00 00 6E 00 96 05 00 07 03 00 00 00 1D"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.write(), c.bytes) << c.name;
}

TEST(SWFExtensionTags, OneByteActionsAndOperators)
{
    const Golden singles[] = {
        {"Play", writes<FActionPlay>(), "06"},           {"Stop", writes<FActionStop>(), "07"},
        {"Not", writes<FActionNot>(), "12"},             {"Pop", writes<FActionPop>(), "17"},
        {"GetVariable", writes<FActionGetVariable>(), "1C"}, {"SetVariable", writes<FActionSetVariable>(), "1D"},
        {"StackSwap", writes<FActionStackSwap>(), "4D"}, {"SetMember", writes<FActionSetMember>(), "4F"},
        {"CallMethod", writes<FActionCallMethod>(), "52"},
    };
    for (auto const& c : singles)
        EXPECT_EQ(c.write(), c.bytes) << c.name;

    const struct { const char* op; int negate; const char* bytes; } ops[] = {
        {"+", 0, "47"}, {"-", 0, "0B"}, {"*", 0, "0C"}, {"/", 0, "0D"}, {"%", 0, "3F"}, {"==", 0, "49"},
        {"<", 0, "48"}, {">", 0, "4D 48"}, {"!=", 0, "49 12"}, {"<=", 0, "4D 48 12"}, {">=", 0, "48 12"},
        {"&&", 0, "10"}, {"||", 0, "11"}, {"&", 0, "60"}, {"|", 0, "61"}, {"^", 0, "62"}, {"<<", 0, "63"},
        {">>", 0, "64"}, {">=", 1, "48 12 12"}, {"+", 1, "47 12"}, {"?", 0, ""}, {"?", 1, "12"},
    };
    for (auto const& c : ops) {
        FMyActionDoOp op(c.op, c.negate);
        EXPECT_EQ(written(op), c.bytes) << c.op << " negate " << c.negate;
    }
}

TEST(SWFExtensionTags, TagsByteForByte)
{
    const Golden cases[] = {
        {"sound stream head", writes<MyFDTSoundStreamHead2>(0x0A, 1, 1, 0, 2, 2205), "44 0B 0A 1A 9D 08"},
        {"PCM block takes the long header", [] { MyFDTSoundStreamBlock_PCM b(2, mallocCopy("\xAA\xBB", 2)); return written(b); },
         "FF 04 02 00 00 00 AA BB"},
        {"MP3 block without data", [] { MyFDTSoundStreamBlock_MP3 b(0, nullptr, 1152, -5); return written(b); },
         "FF 04 04 00 00 00 80 04 FB FF"},
        {"MP3 block with data", [] { MyFDTSoundStreamBlock_MP3 b(1, mallocCopy("\xFF", 1), 1, 0); return written(b); },
         "FF 04 05 00 00 00 01 00 00 00 FF"},
        {"ADPCM block of one sample",
         [] {
             FObjCollection movie;
             const unsigned char sample[2] = {0x34, 0x12};
             MyFDTSoundStreamBlock_ADPCM b(&movie, 2, 1, 0, 1, sample, 2, 3);
             return written(b);
         },
         "FF 04 03 00 00 00 44 8D 00"},
        {"video stream",
         [] {
             FObjCollection movie;
             MyFDTVideoStream v(&movie, 100, 320, 240, 1, 1);
             return written(v);
         },
         "09 0F 01 00 64 00 40 01 F0 00 03"},
        {"custom tag", writes<FDTCustomTag>("hi", 255), "C3 3F 68 69 00"},
        {"empty DoAction", writes<FCTMyDoAction>("unused"), "01 03 00"},
        {"DoAction of one action", [] { FCTMyDoAction d(new FActionPlay()); return written(d); }, "02 03 06 00"},
        {"set-variable DoAction of the merge", [] { FMySetVariable<float> t(new FString("width"), 800.0f); return written(t); },
         "14 03 96 07 00 00 77 69 64 74 68 00 96 05 00 01 00 00 48 44 1D 00"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.write(), c.bytes) << c.name;
}

TEST(SWFExtensionTags, CharacterTagsTakeTheirMoviesNextID)
{
    FObjCollection movie;
    for (int i = 0; i < 1500; ++i)
        movie.Increment();
    const unsigned char silence[4] = {};
    MyFDTSoundStreamBlock_ADPCM block(&movie, 2, 1, 0, 2, silence, 4, 3);
    MyFDTVideoStream video(&movie, 1, 16, 16, 0, 0);
    EXPECT_EQ(block.ID(), 1501);
    EXPECT_EQ(video.ID(), 1502);
    MyFDTSoundStreamHead2 head(0x0A, 1, 1, 0, 2, 2205);
    EXPECT_EQ(head.ID(), 0);
}

// A branch past what 16 bits reach must not wrap into a jump somewhere else.
TEST(SWFExtensionTags, BodiesTooLongForTheirOffsetsAreRefused)
{
    auto pushOf = [](unsigned n) {
        static std::vector<unsigned char> bytes(70000, 'a');
        return new MyFActionPushMemory(bytes.data(), n); // writes n + 5 bytes
    };
    {
        FMyActionIf fits(pushOf(32762), nullptr); // a then-part of exactly 32767 bytes
        FSWFStream s;
        fits.WriteToSWFStream(&s);
        EXPECT_FALSE(s.Failed());
        EXPECT_EQ(hexBytes(s.Bytes().data(), 6), "12 9D 02 00 FF 7F");
    }
    const struct {
        const char* name;
        std::function<FActionRecord*()> make;
    } refused[] = {
        {"then-part of 32768 bytes", [&] { return new FMyActionIf(pushOf(32763), nullptr); }},
        {"else-part of 32768 bytes", [&] { return new FMyActionIf(new FActionPlay(), pushOf(32763)); }},
        {"loop body too long to jump back over", [&] { return new FMyActionForLoop(nullptr, nullptr, nullptr, pushOf(32760)); }},
        {"function body over 65535 bytes", [&] { return new FMyActionDefineFunction(nullptr, pushOf(65531)); }},
        {"push over 65535 bytes", [&] { return pushOf(65534); }},
        {"refusal inside a list inside an if", [&] {
             auto* inner = new FMyActionIf(pushOf(40000), nullptr);
             return new FMyActionIf(new FMyActionList(inner, nullptr), nullptr);
         }},
    };
    for (auto const& c : refused) {
        std::unique_ptr<FActionRecord> action(c.make());
        FSWFStream s;
        s.WriteByte(0x77);
        action->WriteToSWFStream(&s);
        EXPECT_TRUE(s.Failed()) << c.name;
        EXPECT_EQ(s.Size(), 1u) << c.name << ": nothing written";
        // And the DoAction holding it cannot be written into a movie.
        FObjCollection movie;
        auto* doAction = new FCTDoAction();
        doAction->AddAction(action.release());
        movie.AddFObj(doAction);
        FSWFStream tag;
        movie.TagAt(0)->WriteToSWFStream(&tag);
        EXPECT_TRUE(tag.Failed()) << c.name;
    }
    {
        FMyActionDefineFunction fits(nullptr, pushOf(65530)); // a body of exactly 65535 bytes
        FSWFStream s;
        fits.WriteToSWFStream(&s);
        EXPECT_FALSE(s.Failed());
        EXPECT_EQ(hexBytes(s.Bytes().data(), 8), "9B 05 00 00 00 00 FF FF");
    }
}

} // namespace
