#include "platform/qtkit/MovieFileWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/audiotoolbox/AudioToolbox.h"
#include "platform/qtkit/QTCaptureInput.h"
#include "platform/qtkit/QTCaptureOutput.h"
#include "platform/qtkit/QTKitDefines.h"
#include "platform/qtkit/QTSampleBuffer.h"
#include "platform/qtkit/SoundSamples.h"
#include "platform/quicktime/ImageCompression.h"
#include "platform/quicktime/Sound.h"

namespace platform::qtkit {

namespace {

constexpr TimeScale kVideoTimeScale = 30000;
constexpr Fixed kNormalRate = 0x10000;
constexpr int16_t kFullVolume = 0x100;

std::string withCode(const char* what, long code) { return std::string(what) + " (" + std::to_string(code) + ")"; }

} // namespace

struct MovieFileWriter::File {
    ::Movie movie = nullptr;
    int16_t resRefNum = 0;
};

struct MovieFileWriter::Track {
    QTCaptureConnection* connection = nullptr; // retained
    ::Track track = nullptr;
    ::Media media = nullptr;
    bool video = false;
    bool failed = false; // an encoder reported a failure while adding
    // Video.
    ICMCompressionSessionRef session = nullptr;
    TimeValue64 nextDisplayTime = 0;
    // Sound.
    AudioConverterRef converter = nullptr;
    AudioStreamBasicDescription input{};
    AudioStreamBasicDescription output{};
    SoundDescriptionHandle description = nullptr;
    uint32_t maxPacketSize = 0;

    ~Track()
    {
        if (session)
            ICMCompressionSessionRelease(session);
        if (converter)
            AudioConverterDispose(converter);
        if (description)
            DisposeHandle(reinterpret_cast<Handle>(description));
        if (connection)
            connection->release();
    }

