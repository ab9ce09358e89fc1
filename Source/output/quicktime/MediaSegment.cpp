#include "output/quicktime/MediaSegment.h"

#include "ZELCapture/ZELException.h"

TimeRecord mediaSegmentTimeRecord(Media media, TimeValue segmentStart)
{
    return TimeRecord{int64_t(GetMediaDuration(media)) - segmentStart, GetMediaTimeScale(media), nullptr};
}

TimeRecord mediaDurationTimeRecord(Media media)
{
    return TimeRecord{GetMediaDuration(media), GetMediaTimeScale(media), nullptr};
}

int32_t endMediaEditsForInsertion(Media media, TimeRecord duration)
{
    if (EndMediaEdits(media) != noErr)
        throw ZELException("Problem ending media edits.");
    ConvertTimeScale(&duration, GetMediaTimeScale(media));
    return int32_t(uint32_t(duration.value));
}
