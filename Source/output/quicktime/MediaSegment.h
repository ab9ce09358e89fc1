// Time records of a track's media that every movie track computes the same
// way: the segment recorded since the last unpause, and the whole media.
// Plain functions of the media; call them where the track's own edits run.
#pragma once

#include "platform/quicktime/Movies.h"

// From `segmentStart` to the media's current end, in the media's time scale.
TimeRecord mediaSegmentTimeRecord(Media media, TimeValue segmentStart);
// The media's whole duration, in its own time scale.
TimeRecord mediaDurationTimeRecord(Media media);
// Ends the media's edits and gives `duration` in the media's time scale, cut
// to 32 bits as the insertion takes it. Throws ZELException when the edits
// will not end.
int32_t endMediaEditsForInsertion(Media media, TimeRecord duration);