    static OSStatus encodedFrame(void* refCon, ICMCompressionSessionRef, OSStatus err, ICMEncodedFrameRef frame, void*)
    {
        auto* track = static_cast<Track*>(refCon);
        if (err || AddMediaSampleFromEncodedFrame(track->media, frame, nullptr) != noErr)
            track->failed = true;
        return noErr;
    }
};

std::unique_ptr<MovieFileWriter> MovieFileWriter::create(std::string const& path, std::string* error)
{
    if (path.size() >= sizeof(FSSpec::path)) {
        *error = "The path is too long.";
        return nullptr;
    }
    std::unique_ptr<MovieFileWriter> writer(new MovieFileWriter(path));
    EnterMovies();
    FSSpec spec{};
    std::strncpy(spec.path, path.c_str(), sizeof spec.path - 1);
    OSErr err = CreateMovieFile(&spec, FOUR_CHAR_CODE("TVOD"), smSystemScript, createMovieFileDeleteCurFile,
                                &writer->m_file->resRefNum, &writer->m_file->movie);
    if (err != noErr || !writer->m_file->movie) {
        writer->m_finished = true;
        ExitMovies();
        *error = withCode(("Cannot create the movie file " + path + ".").c_str(), err);
        return nullptr;
    }
    return writer;
}

MovieFileWriter::MovieFileWriter(std::string path) : m_path(std::move(path)), m_file(std::make_unique<File>()) {}

MovieFileWriter::~MovieFileWriter()
{
    std::string ignored;
    finish(&ignored);
}

MovieFileWriter::Track* MovieFileWriter::trackFor(QTCaptureConnection* connection, QTCompressionOptions* options,
                                                  QTSampleBuffer* sample, std::string* error)
{
    for (auto& track : m_tracks)
        if (track->connection == connection)
            return track.get();
    auto track = std::make_unique<Track>();
    connection->retain();
    track->connection = connection;
    QTFormatDescription* format = sample->formatDescription();
    if (format->mediaType() == QTMediaTypeVideo) {
        CVPixelBufferRef frame = sample->imageBuffer();
        if (!frame) {
            *error = "A video sample without a picture.";
            return nullptr;
        }
        int width = options && options->width() ? options->width() : int(CVPixelBufferGetWidth(frame));
        int height = options && options->height() ? options->height() : int(CVPixelBufferGetHeight(frame));
        CodecType codec = options && options->codecType() ? options->codecType() : FOUR_CHAR_CODE("avc1");
        track->video = true;
        track->track = NewMovieTrack(m_file->movie, Fixed(width) << 16, Fixed(height) << 16, 0);
        track->media = NewTrackMedia(track->track, VideoMediaType, kVideoTimeScale, nullptr, 0);
        ICMCompressionSessionOptionsRef sessionOptions = nullptr;
        ICMCompressionSessionOptionsCreate(nullptr, &sessionOptions);
        ICMCompressionSessionOptionsSetAllowTemporalCompression(sessionOptions, true);
        ICMCompressionSessionOptionsSetAllowFrameReordering(sessionOptions, false);
        ICMCompressionSessionOptionsSetMaxKeyFrameInterval(sessionOptions, 30);
        ICMCompressionSessionOptionsSetDurationsNeeded(sessionOptions, true);
        ICMEncodedFrameOutputRecord record{&Track::encodedFrame, track.get(), nullptr};
        OSStatus err = ICMCompressionSessionCreate(nullptr, width, height, codec, kVideoTimeScale, sessionOptions,
                                                   nullptr, &record, &track->session);
        ICMCompressionSessionOptionsRelease(sessionOptions);
        if (err != noErr || !track->track || !track->media) {
            *error = withCode("Cannot make the video compressor.", err);
            return nullptr;
        }
    } else {
        FloatSound sound;
        if (!floatSound(sample, &sound)) {
            *error = "A sound sample in a format that cannot be encoded.";
            return nullptr;
        }
        uint32_t channels = std::min<uint32_t>(sound.channels, 2);
        if (options && options->channels())
            channels = std::min(channels, options->channels());
        AudioStreamBasicDescription& in = track->input;
        in.mSampleRate = sound.sampleRate;
        in.mFormatID = kAudioFormatLinearPCM;
        in.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
        in.mBytesPerPacket = in.mBytesPerFrame = 4 * channels;
        in.mFramesPerPacket = 1;
        in.mChannelsPerFrame = channels;
        in.mBitsPerChannel = 32;
        AudioStreamBasicDescription request{};
        request.mSampleRate = sound.sampleRate;
        request.mFormatID = kAudioFormatMPEG4AAC;
        request.mChannelsPerFrame = channels;
        uint32_t size = sizeof request;
        OSStatus err = AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size, &request);
        if (!err)
            err = AudioConverterNew(&in, &request, &track->converter);
        if (err) {
            *error = withCode("Cannot make the AAC encoder.", err);
            return nullptr;
        }
        if (options && options->bitRate()) {
            uint32_t bitRate = options->bitRate();
            AudioConverterSetProperty(track->converter, kAudioConverterEncodeBitRate, sizeof bitRate, &bitRate);
        }
        size = sizeof track->output;
        err = AudioConverterGetProperty(track->converter, kAudioConverterCurrentOutputStreamDescription, &size,
                                        &track->output);
        uint32_t cookieSize = 0;
        if (!err)
            err = AudioConverterGetPropertyInfo(track->converter, kAudioConverterCompressionMagicCookie, &cookieSize,
                                                nullptr);
        std::vector<uint8_t> cookie(cookieSize);
        if (!err)
            err = AudioConverterGetProperty(track->converter, kAudioConverterCompressionMagicCookie, &cookieSize,
                                            cookie.data());
        size = sizeof track->maxPacketSize;
        if (!err)
            err = AudioConverterGetProperty(track->converter, kAudioConverterPropertyMaximumOutputPacketSize, &size,
                                            &track->maxPacketSize);
        if (!err)
            err = QTSoundDescriptionCreate(&track->output, nullptr, 0, cookie.data(), cookieSize,
                                           kQTSoundDescriptionKind_Movie_AnyVersion, &track->description);
        track->track = NewMovieTrack(m_file->movie, 0, 0, kFullVolume);
        track->media = NewTrackMedia(track->track, SoundMediaType, TimeScale(sound.sampleRate), nullptr, 0);
        if (err || !track->track || !track->media || track->output.mFramesPerPacket == 0) {
            *error = withCode("Cannot set up the AAC track.", err);
            return nullptr;
        }
    }
    m_tracks.push_back(std::move(track));
    return m_tracks.back().get();
}

