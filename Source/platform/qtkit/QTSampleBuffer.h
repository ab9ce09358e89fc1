// What a capture output hands its delegate: one block of media with its
// format, times and (for sound) its bytes.
//
// Sample buffers are made by the session on a device's delivery thread and
// are immutable afterwards, so any thread may read one it holds a reference
// on. The audio buffer list lives as long as the sample buffer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audiotoolbox/AudioToolbox.h"
#include "platform/corevideo/CoreVideo.h"
#include "platform/foundation/NSObject.h"
#include "platform/qtkit/QTTime.h"

class QTFormatDescription : public NSObject {
public:
    static QTFormatDescription* videoDescription(int width, int height, OSType pixelFormat);
    static QTFormatDescription* soundDescription(AudioStreamBasicDescription const& format,
                                                 std::vector<uint8_t> channelLayout);

    std::string const& mediaType() const { return m_mediaType; }
    // QTFormatDescriptionAudioStreamBasicDescriptionAttribute: false (and
    // `format` untouched) for video.
    bool audioStreamBasicDescription(AudioStreamBasicDescription* format) const;
    // QTFormatDescriptionAudioChannelLayoutAttribute: the layout's bytes
    // (empty when the device gave none).
    std::vector<uint8_t> const& audioChannelLayout() const { return m_channelLayout; }
    // QTFormatDescriptionVideoCleanApertureDisplaySizeAttribute: false for sound.
    bool videoCleanApertureDisplaySize(double* width, double* height) const;
    OSType videoPixelFormat() const { return m_pixelFormat; }
    std::string description() const override;

private:
    QTFormatDescription() = default;
    std::string m_mediaType;
    AudioStreamBasicDescription m_format{};
    std::vector<uint8_t> m_channelLayout;
    int m_width = 0;
    int m_height = 0;
    OSType m_pixelFormat = 0;
};

class QTSampleBuffer : public NSObject {
public:
    // A video frame (the pixel buffer is retained).
    QTSampleBuffer(QTFormatDescription* format, CVPixelBufferRef frame, QTTime presentationTime, QTTime duration,
                   uint64_t hostTime);
    // A block of sound: one buffer (interleaved) or one per channel.
    QTSampleBuffer(QTFormatDescription* format, std::vector<std::vector<uint8_t>> buffers, uint32_t frameCount,
                   QTTime presentationTime, QTTime duration, uint64_t hostTime);

    // Borrowed.
    QTFormatDescription* formatDescription() const { return m_format; }
    QTTime presentationTime() const { return m_presentationTime; }
    QTTime duration() const { return m_duration; }
    // QTSampleBufferHostTimeAttribute: the host-clock count when captured.
    bool hostTime(uint64_t* time) const;
    // The frame of a video buffer (borrowed), null for sound.
    CVPixelBufferRef imageBuffer() const { return m_frame; }
    // Sound frames (samples per channel); 1 for a video frame.
    uint32_t numberOfSamples() const { return m_frameCount; }
    // The bytes of all samples (the first buffer's for non-interleaved sound).
    const void* bytesForAllSamples() const;
    size_t lengthForAllSamples() const;
    // The sound as an AudioBufferList that lives as long as this buffer
    // (borrowed); null for video. The options are QTSampleBufferAudioBufferListOption...
    AudioBufferList* audioBufferListWithOptions(unsigned options);

    // Counts holders that keep the bytes beyond the delegate call; the bytes
    // stay valid as long as the buffer lives whatever the count says.
    void incrementSampleUseCount();
    void decrementSampleUseCount();
    int sampleUseCount() const;

protected:
    ~QTSampleBuffer() override;

private:
    QTFormatDescription* m_format;
    CVPixelBufferRef m_frame = nullptr;
    std::vector<std::vector<uint8_t>> m_buffers;
    uint32_t m_frameCount;
    QTTime m_presentationTime;
    QTTime m_duration;
    uint64_t m_hostTime;
    mutable std::mutex m_mutex; // guards the lazily made list and the use count
    AudioBufferList* m_list = nullptr;
    int m_useCount = 0;
};
