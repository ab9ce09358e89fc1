#include "platform/quicktime/AnimationBands.h"

#include <algorithm>
#include <climits>

#include "platform/quicktime/WorkerPool.h"

namespace platform::quicktime {

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
int be16(const uint8_t* p) { return int(p[0]) << 8 | p[1]; }

void putBe16(std::vector<uint8_t>* out, int v)
{
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
}

// A line that keeps every pixel of the previous frame: skip nothing, end the line.
constexpr uint8_t kUnchangedLine[2] = {0x01, 0xFF};
// A frame's size (4 bytes), header (2) and closing zero skip: what an unchanged frame is.
constexpr size_t kEmptyFrame = 7;

} // namespace

bool AnimationBands::open(int width, std::vector<int> const& bandRows, int gopSize)
{
    close();
    if (width <= 0 || bandRows.size() < 2)
        return false;
    const AVCodec* encoder = avcodec_find_encoder_by_name("qtrle");
    if (!encoder)
        return false;
    m_bands.resize(bandRows.size() - 1);
    for (size_t b = 0; b < m_bands.size(); ++b) {
        Band& band = m_bands[b];
        const int rows = bandRows[b + 1] - bandRows[b];
        band.context = rows > 0 ? avcodec_alloc_context3(encoder) : nullptr;
        band.view = av_frame_alloc();
        band.packet = av_packet_alloc();
        if (!band.context || !band.view || !band.packet) {
            close();
            return false;
        }
        band.context->width = width;
        band.context->height = rows;
        band.context->pix_fmt = AV_PIX_FMT_RGB24;
        band.context->time_base = AVRational{1, 1000};
        band.context->gop_size = gopSize;
        band.context->thread_count = 1;
        if (avcodec_open2(band.context, encoder, nullptr) < 0) {
            close();
            return false;
        }
    }
    m_rows = bandRows;
    m_pts = 0;
    return true;
}

void AnimationBands::close()
{
    for (Band& band : m_bands) {
        avcodec_free_context(&band.context);
        av_frame_free(&band.view);
        av_packet_free(&band.packet);
    }
    m_bands.clear();
    m_rows.clear();
}

bool AnimationBands::encodeBand(Band& band, AVFrame* picture, int firstRow, int rows)
{
    band.ok = false;
    av_packet_unref(band.packet);
    // The band's rows of the picture, sharing its buffer: the encoder keeps
    // its own reference to compare the next frame with.
    if (av_frame_ref(band.view, picture) < 0)
        return false;
    band.view->data[0] += ptrdiff_t(firstRow) * band.view->linesize[0];
    band.view->height = rows;
    band.view->pts = m_pts;
    int sent = avcodec_send_frame(band.context, band.view);
    av_frame_unref(band.view);
    if (sent < 0 || avcodec_receive_packet(band.context, band.packet) < 0)
        return false;
    const uint8_t* p = band.packet->data;
    const size_t size = size_t(band.packet->size);
    if (size < kEmptyFrame || be32(p) != size || p[size - 1] != 0)
        return false;
    band.first = band.count = 0;
    band.payload = band.payloadEnd = size - 1;
    if (size > kEmptyFrame) {
        if (be16(p + 4) & 8) {
            if (size < 15)
                return false;
            band.first = be16(p + 6);
            band.count = be16(p + 10);
            band.payload = 14;
        } else {
            band.count = rows;
            band.payload = 6;
        }
        if (band.first + band.count > rows || band.count == 0)
            return false;
    }
    band.ok = true;
    return true;
}

bool AnimationBands::encode(AVFrame* picture, std::function<void(size_t)> const& prepare, std::vector<uint8_t>* out,
                            bool* key)
{
    if (m_bands.empty() || !picture || picture->height != m_rows.back())
        return false;
    WorkerPool::shared().run(m_bands.size(), [&](size_t b) {
        prepare(b);
        if (m_bands[b].context)
            encodeBand(m_bands[b], picture, m_rows[b], m_rows[b + 1] - m_rows[b]);
        else
            m_bands[b].ok = true, m_bands[b].count = 0;
    });
    ++m_pts;
    int first = INT_MAX, end = 0;
    bool allKey = true;
    size_t payloadBytes = 0;
    for (size_t b = 0; b < m_bands.size(); ++b) {
        Band const& band = m_bands[b];
        if (!band.ok)
            return false;
        if (band.context)
            allKey = allKey && (band.packet->flags & AV_PKT_FLAG_KEY);
        if (band.count == 0)
            continue;
        first = std::min(first, m_rows[b] + band.first);
        end = std::max(end, m_rows[b] + band.first + band.count);
        payloadBytes += band.payloadEnd - band.payload;
    }
    *key = allKey;
    out->clear();
    out->reserve(kEmptyFrame + 8 + payloadBytes + size_t(std::max(0, end - first)) * sizeof kUnchangedLine);
    out->resize(4);
    const int height = m_rows.back();
    if (end == 0 || (first == 0 && end == height)) {
        putBe16(out, 0);
    } else {
        putBe16(out, 8);
        putBe16(out, first);
        putBe16(out, 0);
        putBe16(out, end - first);
        putBe16(out, 0);
    }
    int line = first;
    for (size_t b = 0; b < m_bands.size() && end > 0; ++b) {
        Band const& band = m_bands[b];
        if (band.count == 0)
            continue;
        // Lines between the bands' changes keep the previous frame's pixels.
        for (; line < m_rows[b] + band.first; ++line)
            out->insert(out->end(), kUnchangedLine, kUnchangedLine + sizeof kUnchangedLine);
        out->insert(out->end(), band.packet->data + band.payload, band.packet->data + band.payloadEnd);
        line = m_rows[b] + band.first + band.count;
    }
    out->push_back(0); // zero skip: the frame is finished
    const uint32_t size = uint32_t(out->size());
    (*out)[0] = uint8_t(size >> 24), (*out)[1] = uint8_t(size >> 16), (*out)[2] = uint8_t(size >> 8),
    (*out)[3] = uint8_t(size);
    for (Band& band : m_bands)
        av_packet_unref(band.packet);
    return true;
}

} // namespace platform::quicktime
