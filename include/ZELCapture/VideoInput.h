// A video input: a MediaInput that is also the VideoEventIssuer of the frames
// it gives its one VideoCaptureHandler.
#pragma once

#include <cstdint>

#include "ZELCapture/MediaInput.h"
#include "ZELCapture/VideoEventIssuer.h"

namespace ZELCapture {

class VideoCaptureHandler;

class VideoInput : public MediaInput, public VideoEventIssuer {
public:
    VideoInput(tagZELRect rect, float frameRate, uint32_t pixelFormat, unsigned int bytesPerPixel);
    // Releases the handler.
    ~VideoInput() override;

    void getCaptureHandlers(std::set<CaptureHandler*>* handlers) override;
    // Whether the input also delivers text data.
    virtual bool hasTextData() = 0;

    bool isFlipped() override;
    tagZELRect getRect() override;
    // The rate truncated toward zero; a negative rate gives 0.
    unsigned int getFrameRate() override;
    uint32_t getPixelFormat() override;
    unsigned int getBytesPerPixel() override;

    // Retains `handler` and releases the one it replaces; null throws
    // ZELException and keeps the handler. Set-up thread only.
    void setCaptureHandler(VideoCaptureHandler* handler);

protected:
    tagZELRect m_rect;
    float m_frameRate;
    uint32_t m_pixelFormat;
    uint32_t m_bytesPerPixel;
    VideoCaptureHandler* m_captureHandler;
};

} // namespace ZELCapture
