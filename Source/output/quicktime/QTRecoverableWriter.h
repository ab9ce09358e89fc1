// Writes the sample-run records of one video or sound track into the movie's
// recovery file: the track's header and sample description lazily with its
// first record, then one record per addition of samples. Owned by its track;
// called from whichever thread adds the track's samples, one at a time.
#pragma once

#include <utility>
#include <vector>

#include "platform/quicktime/Movies.h"

class QTRecoveryWriterFile;
class QTRecoverable;

class QTRecoverableWriter {
public:
    // `file` may be null: then nothing is written. `track` owns this writer.
    QTRecoverableWriter(QTRecoveryWriterFile* file, QTRecoverable* track);
    ~QTRecoverableWriter();
    QTRecoverableWriter(QTRecoverableWriter const&) = delete;
    QTRecoverableWriter& operator=(QTRecoverableWriter const&) = delete;

    // One record for the `sampleCount` samples just added from
    // `startDecodeTime` on; `extra` blocks follow it in order. The description
    // is read from the media itself (`description` is not used). Throws
    // ZELException when the media has no such samples or the file cannot be written.
    void writeRecoveryData(long long startDecodeTime, long sampleCount, unsigned int trackIndex,
                           std::vector<std::pair<void*, int>> const& extra, SampleDescription** description,
                           long long displayOffset, bool flush);
    void writeRecoveryData(long long startDecodeTime, long sampleCount, unsigned int trackIndex,
                           SampleDescription** description, long long displayOffset, bool flush);

    QTRecoveryWriterFile* file() const { return m_file; }

private:
    QTRecoveryWriterFile* m_file;
    QTRecoverable* m_track;
    bool m_descriptionWritten;
    bool m_headerWritten;
};
