// Writes each sample straight into its video track on the calling thread (the
// handler actor's): the KARV route's writer.
#pragma once

#include "core/foundation/ImageFormat.h"
#include "output/compressed/CompressedVideoWriter.h"
#include "platform/quicktime/ImageCompression.h"

class QTICMVideoTrack;

namespace ZELCapture {

class SynchronousCompressedVideoWriter final : public CompressedVideoWriter {
public:
    // `track` is borrowed and must outlive the writer; the description of
    // `format` and `codecType` is made here and disposed of by the destructor.
    SynchronousCompressedVideoWriter(QTICMVideoTrack* track, tagZELImageFormat const& format,
                                     unsigned long codecType);
    ~SynchronousCompressedVideoWriter();
    SynchronousCompressedVideoWriter(SynchronousCompressedVideoWriter const&) = delete;
    SynchronousCompressedVideoWriter& operator=(SynchronousCompressedVideoWriter const&) = delete;

    void start() override {}
    void stop() override {}
    void pause() override {}
    void unpause() override {}
    // Throws the track's ZELException when the sample cannot be added.
    void writeCompressedSample(const unsigned char* data, int size, long long duration, bool keyFrame) override;

private:
    QTICMVideoTrack* m_track;
    ImageDescription** m_imageDescH;
};

} // namespace ZELCapture
