// Where a compressed-video handler puts its samples: straight into a video
// track, or through a writer actor of its own. The Recorder's thread calls
// start, stop, pause and unpause; writeCompressedSample comes on the handler
// actor's thread, between a start (or unpause) and the next stop (or pause).
//
// No virtual destructor: a writer is owned through a boost::shared_ptr made
// from its concrete type, which destroys it as that type.
#pragma once

namespace ZELCapture {

class CompressedVideoWriter {
public:
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void unpause() = 0;
    // One sample of `size` bytes lasting `duration` units of 1/30000 s; the
    // bytes stay the caller's. Throws ZELException when the sample cannot be
    // written (also for an earlier sample that failed on another thread).
    virtual void writeCompressedSample(const unsigned char* data, int size, long long duration, bool keyFrame) = 0;

protected:
    ~CompressedVideoWriter() = default;
};

} // namespace ZELCapture
