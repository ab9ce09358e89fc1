// Sample-table snapshots: copies of what the media holds from a decode time
// on, read by the crash-recovery records.
#include <algorithm>
#include <cstring>

#include "platform/quicktime/MovieStore.h"

namespace {

// The run holding sample `n` (1-based) and the sample's place in it.
const platform::quicktime::SampleRun* find(QTMutableSampleTableRef t, int64_t n, int64_t* within)
{
    if (!t || n < 1 || n > t->count)
        return nullptr;
    int64_t left = n - 1;
    for (auto const& run : t->runs) {
        if (left < run.count) {
            *within = left;
            return &run;
        }
        left -= run.count;
    }
    return nullptr;
}

} // namespace

OSErr CopyMediaMutableSampleTable(Media media, TimeValue64 startDecodeTime, TimeValue64* startOut, int64_t maxSamples,
                                  TimeValue64 maxDecodeDuration, QTMutableSampleTableRef* tableOut)
{
    if (!tableOut)
        return paramErr;
    auto table = std::make_unique<QTSampleTableRecord>();
    OSErr err = platform::quicktime::copyMediaRuns(media, startDecodeTime, maxSamples, maxDecodeDuration, *table);
    if (err != noErr)
        return err;
    if (startOut)
        *startOut = table->startDecodeTime;
    *tableOut = table.release();
    return noErr;
}

int64_t QTSampleTableGetNumberOfSamples(QTMutableSampleTableRef t) { return t ? t->count : 0; }

int64_t QTSampleTableGetDataOffset(QTMutableSampleTableRef t, int64_t n)
{
    int64_t within = 0;
    auto run = find(t, n, &within);
    return run ? run->offset + within * run->sizePerSample : 0;
}

uint64_t QTSampleTableGetDataSizePerSample(QTMutableSampleTableRef t, int64_t n)
{
    int64_t within = 0;
    auto run = find(t, n, &within);
    return run ? run->sizePerSample : 0;
}

TimeValue64 QTSampleTableGetDecodeDuration(QTMutableSampleTableRef t, int64_t n)
{
    int64_t within = 0;
    auto run = find(t, n, &within);
    return run ? run->durationPerSample : 0;
}

TimeValue64 QTSampleTableGetDisplayOffset(QTMutableSampleTableRef t, int64_t n)
{
    int64_t within = 0;
    auto run = find(t, n, &within);
    return run ? run->displayOffset : 0;
}

MediaSampleFlags QTSampleTableGetSampleFlags(QTMutableSampleTableRef t, int64_t n)
{
    int64_t within = 0;
    auto run = find(t, n, &within);
    return run ? run->flags : 0;
}

QTSampleDescriptionID QTSampleTableGetSampleDescriptionID(QTMutableSampleTableRef t, int64_t n)
{
    int64_t within = 0;
    auto run = find(t, n, &within);
    return run ? QTSampleDescriptionID(run->descriptionIndex) : 0;
}

OSErr QTSampleTableCopySampleDescription(QTMutableSampleTableRef t, QTSampleDescriptionID id, int32_t,
                                         SampleDescriptionHandle* out)
{
    if (!t || !out || id < 1 || size_t(id) > t->descriptions.size())
        return paramErr;
    auto const& bytes = t->descriptions[size_t(id) - 1];
    Handle h = NewHandle(int64_t(bytes.size()));
    if (!h)
        return memFullErr;
    std::memcpy(*h, bytes.data(), bytes.size());
    *out = reinterpret_cast<SampleDescriptionHandle>(h);
    return noErr;
}

void QTSampleTableRelease(QTMutableSampleTableRef t) { delete t; }
