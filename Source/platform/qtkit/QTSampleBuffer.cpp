#include "platform/qtkit/QTSampleBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/qtkit/QTKitDefines.h"

// The list points into the buffers' own storage, which operator new aligns.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "sound buffers must start on 16-byte boundaries");

QTFormatDescription* QTFormatDescription::videoDescription(int width, int height, OSType pixelFormat)
{
    auto* description = new QTFormatDescription;
    description->m_mediaType = QTMediaTypeVideo;
    description->m_width = width;
    description->m_height = height;
    description->m_pixelFormat = pixelFormat;
    return static_cast<QTFormatDescription*>(description->autorelease());
}

QTFormatDescription* QTFormatDescription::soundDescription(AudioStreamBasicDescription const& format,
                                                           std::vector<uint8_t> channelLayout)
{
    auto* description = new QTFormatDescription;
    description->m_mediaType = QTMediaTypeSound;
    description->m_format = format;
    description->m_channelLayout = std::move(channelLayout);
    return static_cast<QTFormatDescription*>(description->autorelease());
}

bool QTFormatDescription::audioStreamBasicDescription(AudioStreamBasicDescription* format) const
{
    if (m_mediaType != QTMediaTypeSound)
        return false;
    *format = m_format;
    return true;
}

bool QTFormatDescription::videoCleanApertureDisplaySize(double* width, double* height) const
{
    if (m_mediaType != QTMediaTypeVideo)
        return false;
    *width = m_width;
    *height = m_height;
    return true;
}

std::string QTFormatDescription::description() const
{
    char text[128];
    if (m_mediaType == QTMediaTypeVideo)
        std::snprintf(text, sizeof text, "<QTFormatDescription vide %dx%d>", m_width, m_height);
    else
        std::snprintf(text, sizeof text, "<QTFormatDescription soun %g Hz, %u channels>", m_format.mSampleRate,
                      unsigned(m_format.mChannelsPerFrame));
    return text;
}

QTSampleBuffer::QTSampleBuffer(QTFormatDescription* format, CVPixelBufferRef frame, QTTime presentationTime,
                               QTTime duration, uint64_t hostTime)
    : m_format(format), m_frame(frame), m_frameCount(1), m_presentationTime(presentationTime), m_duration(duration),
      m_hostTime(hostTime)
{
    m_format->retain();
    if (m_frame)
        CVPixelBufferRetain(m_frame);
}

QTSampleBuffer::QTSampleBuffer(QTFormatDescription* format, std::vector<std::vector<uint8_t>> buffers,
                               uint32_t frameCount, QTTime presentationTime, QTTime duration, uint64_t hostTime)
    : m_format(format), m_buffers(std::move(buffers)), m_frameCount(frameCount), m_presentationTime(presentationTime),
      m_duration(duration), m_hostTime(hostTime)
{
    m_format->retain();
}

QTSampleBuffer::~QTSampleBuffer()
{
    std::free(m_list);
    if (m_frame)
        CVPixelBufferRelease(m_frame);
    m_format->release();
}

bool QTSampleBuffer::hostTime(uint64_t* time) const
{
    *time = m_hostTime;
    return true;
}

const void* QTSampleBuffer::bytesForAllSamples() const
{
    if (m_frame)
        return CVPixelBufferGetBaseAddress(m_frame);
    return m_buffers.empty() ? nullptr : m_buffers.front().data();
}

size_t QTSampleBuffer::lengthForAllSamples() const
{
    if (m_frame)
        return CVPixelBufferGetDataSize(m_frame);
    return m_buffers.empty() ? 0 : m_buffers.front().size();
}

AudioBufferList* QTSampleBuffer::audioBufferListWithOptions(unsigned)
{
    if (m_format->mediaType() != QTMediaTypeSound)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_list)
        return m_list;
    size_t count = m_buffers.size();
    size_t size = sizeof(AudioBufferList) + (count > 1 ? count - 1 : 0) * sizeof(AudioBuffer);
    m_list = static_cast<AudioBufferList*>(std::calloc(1, size));
    if (!m_list)
        throw std::bad_alloc();
    AudioStreamBasicDescription format{};
    m_format->audioStreamBasicDescription(&format);
    m_list->mNumberBuffers = uint32_t(count);
    for (size_t i = 0; i < count; ++i) {
        m_list->mBuffers[i].mNumberChannels = count > 1 ? 1 : format.mChannelsPerFrame;
        m_list->mBuffers[i].mDataByteSize = uint32_t(m_buffers[i].size());
        m_list->mBuffers[i].mData = m_buffers[i].data();
    }
    return m_list;
}

void QTSampleBuffer::incrementSampleUseCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_useCount;
}

void QTSampleBuffer::decrementSampleUseCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_useCount > 0)
        --m_useCount;
}

int QTSampleBuffer::sampleUseCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_useCount;
}
