// A text track ('text' media, 600 units per second) of UTF-8 samples, with
// its own recovery records ("QTTH" when it starts, "QTTS" per sample).
// Offered to hosts; driven by one thread at a time.
#pragma once

#include "output/quicktime/MovieTrack.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/quicktime/Sound.h"

class QTRecoveryWriterFile;

class QTTextTrack : public MovieTrack {
public:
    // `recoveryFile` may be null. Throws SetupException.
    QTTextTrack(unsigned int index, Movie movie, QTRecoveryWriterFile* recoveryFile);
    ~QTTextTrack() override;

    // One sample lasting `duration` 1/600 s. Throws ZELException.
    void writeTextSample(CFStringRef text, long long duration);

    void startTrack() override;
    void unpauseTrack() override;
    void flushTrackDataToDisk() override {}
    TimeRecord getCurrentMediaSegmentTimeRecord() override;
    // Places the current segment (from where the last one ended) at the end
    // of the track, at most `duration` of it.
    void insertMediaIntoTrackWithDuration(TimeRecord duration) override;
    void insertMediaIntoTrackWithMediaDuration() override;

    unsigned int index() const { return m_index; }
    Track track() const { return m_track; }

private:
    void writeRecoveryHeader();
    void writeRecoveryData(CFDataRef utf8Text, long long duration);

    Track m_track;
    Media m_media;
    uint32_t m_reserved;
    QTRecoveryWriterFile* m_recoveryFile;
    TimeValue m_timeMediaAtStart;
    unsigned int m_index;
};
