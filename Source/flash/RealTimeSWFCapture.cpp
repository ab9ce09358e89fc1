#include "flash/RealTimeSWFCapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ZELCapture/AudioInput.h"
#include "ZELCapture/VideoEventIssuer.h"
#include "core/foundation/ImageFormat.h"
#include "core/foundation/ZELAssert.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "core/images/ZELImage.h"
#include "flash/writer/CSWFWriter.h"
#include "platform/quicktime/Sound.h"

namespace ZELCapture {

namespace {

constexpr float kMovieFrameRate = 10.0f;

// Where the cursor image's first pixel lands in the frame's memory rows. The
// cursor's position has the frame's own row order (the screen grabber turned
// it so), and its image has it too: the hot spot's row counts from the
// image's first memory row.
tagZELRect cursorRect(CursorBuffer const& cursor, unsigned frameHeight)
{
    const double x = double(cursor.m_position.x) - double(cursor.m_hotSpot.x);
    const double y = double(frameHeight) - double(cursor.m_position.y) - double(cursor.m_hotSpot.y);
    return ZELRectCreate(int(std::trunc(x)), int(std::trunc(y)), int(cursor.m_width), int(cursor.m_height));
}

// Byte positions of blue, green, red and alpha in a 4-byte pixel format.
bool channelOrder(uint32_t pixelFormat, int order[4])
{
    switch (pixelFormat) {
    case kZELPixelFormatBGRA: order[0] = 0, order[1] = 1, order[2] = 2, order[3] = 3; return true;
    case kZELPixelFormatARGB: order[0] = 3, order[1] = 2, order[2] = 1, order[3] = 0; return true;
    case kZELPixelFormatRGBA: order[0] = 2, order[1] = 1, order[2] = 0, order[3] = 3; return true;
    default: return false;
    }
}

AudioStreamBasicDescription formatOf(SoundDescription** description)
{
    AudioStreamBasicDescription f{};
    if (!description || !*description
        || QTSoundDescriptionGetProperty(description, kQTPropertyClass_SoundDescription,
                                         kQTSoundDescriptionPropertyID_AudioStreamBasicDescription, sizeof f, &f,
                                         nullptr)
            != 0)
        return SWFSoundConverter::movieFormat();
    return f;
}

} // namespace

RealTimeSWFCapture::RealTimeSWFCapture(std::string path, unsigned width, unsigned height, long keyFrameRate,
                                       unsigned long, bool, std::string, bool allowResizing)
    : m_outputPath(std::move(path)), m_pSwfWriter(new CSWFWriter()), m_width(width), m_height(height),
      m_keyFrameRate(keyFrameRate)
{
    CString outputName;
    CFStringRef text = CFStringCreateWithCString(nullptr, m_outputPath.c_str(), kCFStringEncodingUTF8);
    if (text) {
        outputName = text;
        CFRelease(text);
    }
    m_pSwfWriter->SetOutputFilename(outputName);
    m_pSwfWriter->SetAllowResizing(allowResizing);
}

RealTimeSWFCapture::~RealTimeSWFCapture()
{
    {
        std::lock_guard<std::mutex> list(m_listLock);
        m_listAudioBuffers.clear();
    }
    std::lock_guard<std::mutex> lock(m_writerLock);
    delete m_pSwfWriter;
    m_pSwfWriter = nullptr;
}

void RealTimeSWFCapture::startCapture()
{
    std::lock_guard<std::mutex> lock(m_writerLock);
    // The writer says itself why it cannot open its temporary movie; a path
    // that is no UTF-8 text never became its output name.
    if (m_pSwfWriter && m_pSwfWriter->OpenFile() == 123)
        std::printf("RealTimeSWFCapture: no movie is recorded: the output path \"%s\" is empty or not UTF-8\n",
                    m_outputPath.c_str());
}

void RealTimeSWFCapture::stoppingCapture()
{
    std::lock_guard<std::mutex> sync(m_syncLock);
    m_bStopping = true;
    m_soundArrived.notify_all();
}

void RealTimeSWFCapture::stopCapture()
{
    std::lock_guard<std::mutex> lock(m_writerLock);
    delete m_pSwfWriter; // writes and merges the movie
    m_pSwfWriter = nullptr;
}

double RealTimeSWFCapture::pausingCapture(double)
{
    stoppingCapture();
    return 0.0;
}

void RealTimeSWFCapture::pauseCapture(double) {}

void RealTimeSWFCapture::unpauseCapture()
{
    std::lock_guard<std::mutex> sync(m_syncLock);
    m_bStopping = false;
}

void RealTimeSWFCapture::addInput(VideoEventIssuer*) {}

void RealTimeSWFCapture::videoEvent(VideoEventIssuer*, CVBufferRef, int64_t, int64_t, int32_t, uint32_t,
                                    ICMCompressionFrameOptionsRef)
{
}

void RealTimeSWFCapture::videoEvent(VideoEventIssuer*, CompressedCaptureBuffer*)
{
    ZEL_ASSERT(false);
}

void RealTimeSWFCapture::videoEvent(VideoEventIssuer*, unsigned char*, long, long, ImageDescription**) {}

unsigned char* RealTimeSWFCapture::prepareFrame(VideoEventIssuer* issuer, CaptureBuffer* buffer)
{
    FrameBuffer* frame = buffer->m_frame;
    const size_t row = size_t(frame->m_width) * frame->m_bytesPerPixel;
    const size_t bytes = row * frame->m_height;
    // A frame in another byte order is turned into B, G, R, A first (in its
    // own row order), and the cursor painted into that.
    int order[4];
    ZELImage* canvas = frame;
    std::unique_ptr<ZELImage> converted;
    if (frame->m_bytesPerPixel == 4 && frame->m_pixelFormat != kZELPixelFormatBGRA
        && channelOrder(frame->m_pixelFormat, order)) {
        m_bgraFrame.resize(bytes);
        const unsigned char* from = frame->m_data;
        unsigned char* to = m_bgraFrame.data();
        for (size_t i = 0; i < bytes; i += 4) {
            to[i] = from[i + size_t(order[0])];
            to[i + 1] = from[i + size_t(order[1])];
            to[i + 2] = from[i + size_t(order[2])];
            to[i + 3] = from[i + size_t(order[3])];
        }
        converted = std::make_unique<ZELImage>(frame->m_width, frame->m_height, kZELPixelFormatBGRA, 4,
                                               m_bgraFrame.data());
        canvas = converted.get();
    }
    CursorBuffer* cursor = buffer->m_cursor;
    if (cursor && cursor->m_data && cursor->m_width && cursor->m_height) {
        tagZELRect where = cursorRect(*cursor, frame->m_height);
        canvas->alphaBlit(cursor, &where);
    }
    // The writer takes the first memory row as the picture's bottom row.
    if (issuer && issuer->isFlipped())
        return canvas->m_data;
    m_uprightFrame.resize(bytes);
    for (size_t y = 0; y < frame->m_height; ++y)
        std::memcpy(m_uprightFrame.data() + y * row, canvas->m_data + (frame->m_height - 1 - y) * row, row);
    return m_uprightFrame.data();
}

void RealTimeSWFCapture::videoEvent(VideoEventIssuer* issuer, CaptureBuffer* buffer)
{
    if (!buffer || !buffer->m_frame || !buffer->m_frame->m_data)
        return;
    FrameBuffer* frame = buffer->m_frame;
    unsigned char* bits = prepareFrame(issuer, buffer);

    m_rects.clear();
    if (FrameBuffer::DirtyRects rects = frame->getDirtyRects())
        m_rects.assign(rects->begin(), rects->end());
    const int periods = std::max(1, int(buffer->m_periods));
    const int width = int(frame->m_width), height = int(frame->m_height), depth = int(frame->m_bytesPerPixel);
    int received;
    {
        std::lock_guard<std::mutex> lock(m_writerLock);
        if (!m_pSwfWriter)
            return;
        received = m_pSwfWriter->ReceiveVideoFrame(bits, width, height, depth, width * height * depth, periods,
                                                   m_rects.data(), int(m_rects.size()));
    }
    if (m_numAudioInputs.load() == 0) {
        if (received == 0) {
            std::lock_guard<std::mutex> lock(m_writerLock);
            if (m_pSwfWriter)
                m_pSwfWriter->AddDroppedFrames(periods - 1);
        }
        return;
    }
    // A refused frame still takes its sound, so the sound keeps its place.
    pairSound(received == 0 ? periods : -periods, buffer->m_rate);
}

void RealTimeSWFCapture::pairSound(int periods, float rate)
{
    const bool write = periods > 0;
    const int needed = std::abs(periods);
    const double period = 1.0 / double(rate > 0 ? rate : kMovieFrameRate);
    bool stopping;
    {
        std::unique_lock<std::mutex> sync(m_syncLock);
        // One period at most: a stalled input gets silence in its place.
        m_soundArrived.wait_for(sync, std::chrono::duration<double>(period), [&] {
            return m_nTotalBufferSize >= needed * kChunkSize || m_bStopping.load();
        });
        stopping = m_bStopping.load();
    }
    if (stopping)
        return;

    std::vector<std::unique_ptr<tagSwfAudioBuffer>> chunks;
    {
        std::lock_guard<std::mutex> list(m_listLock);
        while (int(chunks.size()) < needed && !m_listAudioBuffers.empty()
               && m_listAudioBuffers.front()->nBytesUsed == kChunkSize) {
            chunks.push_back(std::move(m_listAudioBuffers.front()));
            m_listAudioBuffers.pop_front();
            std::lock_guard<std::mutex> sync(m_syncLock);
            m_nTotalBufferSize -= kChunkSize;
        }
        m_nSilenceOwed += needed - int(chunks.size());
        // Sound that came after its silence was written runs ahead now: drop
        // what is owed, keeping one chunk of slack for the next frame.
        auto fullChunks = [this] {
            size_t n = m_listAudioBuffers.size();
            return n > 0 && m_listAudioBuffers.back()->nBytesUsed < kChunkSize ? n - 1 : n;
        };
        while (m_nSilenceOwed > 0 && fullChunks() > 1) {
            m_listAudioBuffers.pop_front();
            std::lock_guard<std::mutex> sync(m_syncLock);
            m_nTotalBufferSize -= kChunkSize;
            --m_nSilenceOwed;
        }
        ZEL_ASSERT(m_nTotalBufferSize == listTotalLocked());
    }
    if (!write)
        return;
    static const unsigned char kSilence[kChunkSize] = {};
    std::lock_guard<std::mutex> lock(m_writerLock);
    if (!m_pSwfWriter)
        return;
    for (int i = 0; i < needed; ++i) {
        if (i > 0)
            m_pSwfWriter->AddDroppedFrames(1);
        m_pSwfWriter->AddAudioChunk(i < int(chunks.size()) ? chunks[size_t(i)]->pData.get()
                                                           : const_cast<unsigned char*>(kSilence),
                                    kChunkSize);
    }
}

void RealTimeSWFCapture::addInput(AudioInput* input)
{
    if (!input)
        return;
    AudioInput* none = nullptr;
    if (m_audioInput.compare_exchange_strong(none, input)) {
        m_numAudioInputs = 1;
        return;
    }
    if (m_audioInput.load() != input)
        std::printf("RealTimeSWFCapture: a second audio input is refused: the Flash movie carries one sound stream\n");
}

void RealTimeSWFCapture::audioEvent(AudioInput* input, short*, unsigned int, int32_t*, int32_t, int32_t,
                                    SoundDescription**)
{
    (void)input;
}

void RealTimeSWFCapture::audioEvent(AudioInput* input, short* samples, unsigned int byteCount,
                                    SoundDescription** description)
{
    if (!input || input != m_audioInput.load() || !samples || byteCount == 0)
        return;
    const AudioStreamBasicDescription format = formatOf(description);
    std::lock_guard<std::mutex> list(m_listLock);
    if (SWFSoundConverter::isMovieFormat(format)) {
        appendSoundLocked(reinterpret_cast<const unsigned char*>(samples), byteCount & ~1u);
    } else {
        m_converted.clear();
        if (!m_converter.convert(format, samples, byteCount, m_converted)) {
            if (!m_bFormatRefused)
                std::printf("RealTimeSWFCapture: sound of format '%c%c%c%c' with %u bits is not linear PCM this "
                            "movie can take; it is left out\n",
                            char(format.mFormatID >> 24), char(format.mFormatID >> 16), char(format.mFormatID >> 8),
                            char(format.mFormatID), unsigned(format.mBitsPerChannel));
            m_bFormatRefused = true;
            return;
        }
        // Little-endian 16-bit samples, as the movie stores them.
        std::vector<unsigned char> bytes(m_converted.size() * 2);
        for (size_t i = 0; i < m_converted.size(); ++i) {
            uint16_t v = uint16_t(m_converted[i]);
            bytes[2 * i] = uint8_t(v);
            bytes[2 * i + 1] = uint8_t(v >> 8);
        }
        appendSoundLocked(bytes.data(), bytes.size());
    }
}

void RealTimeSWFCapture::appendSoundLocked(const unsigned char* bytes, size_t count)
{
    if (count == 0)
        return;
    tagSwfAudioBuffer* current = m_listAudioBuffers.empty() ? nullptr : m_listAudioBuffers.back().get();
    size_t done = 0;
    while (done < count) {
        if (!current || current->nBytesUsed >= kChunkSize) {
            auto chunk = std::make_unique<tagSwfAudioBuffer>();
            chunk->pData = std::make_unique<unsigned char[]>(kChunkSize); // zero-filled
            chunk->nSequence = m_nSequence++;
            current = chunk.get();
            m_listAudioBuffers.push_back(std::move(chunk));
        }
        const size_t n = std::min(count - done, size_t(kChunkSize - m_nWriteOffset));
        std::memcpy(current->pData.get() + m_nWriteOffset, bytes + done, n);
        current->nBytesUsed += int(n);
        ZEL_ASSERT(current->nBytesUsed <= kChunkSize);
        m_nWriteOffset = (m_nWriteOffset + int(n)) % kChunkSize;
        done += n;
    }
    std::lock_guard<std::mutex> sync(m_syncLock);
    m_nTotalBufferSize += int(count);
    ZEL_ASSERT(m_nTotalBufferSize == listTotalLocked());
    m_soundArrived.notify_all();
}

int RealTimeSWFCapture::listTotalLocked() const
{
    int total = 0;
    for (auto const& chunk : m_listAudioBuffers)
        total += chunk->nBytesUsed;
    return total;
}

int RealTimeSWFCapture::getListTotalBytesUsed()
{
    std::lock_guard<std::mutex> list(m_listLock);
    return listTotalLocked();
}

void RealTimeSWFCapture::printBufferInfo()
{
    std::lock_guard<std::mutex> list(m_listLock);
    int index = 0;
    for (auto const& chunk : m_listAudioBuffers)
        std::printf("%d: pData = %p, nBytesUsed = %d\n", index++, static_cast<void*>(chunk->pData.get()),
                    chunk->nBytesUsed);
    std::printf("\n");
}

} // namespace ZELCapture
