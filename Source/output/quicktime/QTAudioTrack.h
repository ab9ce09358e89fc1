// One sound track ('soun' media, time scale = sample rate) of a QTWriter's
// movie: uncompressed buffers (writeBuffer), encoded packets one by one
// (writeSample) or packets with packet descriptions (writeCompressedBuffer).
// Every write gets a recovery record when the movie has a recovery file.
// Written by one sound handler at a time (no lock of its own).
#pragma once

#include <cstdio>

#include "output/quicktime/MovieTrack.h"
#include "output/quicktime/ZELQTTrack.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/quicktime/ImageCompression.h"
#include "platform/quicktime/Sound.h"

class QTRecoveryWriterFile;

class QTAudioTrack : public ZELQTTrack {
public:
    // `format` is accepted and not used. Throws SetupException.
    QTAudioTrack(unsigned int index, Movie movie, unsigned int channels, unsigned int sampleRate,
                 unsigned int bitsPerSample, unsigned long format, QTRecoveryWriterFile* recoveryFile);
    // From a standard sound-compression settings container: no recovery
    // records, and writeBuffer is refused (channels and bits are unknown).
    QTAudioTrack(unsigned int index, Movie movie, char** settings);
    ~QTAudioTrack() override;

    void startTrack() override;
    void unpauseTrack() override;
    void flushTrackDataToDisk() override {}
    void insertMediaIntoTrackWithDuration(TimeRecord duration) override;

    // Uncompressed sound in the format the description gives: `size` must be
    // a whole number of its frames (ZELException otherwise).
    virtual void writeBuffer(short* data, int size, SoundDescription** description);
    // Each packet of `packetDescriptions` (a CFData of AudioStreamPacketDescriptions,
    // offsets into `data`) becomes one sample; `size` bounds the offsets.
    virtual void writeCompressedBuffer(short* data, unsigned int size, long* packetSizes, CFDataRef packetDescriptions,
                                       long framesPerPacket, SoundDescription** description);
    void writeRecoveryHeader(FILE* file) override;
    const char* sampleLabel() const override { return "QTAS"; }
    void writeSampleDescription(SampleDescription** description, FILE* file) override;

    // `sampleCount` samples of `size / sampleCount` bytes, each lasting `sampleDuration`.
    void writeSample(unsigned char* data, long size, long sampleDuration, SoundDescription** description,
                     int sampleCount, long long* decodeTime);

    // Tracks made from settings: the standard sound component encodes what
    // `fillProc` hands it (in the format setInputASBD gave) into up to
    // *packetCount packets of the output format, on the calling thread. It
    // writes nothing into the track: the caller adds the packets
    // (writeSample). Other tracks answer paramErr.
    OSStatus compressAndWriteWithSCAudioFillBuffer(SCAudioInputDataProc fillProc, void* refCon, uint32_t* packetCount,
                                                   AudioBufferList* output,
                                                   AudioStreamPacketDescription* packetDescriptions);
    OSStatus setInputASBD(AudioStreamBasicDescription const& format);
    OSStatus setInputLayoutWithTag(unsigned long tag);
    // The standard sound-compression dialog (none on this platform: null).
    static char** newSCAudioSettingsFromUserDialog();

    TimeRecord getTrackTimeRecordWithTime(long t) const;
    TimeRecord getMediaTimeRecordWithTime(long t) const;
    TimeRecord getTimeRecordForCurrentMediaSegment() { return getCurrentMediaSegmentTimeRecord(); }

    unsigned int index() const { return m_index; }
    Track track() const { return m_track; }

private:
    void setUpTrack(Movie movie, TimeScale timeScale);

    AudioStreamBasicDescription* m_inputFormat;
    AudioStreamBasicDescription m_outputFormat;
    ComponentInstance m_component;
    unsigned int m_channels;
    unsigned int m_sampleRate;
    unsigned int m_bitsPerSample;
    unsigned int m_index;
};
