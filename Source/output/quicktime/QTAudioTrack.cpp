#include "output/quicktime/QTAudioTrack.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "ZELCapture/ZELException.h"
#include "output/quicktime/MediaSegment.h"
#include "output/quicktime/QTRecoverableWriter.h"
#include "output/quicktime/StandardCompressionSettings.h"

QTAudioTrack::QTAudioTrack(unsigned int index, Movie movie, unsigned int channels, unsigned int sampleRate,
                           unsigned int bitsPerSample, unsigned long, QTRecoveryWriterFile* recoveryFile)
    : m_inputFormat(nullptr), m_outputFormat{}, m_component(nullptr), m_channels(channels), m_sampleRate(sampleRate),
      m_bitsPerSample(bitsPerSample), m_index(index)
{
    m_recoverableWriter = new QTRecoverableWriter(recoveryFile, this);
    try {
        setUpTrack(movie, TimeScale(sampleRate));
    } catch (...) {
        delete m_recoverableWriter;
        m_recoverableWriter = nullptr;
        throw;
    }
}

QTAudioTrack::QTAudioTrack(unsigned int index, Movie movie, char** settings)
    : m_inputFormat(nullptr), m_outputFormat{}, m_component(nullptr), m_channels(0), m_sampleRate(0),
      m_bitsPerSample(0), m_index(index)
{
    if (OpenADefaultComponent(FOUR_CHAR_CODE("scdi"), FOUR_CHAR_CODE("audi"), &m_component) != noErr || !m_component)
        throw SetupException("Unable to create StdAudio component", 0);
    if (SCSetSettingsFromAtomContainer(m_component, settings) != noErr) {
        CloseComponent(m_component);
        throw SetupException("Invalid AtomContainer passed in", 0);
    }
    if (QTGetComponentProperty(m_component, FOUR_CHAR_CODE("scda"), FOUR_CHAR_CODE("osbd"), sizeof m_outputFormat,
                               &m_outputFormat, nullptr)
        != noErr) {
        CloseComponent(m_component);
        throw SetupException("Unable to get ASBD for StdAudio component", 0);
    }
    double rate = std::trunc(m_outputFormat.mSampleRate);
    rate = rate < 0 ? 0 : (rate > 4294967295.0 ? 4294967295.0 : rate);
    try {
        setUpTrack(movie, TimeScale(uint32_t(rate)));
    } catch (...) {
        CloseComponent(m_component);
        throw;
    }
}

QTAudioTrack::~QTAudioTrack()
{
    delete m_recoverableWriter;
    m_recoverableWriter = nullptr;
    if (m_component)
        CloseComponent(m_component);
    delete m_inputFormat;
}

void QTAudioTrack::setUpTrack(Movie movie, TimeScale timeScale)
{
    m_track = NewMovieTrack(movie, 0, 0, 256);
    if (GetMoviesError() != noErr || !m_track)
        throw SetupException("Unable to create audio track.", 0);
    m_media = NewTrackMedia(m_track, SoundMediaType, timeScale, nullptr, 0);
    if (GetMoviesError() != noErr || !m_media)
        throw SetupException("Unable to create audio media.", 0);
    m_timeMediaAtStart = 0;
}

void QTAudioTrack::startTrack()
{
    if (BeginMediaEdits(m_media) != noErr)
        throw SetupException("Unable to begin audio media edits.", 0);
    m_timeMediaAtStart = 0;
}

void QTAudioTrack::unpauseTrack()
{
    m_timeMediaAtStart = GetMediaDuration(m_media);
    if (BeginMediaEdits(m_media) != noErr)
        throw SetupException("Unable to begin audio media edits.", 0);
}

void QTAudioTrack::insertMediaIntoTrackWithDuration(TimeRecord d)
{
    int32_t n = endMediaEditsForInsertion(m_media, d);
    if (n == 0)
        return;
    if (InsertMediaIntoTrack(m_track, GetTrackDuration(m_track), m_timeMediaAtStart, n, 0x10000) != noErr)
        throw ZELException("Problem inserting media into audio track.");
}

