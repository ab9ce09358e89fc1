// A deflate worker of the KARV route ("zlib"): deflates each rectangle of a
// frame (10) into a zlib stream of its own and, at the frame end (9), packs
// the frame's rectangles into its DRDT blocks, which become the frame end's
// data; then passes the frame end on (12). Runs on its own thread; the
// rectangles it holds between a frame's first rectangle and its end are its own.
#pragma once

#include <memory>
#include <vector>

#include "platform/actorlib/ActorLib.h"

namespace ZELCapture {

class CompressedCaptureBuffer;
class KARVDeflater;

class ZLibActor : public ActorLib::SimpleActor {
public:
    ZLibActor();
    // Frees any rectangle still held (a frame cut off by a failure upstream).
    ~ZLibActor() override;

protected:
    void handleMessage(ActorLib::Message* message) override;
    void init() override;
    void quit() override;

private:
    void deflateRect(CompressedCaptureBuffer* rect);
    void finishFrame(CompressedCaptureBuffer* frameEnd);
    void dropFrame(CompressedCaptureBuffer* frameEnd);

    std::vector<CompressedCaptureBuffer*> m_rects;
    std::unique_ptr<KARVDeflater> m_deflater;
    bool m_frameBroken = false; // a rectangle of the frame in progress failed
};

} // namespace ZELCapture
