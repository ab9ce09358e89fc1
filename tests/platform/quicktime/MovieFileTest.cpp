// The movie file writer, read back with ffprobe.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "platform/quicktime/MovieStore.h"
#include "platform/quicktime/Movies.h"
#include "support/MovieProbe.h"
#include "support/TestSupport.h"

namespace {

ImageDescriptionHandle makeDescription(OSType type, int width, int height)
{
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    (*desc)->idSize = sizeof(ImageDescription);
    (*desc)->cType = type;
    (*desc)->width = int16_t(width);
    (*desc)->height = int16_t(height);
    (*desc)->hRes = (*desc)->vRes = 72 << 16;
    (*desc)->frameCount = 1;
    (*desc)->depth = 32;
    (*desc)->clutID = -1;
    return desc;
}

struct TestMovie {
    Movie movie = nullptr;
    int16_t ref = 0;
    explicit TestMovie(std::string const& path)
    {
        FSSpec spec{};
        std::strncpy(spec.path, path.c_str(), sizeof spec.path - 1);
        EXPECT_EQ(noErr, CreateMovieFile(&spec, FOUR_CHAR_CODE("TVOD"), smSystemScript, createMovieFileDeleteCurFile,
                                         &ref, &movie));
    }
    OSErr finish()
    {
        int16_t id = movieInDataForkResID;
        OSErr err = AddMovieResource(movie, ref, &id, nullptr);
        CloseMovieFile(ref);
        DisposeMovie(movie);
        return err;
    }
};

std::string sampleBytes(int n, size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char((n * 31 + i * 7) & 0xFF);
    return s;
}

OSErr addSample(Media media, std::string const& bytes, int64_t duration, ImageDescriptionHandle desc, uint32_t flags,
                TimeValue64* decodeTime = nullptr)
{
    return AddMediaSample2(media, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), duration, 0,
                           reinterpret_cast<SampleDescriptionHandle>(desc), 1, flags, decodeTime);
}

TEST(MovieFile, SamplesEditsAndKeyFlagsReadBackByFfprobe)
{
    zeltest::TempDir dir;
    std::string path = dir.file("movie.mov");
    TestMovie m(path);
    Rect box{0, 0, 48, 64};
    SetMovieBox(m.movie, &box);
    Track track = NewMovieTrack(m.movie, 64 << 16, 48 << 16, 0);
    Media media = NewTrackMedia(track, VideoMediaType, 30000, nullptr, 0);
    ASSERT_TRUE(track && media);
    ImageDescriptionHandle desc = makeDescription(FOUR_CHAR_CODE("KARV"), 64, 48);

    // Two segments: samples 0-2, then a pause cuts sample 3 off, then 4-5.
    std::vector<std::string> written;
    std::vector<TimeValue64> decodeTimes;
    ASSERT_EQ(noErr, BeginMediaEdits(media));
    for (int i = 0; i < 6; ++i) {
        written.push_back(sampleBytes(i, 100 + size_t(i) * 10));
        TimeValue64 t = -1;
        ASSERT_EQ(noErr, addSample(media, written.back(), 2000, desc, i == 0 || i == 4 ? 0u : uint32_t(mediaSampleNotSync), &t));
        decodeTimes.push_back(t);
        if (i == 3) {
            EndMediaEdits(media);
            ASSERT_EQ(noErr, InsertMediaIntoTrack(track, GetTrackDuration(track), 0, 6000, 0x10000));
            BeginMediaEdits(media);
        }
    }
    ASSERT_EQ(noErr, InsertMediaIntoTrack(track, GetTrackDuration(track), 8000, 4000, 0x10000));
    EXPECT_EQ(12000, GetMediaDuration(media));
    EXPECT_EQ(200, GetTrackDuration(track)); // 10000 media units at 600 per second
    ASSERT_EQ(noErr, m.finish());
    DisposeHandle(reinterpret_cast<Handle>(desc));

    auto packets = zeltest::probePackets(path, true);
    ASSERT_EQ(6u, packets.size());
    int64_t pos = platform::quicktime::kMediaDataStart;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i * 2000, packets[size_t(i)].dts);
        EXPECT_EQ(i * 2000, decodeTimes[size_t(i)]);
        EXPECT_EQ(2000, packets[size_t(i)].duration);
        EXPECT_EQ(int64_t(written[size_t(i)].size()), packets[size_t(i)].size);
        EXPECT_EQ(pos, packets[size_t(i)].pos);
        EXPECT_EQ(i == 0 || i == 4, packets[size_t(i)].key);
        EXPECT_EQ(written[size_t(i)], packets[size_t(i)].data);
        pos += int64_t(written[size_t(i)].size());
    }
    auto edits = zeltest::probeEditLists(path);
    ASSERT_EQ(1u, edits.size());
    ASSERT_EQ(2u, edits[0].size());
    EXPECT_EQ(120, edits[0][0].duration);
    EXPECT_EQ(0, edits[0][0].mediaTime);
    EXPECT_EQ(80, edits[0][1].duration);
    EXPECT_EQ(8000, edits[0][1].mediaTime);
    EXPECT_DOUBLE_EQ(1.0, edits[0][1].rate);

    auto streams = zeltest::probeStreams(path);
    ASSERT_EQ(1u, streams.size());
    EXPECT_EQ("64", streams[0]["width"]);
    EXPECT_EQ("48", streams[0]["height"]);
    EXPECT_EQ("KARV", streams[0]["codec_tag_string"]);
}

