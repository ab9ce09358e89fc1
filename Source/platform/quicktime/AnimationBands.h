// 'rle ' (Animation) frames from libavcodec's encoder run side by side on
// bands of rows: one encoder per band on the worker pool, each comparing its
// band with the band it coded last, and their lines joined into one frame
// (lines are coded independently in this format, so the join is exact).
// One object per session; one thread uses it at a time. The encoders keep a
// reference to the last picture given to them until the next one.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <functional>
#include <vector>

namespace platform::quicktime {

class AnimationBands {
public:
    AnimationBands() = default;
    AnimationBands(AnimationBands const&) = delete;
    AnimationBands& operator=(AnimationBands const&) = delete;
    ~AnimationBands() { close(); }

    // One encoder per band of `width` x (bandRows[b + 1] - bandRows[b]) RGB24
    // pixels; a key frame every `gopSize` frames (0: every frame). False when
    // an encoder cannot be opened (nothing stays open then).
    bool open(int width, std::vector<int> const& bandRows, int gopSize);
    void close();
    bool isOpen() const { return !m_bands.empty(); }
    std::vector<int> const& bandRows() const { return m_rows; }

    // Codes `picture` (RGB24, width x the last band row): prepare(b) runs
    // first, on the thread that then codes band b (the caller or a worker),
    // and may fill that band's rows. The whole frame's sample replaces *out;
    // *key tells whether it is a key frame. False when an encoder fails or a
    // band's output is not of the form this join reads.
    bool encode(AVFrame* picture, std::function<void(size_t)> const& prepare, std::vector<uint8_t>* out, bool* key);

private:
    struct Band {
        AVCodecContext* context = nullptr;
        AVFrame* view = nullptr; // the band's rows of the picture
        AVPacket* packet = nullptr;
        bool ok = false;
        // What the packet codes: its lines [first, first + count) of the band
        // as bytes [payload, payloadEnd) of the packet (count 0: unchanged).
        int first = 0;
        int count = 0;
        size_t payload = 0;
        size_t payloadEnd = 0;
    };
    bool encodeBand(Band& band, AVFrame* picture, int firstRow, int rows);

    std::vector<Band> m_bands;
    std::vector<int> m_rows;
    int64_t m_pts = 0;
};

} // namespace platform::quicktime
