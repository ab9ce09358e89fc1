// Text tracks: samples across pauses, converted to SubRip by ffmpeg, and their recovery records.
#include <gtest/gtest.h>

#include "QTTestMovie.h"
#include "output/quicktime/QTTextTrack.h"
#include "support/MovieProbe.h"
#include "support/RecoveryFile.h"

using namespace qttest;

namespace {

void write(QTTextTrack* track, const char* text, long long duration)
{
    CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    track->writeTextSample(s, duration);
    CFRelease(s);
}

TEST(TextTrack, SamplesAcrossTwoPausesComeOutOnceEachInOrder)
{
    zeltest::TempDir dir;
    std::string path = dir.file("text.mov"), recovery = dir.file("screen.bif");
    {
        WriterHolder w(path, true, recovery);
        QTTextTrack* track = w->createTextTrack();
        EXPECT_EQ(0u, track->index());
        w->start();
        write(track, "first", 600);
        write(track, "second", 600);
        w.pause();
        w->unpauseTracks();
        write(track, "third", 600);
        w.pause();
        w->unpauseTracks();
        write(track, "fourth", 300);
        w.stop();
    }
    std::string srt = dir.file("out.srt");
    auto r = zeltest::run({"ffmpeg", "-v", "error", "-i", path, "-map", "0:s", srt});
    ASSERT_EQ(0, r.exitCode) << r.output;
    std::string text = zeltest::readFile(srt);
    std::vector<std::string> lines;
    for (const char* word : {"first", "second", "third", "fourth"}) {
        size_t at = text.find(word);
        ASSERT_NE(std::string::npos, at) << text;
        EXPECT_EQ(std::string::npos, text.find(word, at + 1)) << word << " twice in\n" << text;
        lines.push_back(word);
    }
    EXPECT_LT(text.find("first"), text.find("second"));
    EXPECT_LT(text.find("second"), text.find("third"));
    EXPECT_LT(text.find("third"), text.find("fourth"));
    EXPECT_NE(std::string::npos, text.find("00:00:03,000 --> 00:00:03,500")) << text;

    auto edits = zeltest::probeEditLists(path);
    ASSERT_EQ(1u, edits.size());
    ASSERT_EQ(3u, edits[0].size());
    EXPECT_EQ(0, edits[0][0].mediaTime);
    EXPECT_EQ(1200, edits[0][1].mediaTime);
    EXPECT_EQ(1800, edits[0][2].mediaTime);

    auto rcv = zeltest::readRecoveryFile(recovery);
    ASSERT_EQ(5u, rcv.records.size());
    EXPECT_EQ("QTTH", rcv.records[0].label);
    EXPECT_EQ(12u, rcv.records[0].bytes);
    auto packets = zeltest::probePackets(path, true);
    ASSERT_EQ(4u, packets.size());
    for (size_t i = 0; i < 4; ++i) {
        auto const& rec = rcv.records[i + 1];
        EXPECT_EQ("QTTS", rec.label);
        EXPECT_EQ(24 + rec.text.size(), rec.bytes);
        EXPECT_EQ(0x08000100u, rec.encoding);
        EXPECT_EQ(lines[i], rec.text);
        EXPECT_EQ(packets[i].duration, rec.textDuration);
        EXPECT_EQ(packets[i].data.substr(2), rec.text); // after the 16-bit length
    }
}

TEST(TextTrack, RecordSizesFollowTheirFields)
{
    zeltest::TempDir dir;
    std::string recovery = dir.file("screen.bif");
    {
        WriterHolder w(dir.file("m.mov"), true, recovery);
        w->createAudioTrack(2, 44100, 16, kAudioFormatLinearPCM); // index 0: they share a counter
        QTTextTrack* track = w->createTextTrack();
        EXPECT_EQ(1u, track->index());
        EXPECT_EQ(0u, w->createRecoveryVideoTrack(ZELRectCreate(0, 0, 8, 8), MatrixRecord{})->index());
        w->start();
        write(track, "abc", 600);
        write(track, "\xC3\xA9", 60); // one accented letter, two bytes
        w.stop();
    }
    std::string bytes = zeltest::readFile(recovery);
    ASSERT_EQ(12u + 12u + 27u + 26u, bytes.size());
    std::string abc = bytes.substr(24, 27);
    EXPECT_EQ("QTTS", abc.substr(0, 4));
    uint32_t index, length, encoding;
    int64_t duration;
    std::memcpy(&index, abc.data() + 4, 4);
    std::memcpy(&length, abc.data() + 8, 4);
    std::memcpy(&encoding, abc.data() + 12, 4);
    std::memcpy(&duration, abc.data() + 19, 8);
    EXPECT_EQ(1u, index);
    EXPECT_EQ(3u, length);
    EXPECT_EQ(0x08000100u, encoding);
    EXPECT_EQ("abc", abc.substr(16, 3));
    EXPECT_EQ(600, duration);
    auto rcv = zeltest::readRecoveryFile(recovery);
    ASSERT_EQ(3u, rcv.records.size());
    EXPECT_EQ("\xC3\xA9", rcv.records[2].text);
}

} // namespace
