#include "output/karv/KeyFrameDeterminer.h"

ConstantRateKeyFrameDeterminer::ConstantRateKeyFrameDeterminer(int rate, int width, int height)
    : KeyFrameDeterminer(width, height), m_rate(rate)
{
}

bool ConstantRateKeyFrameDeterminer::nextFrameIsKeyFrame(boost::shared_ptr<std::vector<CGRect>>) const
{
    return m_rate <= 0 || frameCount() % m_rate == 0;
}

void ConstantRateKeyFrameDeterminer::encodedFrame(bool, int64_t)
{
    incrementFrameCount();
}

DataThresholdKeyFrameDeterminer::DataThresholdKeyFrameDeterminer(int keyFrameRate, float threshold, int width,
                                                                 int height)
    : KeyFrameDeterminer(width, height),
      m_keyFrameRate(keyFrameRate),
      m_lastKeyFrame(0),
      m_lastKeyFrameBytes(0),
      m_bytesSinceKeyFrame(0),
      m_threshold(threshold)
{
}

bool DataThresholdKeyFrameDeterminer::nextFrameIsKeyFrame(boost::shared_ptr<std::vector<CGRect>>) const
{
    return frameCount() == 0 || frameCount() - m_lastKeyFrame >= m_keyFrameRate ||
           static_cast<float>(m_bytesSinceKeyFrame) > static_cast<float>(m_lastKeyFrameBytes) * m_threshold;
}

void DataThresholdKeyFrameDeterminer::encodedFrame(bool keyFrame, int64_t bytes)
{
    if (keyFrame) {
        m_lastKeyFrame = frameCount();
        m_lastKeyFrameBytes = bytes;
        m_bytesSinceKeyFrame = 0;
    } else {
        m_bytesSinceKeyFrame += bytes;
    }
    incrementFrameCount();
}