TEST(MovieFile, EqualDescriptionsShareOneEntryAndSnapshotsGiveWhatWasWritten)
{
    zeltest::TempDir dir;
    TestMovie m(dir.file("m.mov"));
    Track track = NewMovieTrack(m.movie, 8 << 16, 8 << 16, 0);
    Media media = NewTrackMedia(track, VideoMediaType, 30000, nullptr, 0);
    ImageDescriptionHandle a = makeDescription(FOUR_CHAR_CODE("KARV"), 8, 8);
    ImageDescriptionHandle b = makeDescription(FOUR_CHAR_CODE("KARV"), 8, 8); // equal content, other handle
    ImageDescriptionHandle c = makeDescription(FOUR_CHAR_CODE("KARV"), 16, 8); // another size: a second entry
    Fixed gamma = 0x00023333;
    ASSERT_EQ(noErr, ICMImageDescriptionSetProperty(a, FOUR_CHAR_CODE("idsc"), FOUR_CHAR_CODE("gama"), 4, &gamma));
    ASSERT_EQ(noErr, ICMImageDescriptionSetProperty(b, FOUR_CHAR_CODE("idsc"), FOUR_CHAR_CODE("gama"), 4, &gamma));
    EXPECT_EQ(98, (*a)->idSize);

    TimeValue64 t0, t1, t2;
    ASSERT_EQ(noErr, addSample(media, "aaaa", 100, a, 0, &t0));
    ASSERT_EQ(noErr, addSample(media, "bbbbbb", 100, b, 0, &t1));
    ASSERT_EQ(noErr, addSample(media, "cc", 50, c, 0, &t2));

    QTMutableSampleTableRef table = nullptr;
    TimeValue64 start = -1;
    ASSERT_EQ(noErr, CopyMediaMutableSampleTable(media, t1, &start, 1, 0, &table));
    EXPECT_EQ(100, start);
    EXPECT_EQ(1, QTSampleTableGetNumberOfSamples(table));
    EXPECT_EQ(platform::quicktime::kMediaDataStart + 4, QTSampleTableGetDataOffset(table, 1));
    EXPECT_EQ(6u, QTSampleTableGetDataSizePerSample(table, 1));
    EXPECT_EQ(100, QTSampleTableGetDecodeDuration(table, 1));
    EXPECT_EQ(1, QTSampleTableGetSampleDescriptionID(table, 1));
    SampleDescriptionHandle copy = nullptr;
    ASSERT_EQ(noErr, QTSampleTableCopySampleDescription(table, 1, 0, &copy));
    auto bytes = reinterpret_cast<const uint8_t*>(*copy);
    ASSERT_EQ(98, GetHandleSize(reinterpret_cast<Handle>(copy)));
    EXPECT_EQ(0, bytes[0]); // big-endian size 98
    EXPECT_EQ(98, bytes[3]);
    EXPECT_EQ(0, std::memcmp(bytes + 4, "KARV", 4));
    EXPECT_EQ(0, std::memcmp(bytes + 86 + 4, "gama", 4));
    DisposeHandle(reinterpret_cast<Handle>(copy));
    QTSampleTableRelease(table);

    ASSERT_EQ(noErr, CopyMediaMutableSampleTable(media, t2, &start, 1, 0, &table));
    EXPECT_EQ(2, QTSampleTableGetSampleDescriptionID(table, 1));
    QTSampleTableRelease(table);
    EXPECT_NE(noErr, CopyMediaMutableSampleTable(media, 250, &start, 1, 0, &table)); // past the end

    ASSERT_EQ(noErr, InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), 0x10000));
    ASSERT_EQ(noErr, m.finish());
    auto packets = zeltest::probePackets(dir.file("m.mov"));
    ASSERT_EQ(3u, packets.size());
    auto trace = zeltest::run({"ffprobe", "-v", "trace", dir.file("m.mov")}).output;
    // Two entries: the shared one with its gamma, and the other size.
    auto first = trace.find("size=98 4CC=KARV");
    EXPECT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, trace.find("size=98 4CC=KARV", first + 1));
    EXPECT_NE(std::string::npos, trace.find("size=86 4CC=KARV"));
    for (auto h : {a, b, c})
        DisposeHandle(reinterpret_cast<Handle>(h));
}