void QTAudioTrack::writeSample(unsigned char* data, long size, long sampleDuration, SoundDescription** description,
                               int sampleCount, long long* decodeTime)
{
    TimeValue64 time = 0;
    OSErr err = size < 0 || size > long(UINT32_MAX)
        ? OSErr(paramErr)
        : AddMediaSample2(m_media, data, uint32_t(size), sampleDuration, 0,
                          reinterpret_cast<SampleDescriptionHandle>(description), sampleCount, 0, &time);
    if (err != noErr) {
        std::ostringstream message;
        message << "Error " << err << " in QTAudioTrack::writeSample - AddMediaSample2, "
                << "buffer = " << static_cast<const void*>(data) << ", size = " << size
                << ", duration = " << sampleDuration << "\n";
        throw ZELException(message.str());
    }
    if (decodeTime)
        *decodeTime = time;
    if (m_recoverableWriter) {
        bool flush = shouldFlush(2);
        if (flush)
            flushDataHandler();
        m_recoverableWriter->writeRecoveryData(time, sampleCount, m_index, reinterpret_cast<SampleDescription**>(description),
                                               0, flush);
    }
}

void QTAudioTrack::writeBuffer(short* data, int size, SoundDescription** description)
{
    if (m_channels == 0 || m_bitsPerSample == 0)
        throw ZELException("QTAudioTrack::writeBuffer: a track made from settings takes no uncompressed buffers");
    // The frame size comes from the sound as it is described, not from the
    // options the track was made with: a microphone delivers 32-bit floats
    // whatever bit depth was asked for.
    AudioStreamBasicDescription format{};
    if (QTSoundDescriptionGetProperty(description, kQTPropertyClass_SoundDescription,
                                      kQTSoundDescriptionPropertyID_AudioStreamBasicDescription, sizeof format, &format,
                                      nullptr)
            != noErr
        || format.mBytesPerFrame == 0)
        throw ZELException("QTAudioTrack::writeBuffer: the sound description has no frame size");
    if (size < 0 || unsigned(size) % format.mBytesPerFrame != 0)
        throw ZELException("QTAudioTrack::writeBuffer: " + std::to_string(size) + " bytes are not whole frames of "
                           + std::to_string(format.mBytesPerFrame) + " bytes");
    int frames = int(unsigned(size) / format.mBytesPerFrame);
    if (frames == 0)
        return;
    writeSample(reinterpret_cast<unsigned char*>(data), size, 1, description, frames, nullptr);
}

void QTAudioTrack::writeCompressedBuffer(short* data, unsigned int size, long*, CFDataRef packetDescriptions, long,
                                         SoundDescription** description)
{
    if (!m_inputFormat) {
        auto* format = new AudioStreamBasicDescription{};
        if (QTSoundDescriptionGetProperty(description, kQTPropertyClass_SoundDescription,
                                          kQTSoundDescriptionPropertyID_AudioStreamBasicDescription, sizeof *format,
                                          format, nullptr)
            != noErr) {
            delete format;
            throw SetupException("Unable to get audio stream basic description", 0);
        }
        m_inputFormat = format;
    }
    if (!packetDescriptions)
        throw ZELException("Error in writeCompressedBuffer");
    CFIndex count = CFDataGetLength(packetDescriptions) / CFIndex(sizeof(AudioStreamPacketDescription));
    const uint8_t* bytes = CFDataGetBytePtr(packetDescriptions);
    for (CFIndex i = 0; i < count; ++i) {
        AudioStreamPacketDescription p;
        std::memcpy(&p, bytes + i * CFIndex(sizeof p), sizeof p);
        if (p.mStartOffset < 0 || uint64_t(p.mStartOffset) + p.mDataByteSize > size)
            throw ZELException("Error in writeCompressedBuffer");
        TimeValue64 time = 0;
        if (AddMediaSample2(m_media, reinterpret_cast<const uint8_t*>(data) + p.mStartOffset, p.mDataByteSize,
                            m_inputFormat->mFramesPerPacket, 0, reinterpret_cast<SampleDescriptionHandle>(description),
                            1, 0, &time)
            != noErr)
            throw ZELException("Error in writeCompressedBuffer");
        if (m_recoverableWriter) {
            bool flush = shouldFlush(2);
            if (flush)
                flushDataHandler();
            m_recoverableWriter->writeRecoveryData(time, 1, m_index, reinterpret_cast<SampleDescription**>(description),
                                                   0, flush);
        }
    }
}

