#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flash/swf/SWFSoundTags.h"
#include "flash/swf/SWFTags.h"
#include "platform/flashsdk/FDTDefineBitsLossless.h"
#include "platform/flashsdk/FPlaceObject.h"
#include "platform/flashsdk/FShape.h"
#include "support/MovieProbe.h"
#include "support/SWFProbe.h"
#include "support/TestSupport.h"

namespace {

constexpr int kRate = 22050;
constexpr int kBlockSamples = 2205; // one movie frame at 10 frames per second
constexpr int kBlocks = 20;
constexpr int kWidth = 64, kHeight = 48;

std::vector<int16_t> sine(size_t count)
{
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::lround(12000.0 * std::sin(2 * M_PI * 440.0 * double(i) / kRate)));
    return samples;
}

// ARGB rows, opaque, top down: a gradient that shows a row or column mix-up.
std::vector<uint8_t> picture()
{
    std::vector<uint8_t> argb;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            argb.insert(argb.end(), {0xFF, uint8_t(x * 4), uint8_t(y * 5), uint8_t(x ^ y)});
    return argb;
}

// The movie the Flash writer makes, built from the kit and the extension
// tags alone: the sound head, one lossless bitmap drawn by one shape, and a
// sound block in each of 20 frames.
void writeMovie(std::string const& path, std::vector<int16_t> const& sound, int codeSize)
{
    FObjCollection movie;
    while (movie.Increment() < 1500) {
    }
    movie.AddFObj(new MyFDTSoundStreamHead2(0x0A, 1, 1, 0, 2, kBlockSamples));
    auto* shape = new FDTDefineShape3(&movie, new FRect(0, 0, kWidth * 20, kHeight * 20));
    std::vector<uint8_t> argb = picture();
    auto* bitmap = new FDTDefineBitsLossless2(&movie, 5, kWidth, kHeight, 0, nullptr, argb.data());
    movie.AddFObj(bitmap);
    uint32_t fill = shape->AddFillStyle(new FFillStyleBitmap(0, bitmap->ID(), new FMatrix(1, 0x140000, 0x140000, 0, 0, 0, 0, 0)));
    shape->FinishStyleArrays();
    shape->AddShapeRec(new FShapeRecChange(0, 0, 1, 0, 1, kWidth * 20, kHeight * 20, 0, fill, 0, nullptr, nullptr));
    shape->AddShapeRec(new FShapeRecEdgeStraight(-kWidth * 20, 0));
    shape->AddShapeRec(new FShapeRecEdgeStraight(0, -kHeight * 20));
    shape->AddShapeRec(new FShapeRecEdgeStraight(kWidth * 20, 0));
    shape->AddShapeRec(new FShapeRecEdgeStraight(0, kHeight * 20));
    shape->AddShapeRec(new FShapeRecEnd());
    uint16_t shapeID = shape->ID();
    movie.AddFObj(shape);
    movie.AddFObj(new FCTPlaceObject2(0, 0, 1, 0, 1, shapeID, new FMatrix(), nullptr, 0, nullptr, 0));
    for (int block = 0; block < kBlocks; ++block) {
        auto* bytes = reinterpret_cast<const unsigned char*>(sound.data() + block * kBlockSamples);
        movie.AddFObj(new MyFDTSoundStreamBlock_ADPCM(&movie, 2, 1, 0, kBlockSamples, bytes, kBlockSamples * 2, codeSize));
        movie.AddFObj(new FCTShowFrame());
    }
    ASSERT_TRUE(movie.CreateMovie(path.c_str(), kWidth * 20, kHeight * 20, 10, 8));
}