TEST(MovieFile, InsertionPastTheMediaEndFailsAndSplitsInsideAnEdit)
{
    zeltest::TempDir dir;
    TestMovie m(dir.file("m.mov"));
    Track track = NewMovieTrack(m.movie, 0, 0, 0);
    Media media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    ImageDescriptionHandle desc = makeDescription(FOUR_CHAR_CODE("KARV"), 8, 8);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(noErr, addSample(media, "x", 100, desc, 0));
    EXPECT_EQ(invalidDuration, InsertMediaIntoTrack(track, 0, 0, 401, 0x10000));
    EXPECT_EQ(invalidDuration, InsertMediaIntoTrack(track, 0, 300, 101, 0x10000));
    ASSERT_EQ(noErr, InsertMediaIntoTrack(track, 0, 0, 400, 0x10000));
    // Into the middle of the first edit: it is split around the new one.
    ASSERT_EQ(noErr, InsertMediaIntoTrack(track, 100, 0, 50, 0x10000));
    EXPECT_EQ(450, GetTrackDuration(track));
    ASSERT_EQ(noErr, m.finish());
    DisposeHandle(reinterpret_cast<Handle>(desc));
    auto edits = zeltest::probeEditLists(dir.file("m.mov"));
    ASSERT_EQ(1u, edits.size());
    ASSERT_EQ(3u, edits[0].size());
    EXPECT_EQ(100, edits[0][0].duration);
    EXPECT_EQ(0, edits[0][0].mediaTime);
    EXPECT_EQ(50, edits[0][1].duration);
    EXPECT_EQ(0, edits[0][1].mediaTime);
    EXPECT_EQ(300, edits[0][2].duration);
    EXPECT_EQ(100, edits[0][2].mediaTime);
}

TEST(MovieFile, MediaDataPastFourGibibytesUsesTheWideForms)
{
    zeltest::TempDir dir;
    std::string path = dir.file("big.mov");
    TestMovie m(path);
    Track track = NewMovieTrack(m.movie, 8 << 16, 8 << 16, 0);
    Media media = NewTrackMedia(track, VideoMediaType, 30000, nullptr, 0);
    ImageDescriptionHandle desc = makeDescription(FOUR_CHAR_CODE("KARV"), 8, 8);
    ASSERT_EQ(noErr, addSample(media, "first", 1000, desc, 0));
    // A sparse hole stands for 4 GiB of media data.
    ASSERT_EQ(noErr, platform::quicktime::skipMediaDataForTesting(m.movie, int64_t(1) << 32));
    // The hole belongs to no sample: give it an empty media sample to keep
    // the table's timing honest; then one sample past 4 GiB.
    ASSERT_EQ(noErr, addSample(media, "second!", 1000, desc, 0));
    ASSERT_EQ(noErr, InsertMediaIntoTrack(track, 0, 0, 2000, 0x10000));
    ASSERT_EQ(noErr, m.finish());
    DisposeHandle(reinterpret_cast<Handle>(desc));

    auto trace = zeltest::run({"ffprobe", "-v", "trace", path}).output;
    EXPECT_NE(std::string::npos, trace.find("type:'co64'"));
    auto packets = zeltest::probePackets(path, true);
    ASSERT_EQ(2u, packets.size());
    EXPECT_EQ(platform::quicktime::kMediaDataStart, packets[0].pos);
    EXPECT_EQ(platform::quicktime::kMediaDataStart + 5 + (int64_t(1) << 32), packets[1].pos);
    EXPECT_EQ("second!", packets[1].data);
    // 'wide' became part of a 16-byte 'mdat' header.
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    uint8_t head[16];
    std::fseek(f, 20, SEEK_SET);
    ASSERT_EQ(16u, std::fread(head, 1, 16, f));
    std::fclose(f);
    EXPECT_EQ(1, head[3]);
    EXPECT_EQ(0, std::memcmp(head + 4, "mdat", 4));
    EXPECT_EQ(1, head[11]); // 2^32 + 16 + 12 bytes: the high word is 1
}

