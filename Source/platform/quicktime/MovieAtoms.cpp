// The 'moov' atom, one function per atom, each writing its children in order.
#include <algorithm>

#include "platform/quicktime/BigEndian.h"
#include "platform/quicktime/MovieStore.h"

namespace platform::quicktime {
namespace {

constexpr uint32_t A(const char (&s)[5]) { return FOUR_CHAR_CODE(s); }

int64_t trackDuration(TrackState const& t)
{
    int64_t d = 0;
    for (auto const& e : t.edits)
        d += e.trackDuration;
    return d;
}

void matrix(ByteWriter& w, MatrixRecord const& m)
{
    for (auto const& row : m.matrix)
        for (Fixed v : row)
            w.i32(v);
}

void mvhd(ByteWriter& w, MovieState const& movie)
{
    size_t at = w.beginFull(A("mvhd"), 0, 0);
    w.u32(movie.creationTime);
    w.u32(movie.creationTime);
    w.u32(uint32_t(movie.scale));
    int64_t longest = 0;
    for (auto const& t : movie.tracks)
        longest = std::max(longest, trackDuration(*t));
    w.u32(uint32_t(longest));
    w.u32(0x00010000); // preferred rate 1.0
    w.u16(0x0100);     // preferred volume 1.0
    w.zeros(10);
    matrix(w, MatrixRecord{{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x40000000}}});
    w.zeros(6 * 4); // preview, poster, selection and current times
    w.u32(movie.nextTrackId);
    w.end(at);
}

void tkhd(ByteWriter& w, MovieState const& movie, TrackState const& t)
{
    // enabled, in movie, in preview, in poster
    size_t at = w.beginFull(A("tkhd"), 0, t.enabled ? 0xF : 0xE);
    w.u32(movie.creationTime);
    w.u32(movie.creationTime);
    w.u32(t.trackId);
    w.u32(0);
    w.u32(uint32_t(trackDuration(t)));
    w.zeros(8);
    w.i16(t.layer);
    w.u16(0); // alternate group
    w.i16(t.volume);
    w.u16(0);
    matrix(w, t.matrix);
    w.i32(t.width);
    w.i32(t.height);
    w.end(at);
}

void tref(ByteWriter& w, TrackState const& t)
{
    if (t.references.empty())
        return;
    size_t at = w.begin(A("tref"));
    for (auto const& [type, ids] : t.references) {
        size_t kind = w.begin(type);
        for (uint32_t id : ids)
            w.u32(id);
        w.end(kind);
    }
    w.end(at);
}

void elst(ByteWriter& w, TrackState const& t)
{
    size_t at = w.beginFull(A("elst"), 0, 0);
    w.u32(uint32_t(t.edits.size()));
    for (auto const& e : t.edits) {
        w.u32(uint32_t(e.trackDuration));
        w.i32(e.mediaTime);
        w.i32(e.rate);
    }
    w.end(at);
}

void edts(ByteWriter& w, TrackState const& t)
{
    if (t.edits.empty())
        return;
    size_t at = w.begin(A("edts"));
    elst(w, t);
    w.end(at);
}

void mdhd(ByteWriter& w, MovieState const& movie, MediaState const& m)
{
    size_t at = w.beginFull(A("mdhd"), 0, 0);
    w.u32(movie.creationTime);
    w.u32(movie.creationTime);
    w.u32(uint32_t(m.scale));
    w.u32(uint32_t(m.duration));
    w.i16(m.language);
    w.u16(0); // quality
    w.end(at);
}

void hdlr(ByteWriter& w, uint32_t componentType, uint32_t subtype, std::string const& name)
{
    size_t at = w.beginFull(A("hdlr"), 0, 0);
    w.fourcc(componentType);
    w.fourcc(subtype);
    w.u32(0); // manufacturer
    w.u32(0); // flags
    w.u32(0); // flags mask
    w.u8(uint8_t(name.size()));
    w.bytes(name.data(), name.size());
    w.end(at);
}

std::string handlerName(OSType type)
{
    switch (type) {
    case VideoMediaType: return "Video Media Handler";
    case SoundMediaType: return "Sound Media Handler";
    case TextMediaType: return "Text Media Handler";
    default: return "Media Handler";
    }
}

void vmhd(ByteWriter& w, MediaState const& m)
{
    size_t at = w.beginFull(A("vmhd"), 0, 1);
    w.u16(uint16_t(m.graphicsMode));
    w.u16(m.opColor.red);
    w.u16(m.opColor.green);
    w.u16(m.opColor.blue);
    w.end(at);
}

void smhd(ByteWriter& w)
{
    size_t at = w.beginFull(A("smhd"), 0, 0);
    w.u16(0); // balance
    w.u16(0);
    w.end(at);
}

void gmin(ByteWriter& w, MediaState const& m)
{
    size_t at = w.beginFull(A("gmin"), 0, 0);
    w.u16(uint16_t(m.graphicsMode));
    w.u16(m.opColor.red);
    w.u16(m.opColor.green);
    w.u16(m.opColor.blue);
    w.u16(0); // balance
    w.u16(0);
    w.end(at);
}

void gmhdText(ByteWriter& w)
{
    size_t at = w.begin(A("text"));
    matrix(w, MatrixRecord{{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x40000000}}});
    w.end(at);
}

