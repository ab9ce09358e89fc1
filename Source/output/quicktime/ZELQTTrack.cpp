#include "output/quicktime/ZELQTTrack.h"

#include <ctime>

#include "output/quicktime/MediaSegment.h"

ZELQTTrack::ZELQTTrack()
    : m_track(nullptr), m_media(nullptr), m_recoverableWriter(nullptr), m_timeMediaAtStart(0), m_lastFlushTime(0)
{
}

bool ZELQTTrack::shouldFlush(int seconds) const { return shouldFlush(m_lastFlushTime, seconds); }

bool ZELQTTrack::shouldFlush(int32_t lastTime, int seconds)
{
    return int64_t(int32_t(time(nullptr))) >= int64_t(lastTime) + seconds;
}

void ZELQTTrack::flushDataHandler()
{
    flushDataHandler(m_media);
    m_lastFlushTime = int32_t(time(nullptr));
}

void ZELQTTrack::flushDataHandler(Media media) { DataHFlushData(GetMediaDataHandler(media, 0)); }

TimeRecord ZELQTTrack::getCurrentMediaSegmentTimeRecord()
{
    return mediaSegmentTimeRecord(m_media, m_timeMediaAtStart);
}

void ZELQTTrack::insertMediaIntoTrackWithMediaDuration()
{
    insertMediaIntoTrackWithDuration(mediaDurationTimeRecord(m_media));
}
