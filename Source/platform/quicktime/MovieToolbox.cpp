#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "platform/quicktime/BigEndian.h"
#include "platform/quicktime/MovieStore.h"

using namespace platform::quicktime;

namespace {

thread_local OSErr t_moviesError = noErr;

OSErr setError(OSErr err)
{
    t_moviesError = err;
    return err;
}

// Handles are ids that are never reused, so a handle of a disposed movie can
// never reach another movie's records.
struct Entry {
    std::shared_ptr<MovieState> movie;
    TrackState* track = nullptr; // set for track, media and handler handles
    bool isMedia = false;
};

std::mutex g_registryLock;
std::unordered_map<uint64_t, Entry> g_registry;
std::unordered_map<int16_t, std::shared_ptr<MovieState>> g_files; // refNum -> movie
std::atomic<uint64_t> g_nextHandle{1};
int16_t g_nextRefNum = 1;
std::atomic<int> g_enterCount{0};

uint64_t idOf(const void* handle) { return uint64_t(reinterpret_cast<uintptr_t>(handle)); }
template <class H>
H handleOf(uint64_t id)
{
    return reinterpret_cast<H>(uintptr_t(id));
}

// The movie of a handle, locked, with the track the handle names (if any).
// Empty when the handle is unknown or its movie was disposed.
class Resolved {
public:
    Resolved(const void* handle)
    {
        {
            std::lock_guard<std::mutex> g(g_registryLock);
            auto it = g_registry.find(idOf(handle));
            if (it == g_registry.end())
                return;
            m_entry = it->second;
        }
        m_guard = std::unique_lock<std::mutex>(m_entry.movie->lock);
        if (m_entry.movie->disposed) {
            m_guard.unlock();
            m_entry = Entry{};
        }
    }
    explicit operator bool() const { return m_entry.movie != nullptr; }
    MovieState& movie() { return *m_entry.movie; }
    TrackState* track() { return m_entry.track; }
    MediaState* media() { return m_entry.track && m_entry.isMedia ? m_entry.track->media.get() : nullptr; }

private:
    Entry m_entry;
    std::unique_lock<std::mutex> m_guard;
};

OSErr writeAll(int fd, const uint8_t* data, size_t size, int64_t offset)
{
    while (size > 0) {
        ssize_t n = pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return (n < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) ? dskFulErr : writErr;
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return noErr;
}

int64_t convert(int64_t value, TimeScale from, TimeScale to)
{
    if (from == to || from == 0)
        return value;
    return int64_t(static_cast<__int128>(value) * to / from);
}

uint32_t macTimeNow() { return uint32_t(uint64_t(time(nullptr)) + 2082844800u); }

} // namespace

OSErr EnterMovies()
{
    ++g_enterCount;
    return setError(noErr);
}

void ExitMovies()
{
    if (g_enterCount > 0)
        --g_enterCount;
}

OSErr GetMoviesError() { return t_moviesError; }

OSErr CreateMovieFile(const FSSpec* fileSpec, OSType, ScriptCode, int32_t flags, int16_t* resRefNum, Movie* newMovie)
{
    if (!fileSpec || !newMovie || !fileSpec->path[0])
        return setError(paramErr);
    int openFlags = O_WRONLY | O_CREAT | O_CLOEXEC;
    openFlags |= (flags & createMovieFileDeleteCurFile) ? O_TRUNC : O_EXCL;
    int fd = open(fileSpec->path, openFlags, 0644);
    if (fd < 0)
        return setError(errno == ENOENT ? fnfErr : ioErr);

    auto movie = std::make_shared<MovieState>();
    movie->fd = fd;
    movie->creationTime = macTimeNow();
    ByteWriter head;
    size_t ftyp = head.begin(FOUR_CHAR_CODE("ftyp"));
    head.fourcc(FOUR_CHAR_CODE("qt  "));
    head.u32(0x20050300);
    head.fourcc(FOUR_CHAR_CODE("qt  "));
    head.end(ftyp);
    // 'wide' reserves the room for a 64-bit 'mdat' header should the media
    // data pass 4 GiB; until the movie resource is added the 'mdat' size is 0,
    // "to the end of the file", so a file cut short still holds its data.
    head.end(head.begin(FOUR_CHAR_CODE("wide")));
    head.u32(0);
    head.fourcc(FOUR_CHAR_CODE("mdat"));
    if (OSErr err = writeAll(fd, head.data().data(), head.size(), 0); err != noErr) {
        close(fd);
        return setError(err);
    }
    movie->mdatEnd = kMediaDataStart;

    uint64_t id = g_nextHandle++;
    {
        std::lock_guard<std::mutex> g(g_registryLock);
        int16_t refNum = g_nextRefNum++;
        if (g_nextRefNum <= 0)
            g_nextRefNum = 1;
        movie->refNum = refNum;
        g_registry[id] = Entry{movie, nullptr, false};
        g_files[refNum] = movie;
    }
    if (resRefNum)
        *resRefNum = movie->refNum;
    *newMovie = handleOf<Movie>(id);
    return setError(noErr);
}

OSErr AddMovieResource(Movie movieHandle, int16_t resRefNum, int16_t* resId, ConstStr255Param)
{
    Resolved r(movieHandle);
    if (!r)
        return setError(invalidMovie);
    MovieState& movie = r.movie();
    if (movie.fd < 0 || movie.refNum != resRefNum)
        return setError(paramErr);

    std::vector<uint8_t> moov = buildMovieAtom(movie);
    int64_t mdatSize = movie.mdatEnd - kWideOffset - 8;
    ByteWriter header;
    if (mdatSize > int64_t(UINT32_MAX)) {
        // The 16-byte form takes the place of 'wide' and the short header.
        header.u32(1);
        header.fourcc(FOUR_CHAR_CODE("mdat"));
        header.u64(uint64_t(movie.mdatEnd - kWideOffset));
        if (OSErr err = writeAll(movie.fd, header.data().data(), header.size(), kWideOffset); err != noErr)
            return setError(err);
    } else {
        header.u32(uint32_t(mdatSize));
        if (OSErr err = writeAll(movie.fd, header.data().data(), header.size(), kWideOffset + 8); err != noErr)
            return setError(err);
    }
    if (OSErr err = writeAll(movie.fd, moov.data(), moov.size(), movie.mdatEnd); err != noErr) {
        (void) ftruncate(movie.fd, movie.mdatEnd);
        return setError(err);
    }
    if (ftruncate(movie.fd, movie.mdatEnd + int64_t(moov.size())) != 0)
        return setError(writErr);
    if (resId)
        *resId = 128;
    return setError(noErr);
}

OSErr CloseMovieFile(int16_t resRefNum)
{
    std::shared_ptr<MovieState> movie;
    {
        std::lock_guard<std::mutex> g(g_registryLock);
        auto it = g_files.find(resRefNum);
        if (it == g_files.end())
            return setError(paramErr);
        movie = it->second;
        g_files.erase(it);
    }
    std::lock_guard<std::mutex> g(movie->lock);
    int err = movie->fd >= 0 ? close(movie->fd) : 0;
    movie->fd = -1;
    return setError(err == 0 ? noErr : ioErr);
}

void DisposeMovie(Movie movieHandle)
{
    std::shared_ptr<MovieState> movie;
    {
        std::lock_guard<std::mutex> g(g_registryLock);
        auto it = g_registry.find(idOf(movieHandle));
        if (it == g_registry.end() || it->second.track) {
            setError(invalidMovie);
            return;
        }
        movie = it->second.movie;
        for (auto i = g_registry.begin(); i != g_registry.end();)
            i = i->second.movie == movie ? g_registry.erase(i) : std::next(i);
        g_files.erase(movie->refNum);
    }
    std::lock_guard<std::mutex> g(movie->lock);
    movie->disposed = true;
    if (movie->fd >= 0)
        close(movie->fd);
    movie->fd = -1;
    movie->tracks.clear();
    setError(noErr);
}

void SetMovieBox(Movie m, const Rect* box)
{
    Resolved r(m);
    if (!r || !box) {
        setError(r ? paramErr : invalidMovie);
        return;
    }
    r.movie().box = *box;
    setError(noErr);
}

void GetMovieBox(Movie m, Rect* box)
{
    Resolved r(m);
    if (!r || !box) {
        setError(r ? paramErr : invalidMovie);
        return;
    }
    *box = r.movie().box;
    setError(noErr);
}

TimeScale GetMovieTimeScale(Movie m)
{
    Resolved r(m);
    if (!r) {
        setError(invalidMovie);
        return 0;
    }
    setError(noErr);
    return r.movie().scale;
}

void SetMovieTimeScale(Movie m, TimeScale scale)
{
    Resolved r(m);
    if (!r || scale <= 0) {
        setError(r ? paramErr : invalidMovie);
        return;
    }
    MovieState& movie = r.movie();
    for (auto& t : movie.tracks)
        for (auto& e : t->edits)
            e.trackDuration = convert(e.trackDuration, movie.scale, scale);
    movie.scale = scale;
    setError(noErr);
}

TimeValue GetMovieDuration(Movie m)
{
    Resolved r(m);
    if (!r) {
        setError(invalidMovie);
        return 0;
    }
    int64_t longest = 0;
    for (auto& t : r.movie().tracks) {
        int64_t d = 0;
        for (auto& e : t->edits)
            d += e.trackDuration;
        longest = std::max(longest, d);
    }
    setError(noErr);
    return TimeValue(longest);
}

Track NewMovieTrack(Movie m, Fixed width, Fixed height, int16_t volume)
{
    Resolved r(m);
    if (!r || r.track()) {
        setError(invalidMovie);
        return nullptr;
    }
    MovieState& movie = r.movie();
    auto track = std::make_unique<TrackState>();
    track->handle = g_nextHandle++;
    track->trackId = movie.nextTrackId++;
    track->width = width;
    track->height = height;
    track->volume = volume;
    track->matrix.matrix[0][0] = 0x10000;
    track->matrix.matrix[1][1] = 0x10000;
    track->matrix.matrix[2][2] = 0x40000000;
    TrackState* raw = track.get();
    movie.tracks.push_back(std::move(track));
    {
        std::lock_guard<std::mutex> g(g_registryLock);
        for (auto& [id, e] : g_registry)
            if (e.movie.get() == &movie && !e.track) {
                g_registry[raw->handle] = Entry{e.movie, raw, false};
                break;
            }
    }
    setError(noErr);
    return handleOf<Track>(raw->handle);
}

Movie GetTrackMovie(Track t)
{
    Resolved r(t);
    if (!r || !r.track()) {
        setError(invalidTrack);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(g_registryLock);
    for (auto& [id, e] : g_registry)
        if (e.movie.get() == &r.movie() && !e.track) {
            setError(noErr);
            return handleOf<Movie>(id);
        }
    setError(invalidMovie);
    return nullptr;
}

#define WITH_TRACK(handle, failValue)       \
    Resolved r(handle);                     \
    if (!r || !r.track() || r.media()) {    \
        setError(invalidTrack);             \
        return failValue;                   \
    }                                       \
    TrackState& track = *r.track();         \
    setError(noErr)

#define WITH_MEDIA(handle, failValue)       \
    Resolved r(handle);                     \
    if (!r || !r.media()) {                 \
        setError(invalidMedia);             \
        return failValue;                   \
    }                                       \
    MediaState& media = *r.media();         \
    setError(noErr)

void SetTrackDimensions(Track t, Fixed width, Fixed height)
{
    WITH_TRACK(t, );
    track.width = width;
    track.height = height;
}

void GetTrackDimensions(Track t, Fixed* width, Fixed* height)
{
    WITH_TRACK(t, );
    if (width)
        *width = track.width;
    if (height)
        *height = track.height;
}

void SetTrackLayer(Track t, int16_t layer)
{
    WITH_TRACK(t, );
    track.layer = layer;
}

int16_t GetTrackLayer(Track t)
{
    WITH_TRACK(t, 0);
    return track.layer;
}

void SetTrackMatrix(Track t, const MatrixRecord* matrix)
{
    WITH_TRACK(t, );
    if (matrix)
        track.matrix = *matrix;
    else
        track.matrix = MatrixRecord{{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x40000000}}};
}

void GetTrackMatrix(Track t, MatrixRecord* matrix)
{
    WITH_TRACK(t, );
    if (matrix)
        *matrix = track.matrix;
}

void SetTrackEnabled(Track t, bool enabled)
{
    WITH_TRACK(t, );
    track.enabled = enabled;
}

OSErr AddTrackReference(Track t, Track ref, OSType type, int32_t* addedIndex)
{
    uint32_t refId = 0;
    {
        WITH_TRACK(ref, invalidTrack);
        refId = track.trackId;
    }
    WITH_TRACK(t, invalidTrack);
    auto& list = track.references[type];
    auto it = std::find(list.begin(), list.end(), refId);
    if (it == list.end()) {
        list.push_back(refId);
        it = list.end() - 1;
    }
    if (addedIndex)
        *addedIndex = int32_t(it - list.begin()) + 1;
    return noErr;
}

TimeValue GetTrackDuration(Track t)
{
    WITH_TRACK(t, 0);
    int64_t d = 0;
    for (auto& e : track.edits)
        d += e.trackDuration;
    return TimeValue(d);
}

OSErr InsertMediaIntoTrack(Track t, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration, Fixed rate)
{
    WITH_TRACK(t, invalidTrack);
    MediaState* media = track.media.get();
    if (!media)
        return setError(invalidMedia);
    if (trackStart < 0 || mediaTime < 0 || mediaDuration <= 0 || int64_t(mediaTime) + mediaDuration > media->duration)
        return setError(invalidDuration);
    MovieState& movie = r.movie();
    Edit edit{convert(mediaDuration, media->scale, movie.scale), mediaTime, rate};
    if (edit.trackDuration <= 0)
        return setError(invalidDuration);

    // Find the edit that holds trackStart; split it there when the start
    // falls inside it; pad with an empty edit when it lies past the end.
    int64_t at = 0;
    size_t index = 0;
    while (index < track.edits.size() && at + track.edits[index].trackDuration <= trackStart)
        at += track.edits[index++].trackDuration;
    if (index == track.edits.size() && at < trackStart) {
        track.edits.push_back(Edit{trackStart - at, -1, 0x10000});
        ++index;
    } else if (index < track.edits.size() && at < trackStart) {
        Edit& whole = track.edits[index];
        int64_t headDuration = trackStart - at;
        Edit tail = whole;
        tail.trackDuration = whole.trackDuration - headDuration;
        if (tail.mediaTime >= 0)
            tail.mediaTime += int32_t(convert(headDuration, movie.scale, media->scale));
        whole.trackDuration = headDuration;
        track.edits.insert(track.edits.begin() + std::ptrdiff_t(index) + 1, tail);
        ++index;
    }
    track.edits.insert(track.edits.begin() + std::ptrdiff_t(index), edit);
    return noErr;
}

Media NewTrackMedia(Track t, OSType type, TimeScale scale, Handle, OSType)
{
    WITH_TRACK(t, nullptr);
    if (track.media || scale <= 0) {
        setError(paramErr);
        return nullptr;
    }
    track.media = std::make_unique<MediaState>();
    track.media->type = type;
    track.media->scale = scale;
    track.mediaHandle = g_nextHandle++;
    {
        std::lock_guard<std::mutex> g(g_registryLock);
        auto self = g_registry.find(track.handle);
        if (self != g_registry.end())
            g_registry[track.mediaHandle] = Entry{self->second.movie, &track, true};
    }
    return handleOf<Media>(track.mediaHandle);
}

Media GetTrackMedia(Track t)
{
    WITH_TRACK(t, nullptr);
    return track.media ? handleOf<Media>(track.mediaHandle) : nullptr;
}

Track GetMediaTrack(Media m)
{
    WITH_MEDIA(m, nullptr);
    (void) media;
    return handleOf<Track>(r.track()->handle);
}

OSErr BeginMediaEdits(Media m)
{
    WITH_MEDIA(m, invalidMedia);
    media.editing = true;
    return noErr;
}

OSErr EndMediaEdits(Media m)
{
    WITH_MEDIA(m, invalidMedia);
    media.editing = false;
    return noErr;
}

TimeValue GetMediaDuration(Media m)
{
    WITH_MEDIA(m, 0);
    return TimeValue(media.duration);
}

TimeScale GetMediaTimeScale(Media m)
{
    WITH_MEDIA(m, 0);
    return media.scale;
}

void SetMediaLanguage(Media m, int16_t language)
{
    WITH_MEDIA(m, );
    media.language = language;
}

// The media handler and data handler of a media are the media itself.
MediaHandler GetMediaHandler(Media m) { return reinterpret_cast<MediaHandler>(m); }
DataHandler GetMediaDataHandler(Media m, int16_t) { return reinterpret_cast<DataHandler>(m); }

OSErr MediaSetGraphicsMode(MediaHandler h, int32_t mode, const RGBColor* opColor)
{
    WITH_MEDIA(h, invalidMedia);
    media.graphicsMode = mode;
    if (opColor)
        media.opColor = *opColor;
    return noErr;
}

OSErr DataHFlushData(DataHandler h)
{
    WITH_MEDIA(h, invalidMedia);
    (void) media;
    return fdatasync(r.movie().fd) == 0 ? OSErr(noErr) : setError(ioErr);
}

OSErr AddMediaSample2(Media m, const uint8_t* data, uint32_t dataSize, TimeValue64 durationPerSample,
                      TimeValue64 displayOffset, SampleDescriptionHandle description, int64_t numberOfSamples,
                      MediaSampleFlags flags, TimeValue64* decodeTimeOut)
{
    std::vector<uint8_t> entry;
    {
        WITH_MEDIA(m, invalidMedia);
        if (!description || !*description || !serializeSampleDescription(media.type, description, entry))
            return setError(paramErr);
    }
    WITH_MEDIA(m, invalidMedia);
    MovieState& movie = r.movie();
    if (movie.fd < 0)
        return setError(invalidMovie);
    if ((!data && dataSize) || numberOfSamples <= 0 || dataSize % uint64_t(numberOfSamples) != 0 || durationPerSample < 0
        || durationPerSample > int64_t(UINT32_MAX) || displayOffset < INT32_MIN || displayOffset > INT32_MAX)
        return setError(paramErr);

    if (OSErr err = writeAll(movie.fd, data, dataSize, movie.mdatEnd); err != noErr) {
        // Whatever part of the sample reached the file is cut off again.
        (void) ftruncate(movie.fd, movie.mdatEnd);
        return setError(err);
    }

    uint32_t descIndex = 0;
    for (size_t i = 0; i < media.descriptions.size(); ++i)
        if (media.descriptions[i] == entry) {
            descIndex = uint32_t(i + 1);
            break;
        }
    if (!descIndex) {
        media.descriptions.push_back(std::move(entry));
        descIndex = uint32_t(media.descriptions.size());
    }
    SampleRun run{movie.mdatEnd,
                  media.duration,
                  numberOfSamples,
                  uint32_t(dataSize / uint64_t(numberOfSamples)),
                  uint32_t(durationPerSample),
                  descIndex,
                  flags,
                  int32_t(displayOffset)};
    media.runs.push_back(run);
    media.duration += durationPerSample * numberOfSamples;
    media.sampleCount += numberOfSamples;
    movie.mdatEnd += dataSize;
    if (decodeTimeOut)
        *decodeTimeOut = run.decodeTime;
    return noErr;
}

void ConvertTimeScale(TimeRecord* t, TimeScale newScale)
{
    if (!t || newScale <= 0) {
        setError(paramErr);
        return;
    }
    t->value = convert(t->value, t->scale, newScale);
    t->scale = newScale;
    setError(noErr);
}

namespace platform::quicktime {

OSErr skipMediaDataForTesting(Movie m, int64_t bytes)
{
    Resolved r(m);
    if (!r || bytes < 0)
        return invalidMovie;
    if (ftruncate(r.movie().fd, r.movie().mdatEnd + bytes) != 0)
        return writErr;
    r.movie().mdatEnd += bytes;
    return noErr;
}

} // namespace platform::quicktime

OSErr platform::quicktime::copyMediaRuns(Media m, TimeValue64 start, int64_t maxSamples, TimeValue64 maxDuration,
                            QTSampleTableRecord& out)
{
    WITH_MEDIA(m, invalidMedia);
    // The run holding `start`: runs are in decode order.
    auto it = std::upper_bound(media.runs.begin(), media.runs.end(), start,
                               [](TimeValue64 t, SampleRun const& run) { return t < run.decodeTime; });
    if (it == media.runs.begin() || start < 0 || start >= media.duration)
        return setError(paramErr);
    --it;
    SampleRun first = *it;
    int64_t skip = first.durationPerSample ? (start - first.decodeTime) / first.durationPerSample : 0;
    first.offset += skip * first.sizePerSample;
    first.decodeTime += skip * first.durationPerSample;
    first.count -= skip;
    out.startDecodeTime = first.decodeTime;
    int64_t budget = maxSamples > 0 ? maxSamples : INT64_MAX;
    TimeValue64 durationBudget = maxDuration > 0 ? maxDuration : INT64_MAX;
    for (SampleRun run = first;;) {
        int64_t take = std::min(run.count, budget);
        if (run.durationPerSample)
            take = std::min<int64_t>(take, std::max<int64_t>(1, durationBudget / run.durationPerSample));
        run.count = take;
        out.runs.push_back(run);
        out.count += take;
        budget -= take;
        durationBudget -= take * run.durationPerSample;
        if (budget <= 0 || durationBudget <= 0 || ++it == media.runs.end())
            break;
        run = *it;
    }
    out.descriptions = media.descriptions;
    return noErr;
}