void gmhd(ByteWriter& w, MediaState const& m)
{
    size_t at = w.begin(A("gmhd"));
    gmin(w, m);
    if (m.type == TextMediaType)
        gmhdText(w);
    w.end(at);
}

void dref(ByteWriter& w)
{
    size_t at = w.beginFull(A("dref"), 0, 0);
    w.u32(1);
    // One alias to the movie file itself (flag 1: the data is in this file).
    w.end(w.beginFull(A("alis"), 0, 1));
    w.end(at);
}

void dinf(ByteWriter& w)
{
    size_t at = w.begin(A("dinf"));
    dref(w);
    w.end(at);
}

void stsd(ByteWriter& w, MediaState const& m)
{
    size_t at = w.beginFull(A("stsd"), 0, 0);
    w.u32(uint32_t(m.descriptions.size()));
    for (auto const& d : m.descriptions)
        w.bytes(d.data(), d.size());
    w.end(at);
}

void stts(ByteWriter& w, MediaState const& m)
{
    std::vector<std::pair<int64_t, uint32_t>> entries; // count, duration
    for (auto const& run : m.runs) {
        if (!entries.empty() && entries.back().second == run.durationPerSample)
            entries.back().first += run.count;
        else
            entries.emplace_back(run.count, run.durationPerSample);
    }
    size_t at = w.beginFull(A("stts"), 0, 0);
    w.u32(uint32_t(entries.size()));
    for (auto const& [count, duration] : entries) {
        w.u32(uint32_t(count));
        w.u32(duration);
    }
    w.end(at);
}

// Written only when some sample is not a sync sample.
void stss(ByteWriter& w, MediaState const& m)
{
    bool allSync = std::all_of(m.runs.begin(), m.runs.end(),
                               [](SampleRun const& r) { return !(r.flags & mediaSampleNotSync); });
    if (allSync)
        return;
    std::vector<uint32_t> sync;
    int64_t number = 1;
    for (auto const& run : m.runs) {
        if (!(run.flags & mediaSampleNotSync))
            for (int64_t i = 0; i < run.count; ++i)
                sync.push_back(uint32_t(number + i));
        number += run.count;
    }
    size_t at = w.beginFull(A("stss"), 0, 0);
    w.u32(uint32_t(sync.size()));
    for (uint32_t n : sync)
        w.u32(n);
    w.end(at);
}

// Written only when some sample is displayed at another time than decoded.
void ctts(ByteWriter& w, MediaState const& m)
{
    if (std::all_of(m.runs.begin(), m.runs.end(), [](SampleRun const& r) { return r.displayOffset == 0; }))
        return;
    std::vector<std::pair<int64_t, int32_t>> entries;
    for (auto const& run : m.runs) {
        if (!entries.empty() && entries.back().second == run.displayOffset)
            entries.back().first += run.count;
        else
            entries.emplace_back(run.count, run.displayOffset);
    }
    size_t at = w.beginFull(A("ctts"), 0, 0);
    w.u32(uint32_t(entries.size()));
    for (auto const& [count, offset] : entries) {
        w.u32(uint32_t(count));
        w.i32(offset);
    }
    w.end(at);
}

