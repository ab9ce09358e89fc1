// Copies each sample into a message for a writer actor that writes it into
// the video track on a thread of its own, so the encoder's buffer goes back
// at once and the disk writes leave the handler's thread: the zel2 route's
// writer. Each running period (start or unpause to stop or pause) has its own
// actor; every sample queued before the stop is written before stop returns.
//
// Threads: start, stop, pause and unpause on the Recorder's thread,
// writeCompressedSample on the handler actor's; a lock keeps the two apart.
#pragma once

#include <boost/scoped_ptr.hpp>
#include <mutex>
#include <string>

#include "core/foundation/ImageFormat.h"
#include "output/compressed/CompressedVideoWriter.h"

class QTICMVideoTrack;

namespace ZELCapture {

class QTVTrackWriterActor;

class AsynchronousCompressedVideoWriter final : public CompressedVideoWriter {
public:
    // `track` is borrowed (each actor retains it while it lives).
    AsynchronousCompressedVideoWriter(QTICMVideoTrack* track, tagZELImageFormat const& format,
                                      unsigned long codecType);
    // Stops a running actor first.
    ~AsynchronousCompressedVideoWriter();
    AsynchronousCompressedVideoWriter(AsynchronousCompressedVideoWriter const&) = delete;
    AsynchronousCompressedVideoWriter& operator=(AsynchronousCompressedVideoWriter const&) = delete;

    // A new actor; starting a running writer is a broken invariant
    // (assertion "!m_vtrackWriterActor").
    void start() override;
    // Quits the actor behind the queued samples, waits for it and deletes
    // it; without an actor nothing happens.
    void stop() override;
    void pause() override { stop(); }
    void unpause() override { start(); }
    // Queues a copy of the sample (assertion "m_vtrackWriterActor" when
    // stopped). Throws ZELException once a sample has failed on the actor.
    void writeCompressedSample(const unsigned char* data, int size, long long duration, bool keyFrame) override;

    // The text of the first sample that failed to be written; empty while
    // every sample was written.
    std::string failure() const;

private:
    void stopLocked();

    QTICMVideoTrack* m_track;
    boost::scoped_ptr<QTVTrackWriterActor> m_vtrackWriterActor;
    tagZELImageFormat m_format;
    unsigned long m_codecType;
    mutable std::mutex m_mutex; // guards the actor pointer and the failure
    std::string m_failure;
};

} // namespace ZELCapture