TEST(MovieFile, HandlesOfADisposedMovieFailInsteadOfTouchingFreedMemory)
{
    zeltest::TempDir dir;
    TestMovie m(dir.file("m.mov"));
    Track track = NewMovieTrack(m.movie, 0, 0, 0);
    Media media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    ASSERT_EQ(noErr, m.finish());
    ImageDescriptionHandle desc = makeDescription(FOUR_CHAR_CODE("KARV"), 8, 8);
    EXPECT_EQ(invalidMedia, addSample(media, "late", 10, desc, 0));
    EXPECT_EQ(invalidMedia, BeginMediaEdits(media));
    EXPECT_EQ(invalidTrack, InsertMediaIntoTrack(track, 0, 0, 1, 0x10000));
    int16_t id = 0;
    EXPECT_EQ(invalidMovie, AddMovieResource(m.movie, m.ref, &id, nullptr));
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

// A full disk: the child process may write only a little, as with RLIMIT_FSIZE.
TEST(MovieFile, AFailedWriteIsReportedAndLeavesNoPartOfTheSample)
{
    zeltest::TempDir dir;
    std::string path = dir.file("full.mov");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        TestMovie m(path);
        Track track = NewMovieTrack(m.movie, 0, 0, 0);
        Media media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
        ImageDescriptionHandle desc = makeDescription(FOUR_CHAR_CODE("KARV"), 8, 8);
        if (addSample(media, std::string(1000, 'a'), 10, desc, 0) != noErr)
            _exit(10);
        if (addSample(media, std::string(5000, 'b'), 10, desc, 0) != dskFulErr)
            _exit(11);
        if (GetMediaDuration(media) != 10)
            _exit(12);
        if (addSample(media, std::string(500, 'c'), 10, desc, 0) != noErr)
            _exit(13);
        if (InsertMediaIntoTrack(track, 0, 0, 20, 0x10000) != noErr || m.finish() != noErr)
            _exit(14);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    auto packets = zeltest::probePackets(path, true);
    ASSERT_EQ(2u, packets.size());
    EXPECT_EQ(platform::quicktime::kMediaDataStart + 1000, packets[1].pos);
    EXPECT_EQ(std::string(500, 'c'), packets[1].data);
}

TEST(MovieFile, ATrackThatNeverGotASampleDoesNotSpoilTheOthers)
{
    zeltest::TempDir dir;
    std::string path = dir.file("movie.mov");
    TestMovie m(path);
    // The first track stays empty, as when its codec cannot be opened.
    Track empty = NewMovieTrack(m.movie, 64 << 16, 48 << 16, 0);
    ASSERT_TRUE(empty && NewTrackMedia(empty, VideoMediaType, 30000, nullptr, 0));
    Track track = NewMovieTrack(m.movie, 64 << 16, 48 << 16, 0);
    Media media = NewTrackMedia(track, VideoMediaType, 30000, nullptr, 0);
    ASSERT_TRUE(track && media);
    ImageDescriptionHandle desc = makeDescription(FOUR_CHAR_CODE("KARV"), 64, 48);
    ASSERT_EQ(noErr, BeginMediaEdits(media));
    std::vector<std::string> written{sampleBytes(1, 120), sampleBytes(2, 90)};
    for (auto const& bytes : written)
        ASSERT_EQ(noErr, addSample(media, bytes, 1000, desc, 0));
    EndMediaEdits(media);
    ASSERT_EQ(noErr, InsertMediaIntoTrack(track, 0, 0, 2000, 0x10000));
    ASSERT_EQ(noErr, m.finish());
    DisposeHandle(reinterpret_cast<Handle>(desc));

    auto r = zeltest::run({"ffprobe", "-v", "error", path});
    EXPECT_EQ(0, r.exitCode) << r.output;
    auto packets = zeltest::probePackets(path, true);
    ASSERT_EQ(2u, packets.size());
    EXPECT_EQ(written[0], packets[0].data);
    EXPECT_EQ(written[1], packets[1].data);
    EXPECT_EQ(1u, zeltest::probeStreams(path).size());
}

TEST(MovieFile, ReplacesAnExistingFileAndAnEmptyMovieIsReadable)
{
    zeltest::TempDir dir;
    std::string path = dir.file("old.mov");
    zeltest::writeFile(path, std::string(10000, 'z'));
    TestMovie m(path);
    ASSERT_EQ(noErr, m.finish());
    EXPECT_LT(std::filesystem::file_size(path), 1000u);
    auto r = zeltest::run({"ffprobe", "-v", "error", path});
    EXPECT_EQ(0, r.exitCode) << r.output;
}

} // namespace
