#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/flashsdk/FActions.h"
#include "platform/flashsdk/FDTDefineBitsLossless.h"
#include "platform/flashsdk/FDTDefineButton2.h"
#include "platform/flashsdk/FDTDefineSoundADPCM.h"
#include "platform/flashsdk/FObj.h"
#include "platform/flashsdk/FPlaceObject.h"
#include "platform/flashsdk/FShape.h"
#include "support/SWFProbe.h"
#include "support/TestSupport.h"

using zeltest::hexBytes;

namespace {

std::string written(std::function<void(FSWFStream&)> const& write)
{
    FSWFStream stream;
    write(stream);
    stream.FlushBits();
    return hexBytes(stream.Bytes());
}

// The one-pixel patch at (10, 20) as the bitmap writer draws it: bounds in
// twips, a clipped bitmap fill scaled 20 x 20 to the patch, a move to the
// patch's lower-right corner and four edges round it.
FDTDefineShape3* onePixelShape(FObjCollection& movie)
{
    auto* shape = new FDTDefineShape3(&movie, new FRect(200, 400, 220, 420));
    uint16_t bitmap = movie.Increment();
    uint32_t fill = shape->AddFillStyle(new FFillStyleBitmap(0, bitmap, new FMatrix(1, 0x140000, 0x140000, 0, 0, 0, 200, 400)));
    shape->FinishStyleArrays();
    shape->AddShapeRec(new FShapeRecChange(0, 0, 1, 0, 1, 220, 420, 0, fill, 0, nullptr, nullptr));
    shape->AddShapeRec(new FShapeRecEdgeStraight(-20, 0));
    shape->AddShapeRec(new FShapeRecEdgeStraight(0, -20));
    shape->AddShapeRec(new FShapeRecEdgeStraight(20, 0));
    shape->AddShapeRec(new FShapeRecEdgeStraight(0, 20));
    shape->AddShapeRec(new FShapeRecEnd());
    return shape;
}

struct GoldenCase {
    const char* name;
    std::function<void(FSWFStream&)> write;
    const char* bytes;
};

TEST(SWFKit, WritesRecordsAndTagsByteForByte)
{
    const std::string sixtyThree(63, 'x');
    const GoldenCase cases[] = {
        {"ShowFrame", [](FSWFStream& s) { FCTShowFrame().WriteToSWFStream(&s); }, "40 00"},
        {"short header below 63 bytes", [](FSWFStream& s) { s.AppendTag(12, 3, "abc"); }, "03 03 61 62 63"},
        {"long header from 63 bytes",
         [&](FSWFStream& s) {
             FSWFStream t; // only the header is compared
             t.AppendTag(12, 63, sixtyThree.data());
             s.WriteBytes(t.Memory(), 6);
         },
         "3F 03 3F 00 00 00"},
        {"SoundStreamBlock always long", [](FSWFStream& s) { s.AppendTag(19, 2, "\x01\x02"); }, "FF 04 02 00 00 00 01 02"},
        {"DefineBitsLossless always long", [](FSWFStream& s) { s.AppendTag(20, 1, "\x07"); }, "3F 05 01 00 00 00 07"},
        {"DefineBitsLossless2 always long", [](FSWFStream& s) { s.AppendTag(36, 1, "\x07"); }, "3F 09 01 00 00 00 07"},
        {"identity matrix", [](FSWFStream& s) { FMatrix().WriteToSWFStream(&s); }, "00"},
        {"matrix scale 20 x 20 at (200, 400)",
         [](FSWFStream& s) { FMatrix(1, 0x140000, 0x140000, 0, 0, 0, 200, 400).WriteToSWFStream(&s); },
         "D9 40 00 05 00 00 0A 32 19 00"},
        {"rect in the record's order", [](FSWFStream& s) { FRect(200, 400, 220, 420).WriteToSWFStream(&s); },
         "51 90 6E 32 0D 20"},
        {"empty colour transform", [](FSWFStream& s) { FCXFormWithAlpha().WriteToSWFStream(&s); }, "00"},
        {"PlaceObject2 of a character with a matrix",
         [](FSWFStream& s) { FCTPlaceObject2(0, 0, 1, 0, 1, 1501, new FMatrix(), nullptr, 0, nullptr, 0).WriteToSWFStream(&s); },
         "86 06 06 01 00 DD 05 00"},
        {"PlaceObject2 with a ratio",
         [](FSWFStream& s) { FCTPlaceObject2(0, 1, 1, 0, 7, 3, new FMatrix(), nullptr, 0, nullptr, 0).WriteToSWFStream(&s); },
         "88 06 16 07 00 03 00 00 00 00"},
        {"RemoveObject2", [](FSWFStream& s) { FCTRemoveObject2(3).WriteToSWFStream(&s); }, "02 07 03 00"},
        {"push string", [](FSWFStream& s) { FActionPush(new FString("width")).WriteToSWFStream(&s); },
         "96 07 00 00 77 69 64 74 68 00"},
        {"push float 800", [](FSWFStream& s) { FActionPush(800.0f).WriteToSWFStream(&s); }, "96 05 00 01 00 00 48 44"},
        {"push integer", [](FSWFStream& s) { std::unique_ptr<FActionPush>(FActionPush::Integer(10))->WriteToSWFStream(&s); },
         "96 05 00 07 0A 00 00 00"},
        {"GotoFrame", [](FSWFStream& s) { FActionGotoFrame(4).WriteToSWFStream(&s); }, "81 02 00 04 00"},
        {"empty DoAction", [](FSWFStream& s) { FCTDoAction().WriteToSWFStream(&s); }, "01 03 00"},
        {"DefineShape3 of one pixel",
         [](FSWFStream& s) {
             FObjCollection movie;
             for (int i = 0; i < 1500; ++i)
                 movie.Increment();
             std::unique_ptr<FDTDefineShape3>(onePixelShape(movie))->WriteToSWFStream(&s);
         },
         "24 08 DD 05 51 90 6E 32 0D 20 01 41 DE 05 D9 40 00 05 00 00 0A 32 19 00 00 10 15 46 E3 49 D0 B3 46 CD 05 34 54 00"},
        {"solid fill and line style in DefineShape (no alpha)",
         [](FSWFStream& s) {
             FObjCollection movie;
             FDTDefineShape shape(&movie, new FRect(0, 0, 0, 0));
             FColor red(255, 0, 0, 128), blue(0, 0, 255);
             shape.AddFillStyle(new FFillStyleSolid(&red));
             shape.AddLineStyle(new FLineStyle(20, &blue));
             shape.AddShapeRec(new FShapeRecEnd());
             shape.WriteToSWFStream(&s);
         },
         "91 00 01 00 08 00 01 00 FF 00 00 01 14 00 00 00 FF 11 00"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(written(c.write), c.bytes) << c.name;
}

TEST(SWFKit, BitWidthsAreTheFewestThatHoldTheValue)
{
    using platform::flashsdk::bitsForSigned;
    using platform::flashsdk::bitsForUnsigned;
    const struct { int32_t v; unsigned s; } signedCases[] = {
        {0, 0}, {1, 2}, {-1, 1}, {-2, 2}, {2, 3}, {-20, 6}, {20, 6}, {420, 10}, {0x140000, 22}, {-65536, 17}, {65535, 17},
    };
    for (auto c : signedCases)
        EXPECT_EQ(bitsForSigned(c.v), c.s) << c.v;
    EXPECT_EQ(bitsForUnsigned(0), 0u);
    EXPECT_EQ(bitsForUnsigned(1), 1u);
    EXPECT_EQ(bitsForUnsigned(4), 3u);
    EXPECT_EQ(bitsForUnsigned(0xFFFFFFFFu), 32u);
}

TEST(SWFKit, EachMovieHandsOutItsOwnCharacterIDs)
{
    FObjCollection first, second;
    for (int i = 0; i < 1500; ++i)
        first.Increment();
    FDTDefineShape3 shape(&first, new FRect(0, 0, 20, 20));
    EXPECT_EQ(shape.ID(), 1501);
    // Another movie, made and written while the first is still recording,
    // neither takes the first one's IDs nor sets its counter back.
    FDTDefineShape3 other(&second, new FRect(0, 0, 20, 20));
    EXPECT_EQ(other.ID(), 1);
    zeltest::TempDir dir;
    EXPECT_TRUE(second.CreateMovie(dir.file("other.swf").c_str(), 20, 20, 10, 8));
    EXPECT_EQ(second.CurrentID(), 0);
    uint8_t pixels[4] = {};
    FDTDefineBitsLossless2 bitmap(&first, 5, 1, 1, 0, nullptr, pixels);
    EXPECT_EQ(bitmap.ID(), 1502);
    EXPECT_TRUE(first.CreateMovie(dir.file("first.swf").c_str(), 20, 20, 10, 8));
    EXPECT_EQ(first.Increment(), 1) << "written movie starts again from 0";
}

TEST(SWFKit, LosslessBitmapsHoldTheirRowsDeflated)
{
    FObjCollection movie;
    // 15-bit pixels, 3 wide: rows of 6 bytes padded to 8.
    const uint8_t rows15[16] = {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0, 0, 0x7F, 0xFF, 0x00, 0x00, 0x42, 0x10, 0, 0};
    // 32-bit ARGB, 2 x 1.
    const uint8_t rows32[8] = {0xFF, 0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60};
    FDTDefineBitsLossless lossless(&movie, 4, 3, 2, 0, nullptr, rows15);
    FDTDefineBitsLossless2 lossless2(&movie, 5, 2, 1, 0, nullptr, rows32);
    const struct {
        FDTDefineBitsLosslessBase* tag;
        const char* header;
        std::string pixels;
    } cases[] = {
        {&lossless, "3F 05 ?? 00 00 00 01 00 04 03 00 02 00", std::string(reinterpret_cast<const char*>(rows15), 16)},
        {&lossless2, "3F 09 ?? 00 00 00 02 00 05 02 00 01 00", std::string(reinterpret_cast<const char*>(rows32), 8)},
    };
    for (auto const& c : cases) {
        FSWFStream s;
        c.tag->WriteToSWFStream(&s);
        std::string hex = hexBytes(s.Bytes());
        std::string expected = c.header;
        ASSERT_GT(hex.size(), expected.size());
        // The length byte follows the compressed size.
        expected.replace(6, 2, hex.substr(6, 2));
        EXPECT_EQ(hex.substr(0, expected.size()), expected);
        EXPECT_EQ(s.Bytes()[2], 7 + c.tag->CompressedData().size());
        EXPECT_EQ(zeltest::inflateWithPython(c.tag->CompressedData()), c.pixels);
    }
    // Level 9: a flat frame compresses to a few bytes per kilobyte.
    std::vector<uint8_t> flat(640 * 480 * 4, 0x55);
    FDTDefineBitsLossless2 big(&movie, 5, 640, 480, 0, nullptr, flat.data());
    EXPECT_LT(big.CompressedData().size(), flat.size() / 500);
}

TEST(SWFKit, ColourMappedBitmapCarriesItsTableSize)
{
    FObjCollection movie;
    const uint8_t table[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t rows[4] = {0, 1, 1, 0}; // 3 wide, padded to 4
    FDTDefineBitsLossless tag(&movie, 3, 3, 1, 2, table, rows);
    FSWFStream s;
    tag.WriteToSWFStream(&s);
    EXPECT_EQ(hexBytes(s.Bytes().data() + 6, 8), "01 00 03 03 00 01 00 01");
    EXPECT_EQ(zeltest::inflateWithPython(tag.CompressedData()), std::string("\x01\x02\x03\x04\x05\x06\x00\x01\x01\x00", 10));
}

TEST(SWFKit, LongStraightEdgesAreSplitNotWrapped)
{
    FObjCollection movie;
    auto* shape = new FDTDefineShape3(&movie, new FRect(0, 0, 100000, 20));
    FColor black(0, 0, 0);
    uint32_t fill = shape->AddFillStyle(new FFillStyleSolid(&black));
    shape->AddShapeRec(new FShapeRecChange(0, 0, 1, 0, 1, 0, 0, 0, fill, 0, nullptr, nullptr));
    shape->AddShapeRec(new FShapeRecEdgeStraight(100000, 0));
    shape->AddShapeRec(new FShapeRecEdgeStraight(-70000, 30));
    shape->AddShapeRec(new FShapeRecEnd());
    movie.AddFObj(shape);
    movie.AddFObj(new FCTShowFrame());
    zeltest::TempDir dir;
    std::string path = dir.file("edges.swf");
    ASSERT_TRUE(movie.CreateMovie(path.c_str(), 100000, 20, 10, 8));
    auto parse = zeltest::parseSWFWithYaswfp(path);
    ASSERT_EQ(parse.error, "");
    ASSERT_EQ(parse.tags.size(), 2u);
    auto const& t = parse.tags[0];
    ASSERT_EQ(t.name, "DefineShape3");
    long sumX = 0, sumY = 0;
    int edges = 0;
    for (int i = 1; i < 10; ++i) {
        std::string prefix = "Shapes.ShapeRecords[" + std::to_string(i) + "].";
        if (t.field(prefix + "TypeFlag") != "1")
            break;
        ++edges;
        if (t.field(prefix + "DeltaX") != "<none>")
            sumX += std::stol(t.field(prefix + "DeltaX"));
        if (t.field(prefix + "DeltaY") != "<none>")
            sumY += std::stol(t.field(prefix + "DeltaY"));
    }
    EXPECT_EQ(edges, 4);
    EXPECT_EQ(sumX, 30000);
    EXPECT_EQ(sumY, 30);
}

TEST(SWFKit, MovieHeaderCountsFramesAndFileLength)
{
    FObjCollection movie;
    for (int i = 0; i < 1500; ++i)
        movie.Increment();
    FDTDefineShape3* shape = onePixelShape(movie);
    uint16_t shapeID = shape->ID();
    movie.AddFObj(shape);
    movie.AddFObj(new FCTPlaceObject2(0, 0, 1, 0, 1, shapeID, new FMatrix(), nullptr, 0, nullptr, 0));
    movie.AddFObj(new FCTShowFrame());
    movie.AddFObj(new FCTRemoveObject2(1));
    movie.AddFObj(new FCTShowFrame());
    EXPECT_EQ(movie.FrameCount(), 2);
    zeltest::TempDir dir;
    std::string path = dir.file("movie.swf");
    ASSERT_TRUE(movie.CreateMovie(path.c_str(), 640 * 20, 480 * 20, 10, 8));
    std::string bytes = zeltest::readFile(path);
    ASSERT_GE(bytes.size(), 23u);
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 23);
    std::vector<uint8_t> sizeBytes = {uint8_t(bytes.size()), uint8_t(bytes.size() >> 8), 0, 0};
    EXPECT_EQ(hexBytes(head), "46 57 53 08 " + hexBytes(sizeBytes) + " 78 00 06 40 00 00 12 C0 00 00 0A 02 00 24 08");
    EXPECT_EQ(hexBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size() - 2, 2), "00 00");

    auto parse = zeltest::parseSWFWithYaswfp(path);
    ASSERT_EQ(parse.error, "");
    EXPECT_TRUE(parse.endAtFileEnd);
    EXPECT_EQ(parse.header["FileLength"], std::to_string(bytes.size()));
    EXPECT_EQ(parse.header["FrameCount"], "2");
    EXPECT_EQ(parse.header["FrameRate"], std::to_string(10 * 256));
    EXPECT_EQ(parse.header["FrameSize"], "(0, 12800, 0, 9600)");
    ASSERT_EQ(parse.tags.size(), 5u);
    const char* names[] = {"DefineShape3", "PlaceObject2", "ShowFrame", "RemoveObject2", "ShowFrame"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(parse.tags[i].name, names[i]) << i;
    auto const& s = parse.tags[0];
    EXPECT_EQ(s.field("ShapeId"), "1501");
    EXPECT_EQ(s.field("ShapeBounds"), "(200, 220, 400, 420)");
    EXPECT_EQ(s.field("Shapes.FillStyles.FillStyles[0].FillStyleType"), "65");
    EXPECT_EQ(s.field("Shapes.FillStyles.FillStyles[0].BitmapId"), "1502");
    EXPECT_EQ(s.field("Shapes.FillStyles.FillStyles[0].BitmapMatrix.ScaleX"), std::to_string(0x140000));
    EXPECT_EQ(s.field("Shapes.FillStyles.FillStyles[0].BitmapMatrix.TranslateY"), "400");
    EXPECT_EQ(s.field("Shapes.ShapeRecords[0].MoveDeltaX"), "220");
    EXPECT_EQ(s.field("Shapes.ShapeRecords[0].MoveDeltaY"), "420");
    EXPECT_EQ(s.field("Shapes.ShapeRecords[0].FillStyle1"), "1");
    EXPECT_EQ(s.field("Shapes.ShapeRecords[1].DeltaX"), "-20");
    EXPECT_EQ(s.field("Shapes.ShapeRecords[4].DeltaY"), "20");
    EXPECT_EQ(parse.tags[1].field("CharacterId"), "1501");
    EXPECT_EQ(parse.tags[1].field("Depth"), "1");
    EXPECT_EQ(parse.tags[3].field("Depth"), "1");
}

TEST(SWFKit, ButtonsCarryTheirStatesAndConditionActions)
{
    FObjCollection movie;
    auto* button = new FDTDefineButton2(&movie, 0);
    const int states[4][4] = {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}}; // up, over, down, hit test
    for (int i = 0; i < 4; ++i)
        button->AddButtonRecord(new FButtonRecord2(states[i][0], states[i][1], states[i][2], states[i][3],
                                                   uint16_t(10 + i), 1, new FMatrix(), new FCXFormWithAlpha()));
    auto* condition = new FActionCondition(kButtonOverDownToOverUp);
    condition->AddAction(new FActionPush(new FString("bInQuiz")));
    condition->AddAction(new FActionGotoFrame(3));
    button->AddActionCondition(condition);
    auto* second = new FActionCondition(kButtonIdleToOverUp);
    button->AddActionCondition(second);
    uint16_t id = button->ID();
    movie.AddFObj(button);
    movie.AddFObj(new FCTPlaceObject2(0, 1, 1, 0, 5, id, new FMatrix(), nullptr, 0, nullptr, 0));
    movie.AddFObj(new FCTShowFrame());
    zeltest::TempDir dir;
    std::string path = dir.file("button.swf");
    ASSERT_TRUE(movie.CreateMovie(path.c_str(), 2000, 2000, 10, 8));
    auto parse = zeltest::parseSWFWithYaswfp(path);
    ASSERT_EQ(parse.error, "");
    EXPECT_TRUE(parse.endAtFileEnd);
    ASSERT_EQ(parse.tags.size(), 3u);
    auto const& b = parse.tags[0];
    ASSERT_EQ(b.name, "DefineButton2");
    EXPECT_EQ(b.field("ButtonId"), "1");
    // Four records of 7 bytes, the end byte and the offset field itself.
    EXPECT_EQ(b.field("ActionOffset"), "31");
    const char* stateNames[] = {"ButtonStateUp", "ButtonStateOver", "ButtonStateDown", "ButtonStateHitTest"};
    for (int i = 0; i < 4; ++i) {
        std::string prefix = "Characters[" + std::to_string(i) + "].";
        EXPECT_EQ(b.field(prefix + stateNames[i]), "1") << i;
        EXPECT_EQ(b.field(prefix + "CharacterId"), std::to_string(10 + i));
        EXPECT_EQ(b.field(prefix + "PlaceDepth"), "1");
    }
    EXPECT_EQ(b.field("Actions[0].CondOverDownToOverUp"), "1");
    EXPECT_EQ(b.field("Actions[0].CondIdleToOverUp"), "0");
    // From its own field to the next condition: 2 + 2 condition bytes + push (12) + goto (5) + end (1).
    EXPECT_EQ(b.field("Actions[0].CondActionSize"), "22");
    EXPECT_EQ(b.field("Actions[0].Actions[0].String"), "bInQuiz");
    EXPECT_EQ(b.field("Actions[0].Actions[1].name"), "ActionGotoFrame");
    EXPECT_EQ(b.field("Actions[1].CondActionSize"), "0");
    EXPECT_EQ(b.field("Actions[1].CondIdleToOverUp"), "1");
    EXPECT_EQ(parse.tags[1].field("Ratio"), "0");
    EXPECT_EQ(parse.tags[1].field("CharacterId"), "1");
}

TEST(SWFKit, MovieThatCannotBeWrittenLeavesNoFile)
{
    zeltest::TempDir dir;
    FObjCollection empty;
    EXPECT_FALSE(empty.CreateMovie(dir.file("missing/folder.swf").c_str(), 20, 20, 10, 8));
    EXPECT_FALSE(empty.CreateMovie("", 20, 20, 10, 8));

    // A push too long for its 16-bit length is refused, and the movie with it.
    FObjCollection tooLong;
    auto* action = new FCTDoAction();
    action->AddAction(new FActionPush(new FString(std::string(70000, 'a').c_str())));
    tooLong.AddFObj(action);
    std::string path = dir.file("toolong.swf");
    EXPECT_FALSE(tooLong.CreateMovie(path.c_str(), 20, 20, 10, 8));
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(SWFKit, MovieInSharedFolderDoesNotFollowALink)
{
    zeltest::TempDir dir;
    std::string shared = dir.file("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    std::string victim = dir.file("victim.txt");
    zeltest::writeFile(victim, "keep me");
    std::string planted = shared + "/VidOnly.swf";
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    FObjCollection movie;
    movie.AddFObj(new FCTShowFrame());
    EXPECT_FALSE(movie.CreateMovie(planted.c_str(), 20, 20, 10, 8));
    EXPECT_EQ(zeltest::readFile(victim), "keep me");

    std::string fresh = shared + "/fresh.swf";
    ASSERT_TRUE(movie.CreateMovie(fresh.c_str(), 20, 20, 10, 8));
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
