#include "output/quicktime/QTWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ZELCapture/ZELException.h"
#include "output/quicktime/MovieTrack.h"
#include "output/quicktime/QTAudioTrack.h"
#include "output/quicktime/QTTextTrack.h"
#include "output/quicktime/QTICMVideoTrack.h"
#include "output/quicktime/QTRecoveryWriterFile.h"
#include "output/quicktime/ZELQTTrack.h"

namespace {

// The media a track writes into (every track of a movie writes into its one file).
Media mediaOf(MovieTrack* track)
{
    if (auto* recoverable = dynamic_cast<QTRecoverable*>(track))
        return recoverable->media();
    if (auto* text = dynamic_cast<QTTextTrack*>(track))
        return GetTrackMedia(text->track());
    return nullptr;
}

} // namespace

OSErr ZELFSSpecFromNativePathName(const char* path, FSSpec* spec)
{
    if (!path || !spec || !*path)
        return paramErr;
    if (std::strlen(path) >= sizeof spec->path)
        return bdNamErr;
    // The FSSpec names the path even when the file cannot be made, so
    // a caller that goes on with fnfErr never opens an unset name.
    std::strcpy(spec->path, path);
    struct stat st;
    if (stat(path, &st) == 0) {
        std::strcpy(spec->path, path);
        return noErr;
    }
    if (errno != ENOENT)
        return ioErr;
    // The file does not exist: its folder must, and the file is made there.
    std::string full(path);
    auto slash = full.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fnfErr;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST)
        return ioErr;
    if (fd >= 0)
        close(fd);
    std::strcpy(spec->path, path);
    return noErr;
}

QTWriter::QTWriter(std::string path, unsigned int width, unsigned int height, bool recoverable,
                   const char* recoveryPath)
    : m_numVideoTracks(0), m_numAudioTracks(0), m_movie(nullptr), m_fileReference(0), m_recoveryFile(nullptr),
      m_finalized(false)
{
    EnterMovies();
    FSSpec spec;
    OSErr err = ZELFSSpecFromNativePathName(path.c_str(), &spec);
    if (err != noErr && err != fnfErr) {
        ExitMovies();
        throw SetupException("Unable to create file specifier.", 0);
    }
    err = CreateMovieFile(&spec, FOUR_CHAR_CODE("TVOD"), smSystemScript, createMovieFileDeleteCurFile,
                          &m_fileReference, &m_movie);
    if (err != noErr) {
        ExitMovies();
        throw SetupException("Unable to create movie file.", 0);
    }
    m_createdMovie = CreatedFile(path);
    Rect box{0, 0, int16_t(height), int16_t(width)};
    SetMovieBox(m_movie, &box);
    if (recoverable) {
        try {
            if (!recoveryPath || !*recoveryPath)
                throw ZELException("Error creating recovery file: no path given");
            Object::setObject(m_recoveryFile, new QTRecoveryWriterFile(recoveryPath, width, height));
            m_createdRecoveryFile = CreatedFile(recoveryPath, fileno(m_recoveryFile->file()));
        } catch (...) {
            CloseMovieFile(m_fileReference);
            DisposeMovie(m_movie);
            m_createdMovie.remove(); // no recording will ever write into it
            ExitMovies();
            throw;
        }
    }
}

QTWriter::~QTWriter()
{
    // A writer never finalized leaves its file without a movie resource (the
    // media data stays readable through the recovery file), but nothing open;
    // one that never got a sample leaves nothing at all.
    const bool unused = !m_finalized && m_movie && !holdsSamples();
    for (MovieTrack* track : m_tracks)
        track->release();
    m_tracks.clear();
    if (unused) {
        removeUnusedMovie();
    } else if (!m_finalized && m_movie) {
        CloseMovieFile(m_fileReference);
        DisposeMovie(m_movie);
    }
    ExitMovies();
    Object::setObject(m_recoveryFile, static_cast<QTRecoveryWriterFile*>(nullptr));
}

void QTWriter::checkOpen(const char* operation) const
{
    if (m_finalized)
        throw ZELException(std::string("QTWriter::") + operation + " after the movie was finalized");
}

void QTWriter::start()
{
    checkOpen("start");
    for (MovieTrack* track : m_tracks)
        track->startTrack();
}

void QTWriter::pauseTracksWithDuration(TimeRecord duration)
{
    checkOpen("pauseTracksWithDuration");
    for (MovieTrack* track : m_tracks)
        track->pauseTrackWithDuration(duration);
}

void QTWriter::unpauseTracks()
{
    checkOpen("unpauseTracks");
    for (MovieTrack* track : m_tracks)
        track->unpauseTrack();
}

void QTWriter::finalizeTracksWithDuration(TimeRecord duration)
{
    checkOpen("finalizeTracksWithDuration");
    for (MovieTrack* track : m_tracks)
        track->insertMediaIntoTrackWithDuration(duration);
}

void QTWriter::finalizeTracksWithTrackMediaDuration()
{
    checkOpen("finalizeTracksWithTrackMediaDuration");
    for (MovieTrack* track : m_tracks)
        track->insertMediaIntoTrackWithMediaDuration();
}