namespace {

struct SoundInput {
    const float* samples;
    uint32_t frames;
    uint32_t channels;
};

OSStatus provideSound(AudioConverterRef, uint32_t* packets, AudioBufferList* data, AudioStreamPacketDescription**,
                      void* user)
{
    auto* input = static_cast<SoundInput*>(user);
    uint32_t frames = std::min(*packets, input->frames);
    *packets = frames;
    data->mNumberBuffers = 1;
    data->mBuffers[0].mNumberChannels = input->channels;
    data->mBuffers[0].mDataByteSize = frames * input->channels * 4;
    data->mBuffers[0].mData = frames ? const_cast<float*>(input->samples) : nullptr;
    input->samples += size_t(frames) * input->channels;
    input->frames -= frames;
    return 0;
}

// The sound in `channels` channels: the first ones, or all of them mixed into one.
std::vector<float> withChannels(FloatSound const& sound, uint32_t channels)
{
    if (channels == sound.channels)
        return sound.samples;
    std::vector<float> out(size_t(sound.frames()) * channels);
    for (uint32_t f = 0; f < sound.frames(); ++f) {
        const float* frame = &sound.samples[size_t(f) * sound.channels];
        if (channels == 1) {
            float sum = 0;
            for (uint32_t c = 0; c < sound.channels; ++c)
                sum += frame[c];
            out[f] = sum / float(sound.channels);
        } else {
            for (uint32_t c = 0; c < channels; ++c)
                out[size_t(f) * channels + c] = frame[std::min(c, sound.channels - 1)];
        }
    }
    return out;
}

} // namespace

bool MovieFileWriter::add(QTCaptureConnection* connection, QTCompressionOptions* options, QTSampleBuffer* sample,
                          std::string* error)
{
    if (m_finished)
        return true;
    Track* track = trackFor(connection, options, sample, error);
    if (!track)
        return false;
    if (track->video) {
        QTTime duration = sample->duration();
        TimeValue64 length = duration.timeScale > 0 ? QTMakeTimeScaled(duration, kVideoTimeScale).timeValue : 0;
        if (length <= 0)
            length = kVideoTimeScale / 30;
        OSStatus err = ICMCompressionSessionEncodeFrame(
            track->session, sample->imageBuffer(), track->nextDisplayTime, length,
            kICMValidTime_DisplayTimeStampIsValid | kICMValidTime_DisplayDurationIsValid, nullptr, nullptr, nullptr);
        track->nextDisplayTime += length;
        if (err != noErr || track->failed) {
            *error = withCode("A video frame could not be written.", err);
            return false;
        }
        return true;
    }
    FloatSound sound;
    if (!floatSound(sample, &sound) || sound.sampleRate != track->input.mSampleRate) {
        *error = "The sound's format changed while recording.";
        return false;
    }
    std::vector<float> samples = withChannels(sound, track->input.mChannelsPerFrame);
    SoundInput input{samples.data(), sound.frames(), track->input.mChannelsPerFrame};
    const uint32_t framesPerPacket = track->output.mFramesPerPacket;
    uint32_t room = input.frames / framesPerPacket + 2;
    std::vector<uint8_t> bytes(size_t(room) * track->maxPacketSize);
    std::vector<AudioStreamPacketDescription> packets(room);
    AudioBufferList list{1, {{track->output.mChannelsPerFrame, uint32_t(bytes.size()), bytes.data()}}};
    uint32_t produced = room;
    OSStatus err = AudioConverterFillComplexBuffer(track->converter, provideSound, &input, &produced, &list,
                                                   packets.data());
    if (err) {
        *error = withCode("The sound could not be encoded.", err);
        return false;
    }
    for (uint32_t i = 0; i < produced; ++i) {
        OSErr written = AddMediaSample2(track->media, bytes.data() + packets[i].mStartOffset,
                                        packets[i].mDataByteSize, framesPerPacket, 0,
                                        reinterpret_cast<SampleDescriptionHandle>(track->description), 1, 0, nullptr);
        if (written != noErr) {
            *error = withCode("A sound packet could not be written.", written);
            return false;
        }
    }
    return true;
}

bool MovieFileWriter::finish(std::string* error)
{
    if (m_finished)
        return true;
    m_finished = true;
    OSErr err = noErr;
    for (auto& track : m_tracks) {
        TimeValue duration = GetMediaDuration(track->media);
        if (duration > 0) {
            OSErr placed = InsertMediaIntoTrack(track->track, 0, 0, duration, kNormalRate);
            err = err != noErr ? err : placed;
        }
    }
    int16_t resId = movieInDataForkResID;
    OSErr written = AddMovieResource(m_file->movie, m_file->resRefNum, &resId, nullptr);
    err = err != noErr ? err : written;
    CloseMovieFile(m_file->resRefNum);
    DisposeMovie(m_file->movie);
    m_file->movie = nullptr;
    m_tracks.clear();
    ExitMovies();
    if (err != noErr) {
        *error = withCode("The movie could not be completed.", err);
        return false;
    }
    return true;
}

} // namespace platform::qtkit