void QTAudioTrack::writeRecoveryHeader(FILE* file)
{
    uint32_t fields[4] = {m_index, m_channels, m_sampleRate, m_bitsPerSample};
    std::fwrite("QTAH", 1, 4, file);
    std::fwrite(fields, 4, 4, file);
}

void QTAudioTrack::writeSampleDescription(SampleDescription** description, FILE* file)
{
    uint32_t size = uint32_t(GetHandleSize(reinterpret_cast<Handle>(description)));
    std::fwrite(&size, 4, 1, file);
    std::fwrite(*description, 1, size, file);
}

OSStatus QTAudioTrack::compressAndWriteWithSCAudioFillBuffer(SCAudioInputDataProc fillProc, void* refCon,
                                                             uint32_t* packetCount, AudioBufferList* output,
                                                             AudioStreamPacketDescription* packetDescriptions)
{
    return SCAudioFillBuffer(m_component, fillProc, refCon, packetCount, output, packetDescriptions);
}

OSStatus QTAudioTrack::setInputASBD(AudioStreamBasicDescription const& format)
{
    return QTSetComponentProperty(m_component, FOUR_CHAR_CODE("scda"), FOUR_CHAR_CODE("isbd"), sizeof format, &format);
}

OSStatus QTAudioTrack::setInputLayoutWithTag(unsigned long tag)
{
    uint32_t t = uint32_t(tag);
    size_t size = 12 + 20 * size_t(t & 0xFFFF);
    auto* layout = static_cast<AudioChannelLayout*>(std::calloc(1, std::max<size_t>(size, sizeof(AudioChannelLayout))));
    if (!layout)
        return memFullErr;
    layout->mChannelLayoutTag = t;
    OSStatus err = noErr;
    if (t == kAudioChannelLayoutTag_Mono) {
        size = 32;
        layout->mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
        layout->mNumberChannelDescriptions = 1;
        layout->mChannelDescriptions[0].mChannelLabel = kAudioChannelLabel_Mono;
    } else if (t != 0) {
        bool bitmap = t == kAudioChannelLayoutTag_UseChannelBitmap;
        AudioFormatPropertyID id = bitmap ? kAudioFormatProperty_ChannelLayoutForBitmap
                                          : kAudioFormatProperty_ChannelLayoutForTag;
        uint32_t key = bitmap ? layout->mChannelBitmap : t;
        uint32_t needed = 0;
        err = AudioFormatGetPropertyInfo(id, 4, &key, &needed);
        if (err == noErr && needed > size) {
            std::free(layout);
            size = needed;
            layout = static_cast<AudioChannelLayout*>(std::calloc(1, size));
            if (!layout)
                return memFullErr;
        }
        uint32_t ioSize = uint32_t(size);
        if (err == noErr)
            err = AudioFormatGetProperty(id, 4, &key, &ioSize, layout);
        if (err == noErr && !bitmap)
            layout->mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
        size = ioSize;
    }
    if (err == noErr)
        err = QTSetComponentProperty(m_component, FOUR_CHAR_CODE("scda"), FOUR_CHAR_CODE("icly"), uint32_t(size),
                                     layout);
    std::free(layout);
    return err;
}

char** QTAudioTrack::newSCAudioSettingsFromUserDialog()
{
    return newStandardCompressionSettings(FOUR_CHAR_CODE("audi"), SCRequestImageSettings);
}

TimeRecord QTAudioTrack::getTrackTimeRecordWithTime(long t) const
{
    return TimeRecord{int64_t(t), GetMovieTimeScale(GetTrackMovie(m_track)), nullptr};
}

TimeRecord QTAudioTrack::getMediaTimeRecordWithTime(long t) const
{
    return TimeRecord{int64_t(t), GetMediaTimeScale(m_media), nullptr};
}
