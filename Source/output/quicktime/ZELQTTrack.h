// The QuickTime track and media every movie track holds, its recovery-record
// writer, the segment times its media gives, and the rule that media data
// reaches the disk at most once every two seconds, on a sample write.
#pragma once

#include <cstdint>

#include "output/quicktime/MovieTrack.h"
#include "output/quicktime/QTRecoverable.h"

class QTRecoverableWriter;

class ZELQTTrack : public MovieTrack, public QTRecoverable {
public:
    ZELQTTrack();
    ~ZELQTTrack() override = default;

    // True when time() has reached the last flush time plus `seconds`.
    bool shouldFlush(int seconds) const;
    static bool shouldFlush(int32_t lastTime, int seconds);
    // Flushes the media's written data, then notes the time.
    void flushDataHandler();
    static void flushDataHandler(Media media);

    Media media() const override { return m_media; }

    TimeRecord getCurrentMediaSegmentTimeRecord() override;
    void insertMediaIntoTrackWithMediaDuration() override;

protected:
    Track m_track;
    Media m_media;
    QTRecoverableWriter* m_recoverableWriter; // owned by the concrete track
    TimeValue m_timeMediaAtStart;
    int32_t m_lastFlushTime;
};