double snrDecibels(std::vector<int16_t> const& original, std::vector<int16_t> const& decoded)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < original.size(); ++i) {
        signal += double(original[i]) * original[i];
        double e = double(original[i]) - decoded[i];
        noise += e * e;
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

TEST(FlashMovie, ToolsReadTheKitsMovie)
{
    zeltest::TempDir dir;
    const std::string path = dir.file("movie.swf");
    const std::vector<int16_t> sound = sine(kBlocks * kBlockSamples);
    writeMovie(path, sound, 3);

    auto parse = zeltest::parseSWFWithYaswfp(path);
    ASSERT_EQ(parse.error, "");
    EXPECT_TRUE(parse.endAtFileEnd) << "the End tag closes the file";
    EXPECT_EQ(parse.header["Signature"], "FWS");
    EXPECT_EQ(parse.header["Version"], "8");
    EXPECT_EQ(parse.header["FrameCount"], std::to_string(kBlocks));
    EXPECT_EQ(parse.header["FileLength"], std::to_string(zeltest::readFile(path).size()));
    ASSERT_EQ(parse.tags.size(), size_t(4 + 2 * kBlocks));
    EXPECT_EQ(parse.tags[0].name, "SoundStreamHead2");
    EXPECT_EQ(parse.tags[1].name, "DefineBitsLossless2");
    EXPECT_EQ(parse.tags[2].name, "DefineShape3");
    EXPECT_EQ(parse.tags[2].field("ShapeId"), "1501");
    EXPECT_EQ(parse.tags[2].field("Shapes.FillStyles.FillStyles[0].BitmapId"), "1502");
    EXPECT_EQ(parse.tags[3].name, "PlaceObject2");
    for (int block = 0; block < kBlocks; ++block) {
        EXPECT_EQ(parse.tags[4 + 2 * block].name, "SoundStreamBlock") << block;
        EXPECT_EQ(parse.tags[5 + 2 * block].name, "ShowFrame") << block;
    }

    auto streams = zeltest::probeStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    int audio = streams[0]["codec_type"] == "audio" ? 0 : 1;
    EXPECT_EQ(streams[audio]["codec_type"], "audio");
    EXPECT_EQ(streams[audio]["codec_name"], "adpcm_swf");
    EXPECT_EQ(streams[audio]["sample_rate"], "22050");
    EXPECT_EQ(streams[audio]["channels"], "1");
    EXPECT_EQ(streams[1 - audio]["codec_type"], "video");
    EXPECT_EQ(streams[1 - audio]["width"], std::to_string(kWidth));
    EXPECT_EQ(streams[1 - audio]["height"], std::to_string(kHeight));

    // The bitmap, decoded by ffmpeg, is the picture pixel for pixel.
    const std::string raw = dir.file("picture.argb");
    auto result = zeltest::run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:v:0", "-frames:v", "1",
                                "-f", "rawvideo", "-pix_fmt", "argb", raw});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::vector<uint8_t> argb = picture();
    EXPECT_EQ(zeltest::readFile(raw), std::string(argb.begin(), argb.end()));
}

TEST(FlashMovie, DecodedSineKeepsItsShape)
{
    // Each block is a packet of its own. Where a block's last byte has room for
    // another code, ffmpeg decodes one sample more per block: the decoded
    // blocks are laid beside the original ones, their extra samples left out.
    const struct { int codeSize; double minimumDecibels; } cases[] = {{2, 24}, {3, 30}, {4, 36}, {5, 42}};
    const std::vector<int16_t> sound = sine(kBlocks * kBlockSamples);
    for (auto c : cases) {
        zeltest::TempDir dir;
        const std::string path = dir.file("sine.swf");
        writeMovie(path, sound, c.codeSize);
        std::vector<int16_t> decoded = zeltest::decodeSWFSound(path);
        ASSERT_GE(decoded.size(), sound.size()) << c.codeSize;
        size_t perBlock = decoded.size() / kBlocks;
        ASSERT_LE(perBlock, size_t(kBlockSamples + 1)) << c.codeSize;
        std::vector<int16_t> aligned;
        for (int block = 0; block < kBlocks; ++block)
            aligned.insert(aligned.end(), decoded.begin() + block * perBlock, decoded.begin() + block * perBlock + kBlockSamples);
        double snr = snrDecibels(sound, aligned);
        EXPECT_GT(snr, c.minimumDecibels) << c.codeSize << "-bit codes";
    }
}