// Every run is one chunk.
void stsc(ByteWriter& w, MediaState const& m)
{
    struct Entry {
        uint32_t firstChunk;
        uint32_t samplesPerChunk;
        uint32_t description;
    };
    std::vector<Entry> entries;
    uint32_t chunk = 1;
    for (auto const& run : m.runs) {
        if (entries.empty() || entries.back().samplesPerChunk != run.count
            || entries.back().description != run.descriptionIndex)
            entries.push_back(Entry{chunk, uint32_t(run.count), run.descriptionIndex});
        ++chunk;
    }
    size_t at = w.beginFull(A("stsc"), 0, 0);
    w.u32(uint32_t(entries.size()));
    for (auto const& e : entries) {
        w.u32(e.firstChunk);
        w.u32(e.samplesPerChunk);
        w.u32(e.description);
    }
    w.end(at);
}

void stsz(ByteWriter& w, MediaState const& m)
{
    bool same = std::all_of(m.runs.begin(), m.runs.end(), [&](SampleRun const& r) {
        return r.sizePerSample == m.runs.front().sizePerSample;
    });
    size_t at = w.beginFull(A("stsz"), 0, 0);
    if (same && !m.runs.empty()) {
        w.u32(m.runs.front().sizePerSample);
        w.u32(uint32_t(m.sampleCount));
    } else {
        w.u32(0);
        w.u32(uint32_t(m.sampleCount));
        for (auto const& run : m.runs)
            for (int64_t i = 0; i < run.count; ++i)
                w.u32(run.sizePerSample);
    }
    w.end(at);
}

// 'co64' as soon as one chunk lies past 4 GiB.
void stco(ByteWriter& w, MediaState const& m)
{
    bool wide = std::any_of(m.runs.begin(), m.runs.end(),
                            [](SampleRun const& r) { return r.offset > int64_t(UINT32_MAX); });
    size_t at = w.beginFull(wide ? A("co64") : A("stco"), 0, 0);
    w.u32(uint32_t(m.runs.size()));
    for (auto const& run : m.runs) {
        if (wide)
            w.u64(uint64_t(run.offset));
        else
            w.u32(uint32_t(run.offset));
    }
    w.end(at);
}

void stbl(ByteWriter& w, MediaState const& m)
{
    size_t at = w.begin(A("stbl"));
    stsd(w, m);
    stts(w, m);
    stss(w, m);
    ctts(w, m);
    stsc(w, m);
    stsz(w, m);
    stco(w, m);
    w.end(at);
}

void minf(ByteWriter& w, MediaState const& m)
{
    size_t at = w.begin(A("minf"));
    if (m.type == VideoMediaType)
        vmhd(w, m);
    else if (m.type == SoundMediaType)
        smhd(w);
    else
        gmhd(w, m);
    hdlr(w, A("dhlr"), A("alis"), "Alias Data Handler");
    dinf(w);
    stbl(w, m);
    w.end(at);
}

void mdia(ByteWriter& w, MovieState const& movie, MediaState const& m)
{
    size_t at = w.begin(A("mdia"));
    mdhd(w, movie, m);
    hdlr(w, A("mhlr"), m.type, handlerName(m.type));
    minf(w, m);
    w.end(at);
}

void trak(ByteWriter& w, MovieState const& movie, TrackState const& t)
{
    size_t at = w.begin(A("trak"));
    tkhd(w, movie, t);
    tref(w, t);
    edts(w, t);
    if (t.media)
        mdia(w, movie, *t.media);
    w.end(at);
}

} // namespace

std::vector<uint8_t> buildMovieAtom(MovieState const& movie)
{
    ByteWriter w;
    size_t at = w.begin(A("moov"));
    mvhd(w, movie);
    // A track whose media never received a sample has no sample description,
    // and readers refuse a whole movie over one such track (a video track whose
    // codec failed to open, say): leave it out so the other tracks stay readable.
    for (auto const& t : movie.tracks)
        if (t->media && !t->media->descriptions.empty())
            trak(w, movie, *t);
    w.end(at);
    return std::move(w.data());
}

} // namespace platform::quicktime
