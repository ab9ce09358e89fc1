// Channel layouts in sound descriptions, as ffprobe reads them from a movie.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/quicktime/MovieStore.h"
#include "platform/quicktime/Movies.h"
#include "platform/quicktime/Sound.h"
#include "support/MovieProbe.h"
#include "support/TestSupport.h"

namespace {

// A movie with one float sound track whose description carries `layout`.
std::string movieWithLayout(zeltest::TempDir const& dir, unsigned channels, const AudioChannelLayout* layout,
                            uint32_t layoutSize)
{
    AudioStreamBasicDescription f{};
    f.mSampleRate = 44100;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagIsFloat;
    f.mBytesPerPacket = f.mBytesPerFrame = 4 * channels;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    SoundDescriptionHandle desc = nullptr;
    EXPECT_EQ(noErr, QTSoundDescriptionCreate(&f, layout, layoutSize, nullptr, 0,
                                              kQTSoundDescriptionKind_Movie_Version2, &desc));
    std::string path = dir.file("sound" + std::to_string(channels) + ".mov");
    FSSpec spec{};
    std::strncpy(spec.path, path.c_str(), sizeof spec.path - 1);
    Movie movie = nullptr;
    int16_t ref = 0;
    EXPECT_EQ(noErr, CreateMovieFile(&spec, FOUR_CHAR_CODE("TVOD"), smSystemScript, createMovieFileDeleteCurFile, &ref,
                                     &movie));
    Track track = NewMovieTrack(movie, 0, 0, 256);
    Media media = NewTrackMedia(track, SoundMediaType, 44100, nullptr, 0);
    std::vector<float> samples(4410 * channels, 0.25f);
    EXPECT_EQ(noErr, AddMediaSample2(media, reinterpret_cast<const uint8_t*>(samples.data()),
                                     uint32_t(samples.size() * 4), 1, 0,
                                     reinterpret_cast<SampleDescriptionHandle>(desc), 4410, 0, nullptr));
    EXPECT_EQ(noErr, InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), 0x10000));
    int16_t id = movieInDataForkResID;
    EXPECT_EQ(noErr, AddMovieResource(movie, ref, &id, nullptr));
    CloseMovieFile(ref);
    DisposeMovie(movie);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    return path;
}

TEST(SoundDescriptionLayout, TheLayoutTagReachesTheFileAsAChanAtom)
{
    zeltest::TempDir dir;
    struct Case {
        unsigned channels;
        AudioChannelLayoutTag tag;
        const char* ffprobeLayout;
    };
    for (Case c : {Case{1, kAudioChannelLayoutTag_Mono, "mono"}, Case{2, kAudioChannelLayoutTag_Stereo, "stereo"}}) {
        SCOPED_TRACE(c.ffprobeLayout);
        AudioChannelLayout layout{};
        layout.mChannelLayoutTag = c.tag;
        auto streams = zeltest::probeStreams(movieWithLayout(dir, c.channels, &layout, 32));
        ASSERT_EQ(1u, streams.size());
        EXPECT_EQ("pcm_f32le", streams[0]["codec_name"]);
        EXPECT_EQ(c.ffprobeLayout, streams[0]["channel_layout"]);
        EXPECT_EQ(std::to_string(c.channels), streams[0]["channels"]);
    }
    // With no layout there is no 'chan' atom and ffprobe knows no layout.
    auto trace = zeltest::run({"ffprobe", "-v", "trace", movieWithLayout(dir, 2, nullptr, 0)}).output;
    EXPECT_EQ(std::string::npos, trace.find("type:'chan'"));
    AudioChannelLayout stereo{};
    stereo.mChannelLayoutTag = kAudioChannelLayoutTag_Stereo;
    trace = zeltest::run({"ffprobe", "-v", "trace", movieWithLayout(dir, 2, &stereo, 32)}).output;
    EXPECT_NE(std::string::npos, trace.find("type:'chan'")) << trace.substr(0, 2000);
}

TEST(SoundDescriptionLayout, ALayoutLargerThanItsSizeIsRefused)
{
    AudioStreamBasicDescription f{};
    f.mSampleRate = 44100;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagIsFloat;
    f.mBytesPerPacket = f.mBytesPerFrame = 8;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = 2;
    f.mBitsPerChannel = 32;
    AudioChannelLayout layout{};
    layout.mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
    layout.mNumberChannelDescriptions = 2; // room for one only
    SoundDescriptionHandle desc = nullptr;
    EXPECT_EQ(paramErr, QTSoundDescriptionCreate(&f, &layout, sizeof layout, nullptr, 0,
                                                 kQTSoundDescriptionKind_Movie_Version2, &desc));
    EXPECT_EQ(nullptr, desc);
    EXPECT_EQ(paramErr, QTSoundDescriptionCreate(&f, &layout, 8, nullptr, 0, kQTSoundDescriptionKind_Movie_Version2,
                                                 &desc));
}

} // namespace
