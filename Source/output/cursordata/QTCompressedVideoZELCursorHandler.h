// The zel2 route's video handler when it also writes the cursor-image
// stream: each encoded frame goes to the video handler, then the frame's
// cursor to the cursor-data handler. Owned by its output controller, which
// forwards the CaptureHandler operations and the frames; threads as for
// QTCompressedVideoHandler.
#pragma once

#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>

#include "ZELCapture/CaptureHandler.h"

namespace ZELCapture {

class CompressedVideoWriter;
class QTCompressedVideoHandler;
class SampleCreator;
class ZELCursorDataHandler;

class QTCompressedVideoZELCursorHandler : public CompressedVideoCaptureHandler {
public:
    // Creates the cursor-image stream at `cursorDataPath` (SetupException
    // when it cannot).
    QTCompressedVideoZELCursorHandler(boost::shared_ptr<CompressedVideoWriter> writer,
                                      boost::shared_ptr<SampleCreator> sampleCreator,
                                      std::string const& cursorDataPath);
    // Deletes the cursor handler, then the video handler.
    ~QTCompressedVideoZELCursorHandler() override;

    void startCapture() override;
    void stoppingCapture() override;
    void stopCapture() override;
    double pausingCapture(double elapsed) override;
    void pauseCapture(double pausePoint) override;
    void unpauseCapture() override;
    int getNumScreenFramesWritten() override;
    double maxSecondsRecorded() const override;
    double minSecondsRecorded() const override;
    double pauseBufferLength() override;

    // The video first; a frame without a cursor buffer writes no cursor event.
    void videoEvent(VideoEventIssuer* issuer, CompressedCaptureBuffer* buffer) override;

private:
    std::unique_ptr<QTCompressedVideoHandler> m_videoHandler;
    std::unique_ptr<ZELCursorDataHandler> m_cursorHandler;
};

} // namespace ZELCapture
