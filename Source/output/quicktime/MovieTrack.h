// The life cycle a QTWriter drives on each of its tracks, in the order of a
// recording: start, (pause, unpause)*, flush, then one of the two finalising
// insertions. Called by the writer's owner, one call at a time.
#pragma once

#include "ZELCapture/Object.h"
#include "platform/quicktime/Movies.h"

class MovieTrack : public virtual Object {
public:
    ~MovieTrack() override = default;

    virtual void startTrack() = 0;
    // Closes the current segment, inserting `duration` of it into the track.
    virtual void pauseTrackWithDuration(TimeRecord duration) { insertMediaIntoTrackWithDuration(duration); }
    // Begins a new segment at the media's current end.
    virtual void unpauseTrack() = 0;
    virtual void flushTrackDataToDisk() = 0;
    // Length of the current segment, in the media's time scale.
    virtual TimeRecord getCurrentMediaSegmentTimeRecord() = 0;
    virtual void insertMediaIntoTrackWithDuration(TimeRecord duration) = 0;
    virtual void insertMediaIntoTrackWithMediaDuration() = 0;
};