void QTWriter::finalizeMovie()
{
    if (m_finalized)
        return;
    int16_t resourceId = movieInDataForkResID;
    if (AddMovieResource(m_movie, m_fileReference, &resourceId, nullptr) != noErr)
        throw ZELException("Problem adding movie resource.");
    CloseMovieFile(m_fileReference);
    if (m_movie)
        DisposeMovie(m_movie);
    m_finalized = true;
}

bool QTWriter::holdsSamples() const
{
    if (m_finalized)
        return false;
    for (MovieTrack* track : m_tracks) {
        Media media = mediaOf(track);
        QTMutableSampleTableRef table = nullptr;
        TimeValue64 start = 0;
        if (!media || CopyMediaMutableSampleTable(media, 0, &start, 1, 0, &table) != noErr)
            continue;
        const bool any = QTSampleTableGetNumberOfSamples(table) > 0;
        QTSampleTableRelease(table);
        if (any)
            return true;
    }
    return false;
}

void QTWriter::removeUnusedMovie()
{
    if (m_finalized)
        return;
    CloseMovieFile(m_fileReference);
    if (m_movie)
        DisposeMovie(m_movie);
    m_finalized = true;
    m_createdMovie.remove();
    m_createdRecoveryFile.remove();
}

bool QTWriter::finalizeOrRemoveMovie()
{
    if (m_finalized)
        return false;
    if (!holdsSamples()) {
        removeUnusedMovie();
        return false;
    }
    finalizeMovie();
    return true;
}

void QTWriter::flushTrackDataToDisk()
{
    checkOpen("flushTrackDataToDisk");
    for (MovieTrack* track : m_tracks)
        track->flushTrackDataToDisk();
    // A segment ends here (a pause or the stop): what it wrote goes to the
    // disk now, not at a next sample write that may be far off or never come.
    for (MovieTrack* track : m_tracks) {
        if (Media media = mediaOf(track)) {
            ZELQTTrack::flushDataHandler(media); // the movie's one file
            break;
        }
    }
    if (m_recoveryFile) {
        QTRecoveryWriterFile::Lock lock(m_recoveryFile);
        m_recoveryFile->flush();
    }
}

TimeRecord QTWriter::getShortestTrackTimeRecord()
{
    checkOpen("getShortestTrackTimeRecord");
    TimeScale scale = GetMovieTimeScale(m_movie);
    uint32_t shortest = 0x7FFFFFFF;
    for (MovieTrack* track : m_tracks) {
        TimeRecord r = track->getCurrentMediaSegmentTimeRecord();
        ConvertTimeScale(&r, scale);
        shortest = std::min(shortest, uint32_t(r.value));
    }
    return TimeRecord{int64_t(shortest), scale, nullptr};
}

void QTWriter::pauseTracksWithShortestTrackMediaDuration() { pauseTracksWithDuration(getShortestTrackTimeRecord()); }

void QTWriter::finalizeTracksWithShortestTrackMediaDuration()
{
    finalizeTracksWithDuration(getShortestTrackTimeRecord());
}

void QTWriter::addTrack(MovieTrack* track)
{
    checkOpen("addTrack");
    track->retain();
    m_tracks.push_back(track);
}

template <class Make>
auto QTWriter::createTrack(const char* operation, unsigned int& count, Make make) -> decltype(make(0u))
{
    checkOpen(operation);
    auto* track = make(count);
    ++count;
    addTrack(track);
    return track;
}

QTICMVideoTrack* QTWriter::createRecoveryVideoTrack(tagZELRect rect, MatrixRecord matrix)
{
    return createTrack("createRecoveryVideoTrack", m_numVideoTracks, [&](unsigned int index) {
        auto* track = new QTICMVideoTrack(index, rect, 0.0f, 0, 0, m_movie, FOUR_CHAR_CODE("rle "), 1024, 80, nullptr);
        track->setTrackMatrix(&matrix);
        return track;
    });
}

QTAudioTrack* QTWriter::createAudioTrack(unsigned int channels, unsigned int sampleRate, unsigned int bitsPerSample,
                                         unsigned long format)
{
    return createTrack("createAudioTrack", m_numAudioTracks, [&](unsigned int index) {
        return new QTAudioTrack(index, m_movie, channels, sampleRate, bitsPerSample, format, m_recoveryFile);
    });
}

QTAudioTrack* QTWriter::createRecoveryAudioTrack(unsigned int channels, unsigned int sampleRate,
                                                 unsigned int bitsPerSample, unsigned long format)
{
    return createTrack("createRecoveryAudioTrack", m_numAudioTracks, [&](unsigned int index) {
        return new QTAudioTrack(index, m_movie, channels, sampleRate, bitsPerSample, format, nullptr);
    });
}

QTAudioTrack* QTWriter::createAudioTrack(char** settings)
{
    return createTrack("createAudioTrack", m_numAudioTracks,
                       [&](unsigned int index) { return new QTAudioTrack(index, m_movie, settings); });
}

QTTextTrack* QTWriter::createTextTrack()
{
    return createTrack("createTextTrack", m_numAudioTracks,
                       [&](unsigned int index) { return new QTTextTrack(index, m_movie, m_recoveryFile); });
}

QTTextTrack* QTWriter::createRecoveryTextTrack()
{
    return createTrack("createRecoveryTextTrack", m_numAudioTracks,
                       [&](unsigned int index) { return new QTTextTrack(index, m_movie, nullptr); });
}
