#include "output/quicktime/QTRecoverableWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ZELCapture/ZELException.h"
#include "output/quicktime/QTRecoverable.h"
#include "output/quicktime/QTRecoveryWriterFile.h"

namespace {

// A record built in memory through a FILE*, so the track's own writers
// (header, description) can add to it; appended to the file in one piece.
class RecordBuffer {
public:
    RecordBuffer() : m_data(nullptr), m_size(0), m_file(open_memstream(&m_data, &m_size))
    {
        if (!m_file)
            throw ZELException("Error writing recovery file");
    }
    ~RecordBuffer()
    {
        if (m_file)
            std::fclose(m_file);
        std::free(m_data);
    }
    FILE* file() { return m_file; }
    template <class T>
    void put(T value)
    {
        std::fwrite(&value, sizeof value, 1, m_file);
    }
    void bytes(const void* p, size_t n) { std::fwrite(p, 1, n, m_file); }
    // The finished bytes; valid until destruction.
    std::pair<const char*, size_t> finish()
    {
        std::fflush(m_file);
        return {m_data, m_size};
    }

private:
    char* m_data;
    size_t m_size;
    FILE* m_file;
};

class SampleTable {
public:
    explicit SampleTable(QTMutableSampleTableRef t) : m_table(t) {}
    ~SampleTable() { QTSampleTableRelease(m_table); }
    QTMutableSampleTableRef get() const { return m_table; }

private:
    QTMutableSampleTableRef m_table;
};

} // namespace

QTRecoverableWriter::QTRecoverableWriter(QTRecoveryWriterFile* file, QTRecoverable* track)
    : m_file(file), m_track(track), m_descriptionWritten(false), m_headerWritten(false)
{
    if (m_file)
        m_file->retain();
}

QTRecoverableWriter::~QTRecoverableWriter()
{
    if (m_file)
        m_file->release();
}

void QTRecoverableWriter::writeRecoveryData(long long startDecodeTime, long sampleCount, unsigned int trackIndex,
                                            SampleDescription** description, long long displayOffset, bool flush)
{
    writeRecoveryData(startDecodeTime, sampleCount, trackIndex, {}, description, displayOffset, flush);
}

void QTRecoverableWriter::writeRecoveryData(long long startDecodeTime, long sampleCount, unsigned int trackIndex,
                                            std::vector<std::pair<void*, int>> const& extra, SampleDescription**,
                                            long long displayOffset, bool flush)
{
    if (!m_file)
        return;
    QTMutableSampleTableRef raw = nullptr;
    TimeValue64 tableStart = 0;
    OSErr err = CopyMediaMutableSampleTable(m_track->media(), startDecodeTime, &tableStart, sampleCount, 0, &raw);
    if (err != noErr) {
        char message[96];
        std::snprintf(message, sizeof message, "Error GetMediaSampleReference in MovieTrack %d", int(err));
        throw ZELException(message);
    }
    SampleTable table(raw);
    int64_t count = QTSampleTableGetNumberOfSamples(raw);
    int64_t offset = QTSampleTableGetDataOffset(raw, 1);
    uint32_t size = uint32_t(QTSampleTableGetDataSizePerSample(raw, 1));
    uint32_t duration = uint32_t(QTSampleTableGetDecodeDuration(raw, 1));

    QTRecoveryWriterFile::Lock lock(m_file);

    RecordBuffer record;
    bool withHeader = !m_headerWritten;
    bool withDescription = !m_descriptionWritten;
    if (withHeader)
        m_track->writeRecoveryHeader(record.file());
    record.bytes(m_track->sampleLabel(), 4);
    record.put<uint32_t>(trackIndex);
    if (withDescription) {
        SampleDescriptionHandle copy = nullptr;
        if (QTSampleTableCopySampleDescription(raw, QTSampleTableGetSampleDescriptionID(raw, 1), 0, &copy) != noErr)
            throw ZELException("Error GetMediaSampleReference in MovieTrack: no sample description");
        m_track->writeSampleDescription(copy, record.file());
        DisposeHandle(reinterpret_cast<Handle>(copy));
    }
    record.put<int64_t>(offset);
    record.put<uint32_t>(size);
    record.put<uint32_t>(uint32_t(tableStart));
    record.put<uint32_t>(duration);
    record.put<int64_t>(displayOffset);
    record.put<uint32_t>(uint32_t(count));
    for (auto const& block : extra)
        record.bytes(block.first, size_t(block.second));
    auto bytes = record.finish();
    m_file->appendRecord(bytes.first, bytes.second, flush);
    // Only a record that went out marks its header and description written.
    m_headerWritten = true;
    m_descriptionWritten = true;
}