// The frame-1 actions of the Flash writer and the control-flow actions, read
// back by yaswfp's action parser record by record.
TEST(FlashMovie, ActionsParseAsActionScript)
{
    FObjCollection movie;
    auto* fps = new FCTDoAction();
    fps->AddAction(new MyFActionPushVariable("hxMovieFPS", 10));
    fps->AddAction(new FActionSetVariable());
    movie.AddFObj(fps);
    static const unsigned char scaleMode[] = "scaleMode\0\0noScale";
    auto* stage = new FCTDoAction();
    stage->AddAction(new MyFActionPushMemory(reinterpret_cast<const unsigned char*>("Stage"), 5));
    stage->AddAction(new FActionGetVariable());
    stage->AddAction(new MyFActionPushMemory(scaleMode, 18));
    stage->AddAction(new FActionSetMember());
    movie.AddFObj(stage);
    movie.AddFObj(new FMySetVariable<float>(new FString("width"), 640.0f));
    auto* function = new FMyActionDefineFunction(new FString("go"), new FActionPlay());
    function->AddParam(new FString("x"));
    auto* flow = new FCTDoAction();
    flow->AddAction(function);
    flow->AddAction(new FMyActionIf(new FActionPlay(), new FActionStop()));
    flow->AddAction(new FMyActionForLoop(nullptr, new FActionGetVariable(), new FActionPop(), new FMyActionDoOp("<=", 0)));
    movie.AddFObj(flow);
    movie.AddFObj(new FCTShowFrame());
    zeltest::TempDir dir;
    const std::string path = dir.file("actions.swf");
    ASSERT_TRUE(movie.CreateMovie(path.c_str(), 640 * 20, 480 * 20, 10, 8));

    auto parse = zeltest::parseSWFWithYaswfp(path);
    ASSERT_EQ(parse.error, "");
    EXPECT_TRUE(parse.endAtFileEnd);
    ASSERT_EQ(parse.tags.size(), 5u);
    auto const& f = parse.tags[0];
    ASSERT_EQ(f.name, "DoAction");
    EXPECT_EQ(f.field("Actions[0].String"), "hxMovieFPS");
    EXPECT_EQ(f.field("Actions[1].Integer"), "10");
    EXPECT_EQ(f.field("Actions[2].name"), "ActionSetVariable");
    auto const& s = parse.tags[1];
    ASSERT_EQ(s.name, "DoAction");
    EXPECT_EQ(s.field("Actions[0].String"), "Stage");
    EXPECT_EQ(s.field("Actions[1].name"), "ActionGetVariable");
    EXPECT_EQ(s.field("Actions[2].String"), "scaleMode");
    EXPECT_EQ(s.field("Actions[3].String"), "noScale");
    EXPECT_EQ(s.field("Actions[4].name"), "ActionSetMember");
    auto const& w = parse.tags[2];
    ASSERT_EQ(w.name, "DoAction");
    EXPECT_EQ(w.field("Actions[0].String"), "width");
    EXPECT_EQ(w.field("Actions[1].Float"), "640.0");
    auto const& c = parse.tags[3];
    ASSERT_EQ(c.name, "DoAction");
    EXPECT_EQ(c.field("Actions[0].FunctionName"), "go");
    EXPECT_EQ(c.field("Actions[0].param1"), "x");
    EXPECT_EQ(c.field("Actions[0].CodeSize"), "1");
    EXPECT_EQ(c.field("Actions[1].name"), "ActionPlay");
    EXPECT_EQ(c.field("Actions[2].name"), "ActionNot");
    EXPECT_EQ(c.field("Actions[3].BranchOffset"), "6");
}

} // namespace
