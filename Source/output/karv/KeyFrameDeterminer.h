// Key-frame policies of the screen encoders: asked before each frame whether
// it is a key frame, told after it how it was coded. Used by the one encoder
// thread that owns it.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "platform/coregraphics/CGGeometry.h"

class KeyFrameDeterminer {
public:
    KeyFrameDeterminer(int width, int height) : m_frameCount(0), m_width(width), m_height(height) {}
    virtual ~KeyFrameDeterminer() = default;

    // Whether the frame about to be coded is a key frame. `rects` (the
    // frame's changed rectangles) is not consulted by either policy.
    virtual bool nextFrameIsKeyFrame(boost::shared_ptr<std::vector<CGRect>> rects) const = 0;
    // The frame was coded as said, in `bytes` bytes; advances the frame count.
    virtual void encodedFrame(bool keyFrame, int64_t bytes) = 0;

    int frameCount() const { return m_frameCount; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    void incrementFrameCount() { ++m_frameCount; }

private:
    int m_frameCount;
    int m_width;
    int m_height;
};

// A key frame every `rate` frames, from frame 0; every frame is one when
// `rate` is 0 or less.
class ConstantRateKeyFrameDeterminer : public KeyFrameDeterminer {
public:
    ConstantRateKeyFrameDeterminer(int rate, int width, int height);
    bool nextFrameIsKeyFrame(boost::shared_ptr<std::vector<CGRect>> rects) const override;
    void encodedFrame(bool keyFrame, int64_t bytes) override;

private:
    int m_rate;
};

// A key frame at the start, after `keyFrameRate` frames without one (every
// frame when the rate is 0 or less), or as soon as the bytes coded since the
// last key frame exceed `threshold` times that key frame's bytes.
class DataThresholdKeyFrameDeterminer : public KeyFrameDeterminer {
public:
    DataThresholdKeyFrameDeterminer(int keyFrameRate, float threshold, int width, int height);
    bool nextFrameIsKeyFrame(boost::shared_ptr<std::vector<CGRect>> rects) const override;
    void encodedFrame(bool keyFrame, int64_t bytes) override;

private:
    int m_keyFrameRate;
    int m_lastKeyFrame;             // frame count at the last key frame
    int64_t m_lastKeyFrameBytes;
    int64_t m_bytesSinceKeyFrame;
    float m_threshold;
};
