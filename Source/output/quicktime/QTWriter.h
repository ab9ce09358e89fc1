// One QuickTime movie file while it is written: its tracks, its optional
// crash-recovery file, and the recording's life cycle fanned out to every
// track. All tracks are cut to the same length: at each pause and at the stop
// every track receives the shortest current segment among them.
//
// Called by the output controller that owns it, one call at a time; samples
// go into the tracks from the controllers' writing threads. After
// finalizeMovie (or removeUnusedMovie) the writer refuses every further
// life-cycle or track call with ZELException; finalizeMovie itself may be
// called again harmlessly. A movie that never got a sample leaves no file
// behind unless it is finalized: set-up failures and a writer released
// without finalizeMovie remove what they created.
#pragma once

#include <list>
#include <string>

#include "ZELCapture/Object.h"
#include "ZELCapture/ZELRect.h"
#include "output/quicktime/CreatedFile.h"
#include "platform/quicktime/Movies.h"

class MovieTrack;
class QTRecoveryWriterFile;
class QTICMVideoTrack;
class QTAudioTrack;
class QTTextTrack;

class QTWriter : public Object {
public:
    // Creates (replacing) the movie file and, when recoverable, the recovery
    // file at `recoveryPath`. Throws SetupException "Unable to create file
    // specifier." or "Unable to create movie file." (code 0), or the recovery
    // file's ZELException (the movie file just created is removed again).
    // `recoveryPath` is read only when recoverable (it may be null otherwise).
    QTWriter(std::string path, unsigned int width, unsigned int height, bool recoverable, const char* recoveryPath);
    ~QTWriter() override;
    QTWriter(QTWriter const&) = delete;
    QTWriter& operator=(QTWriter const&) = delete;

    virtual void start();
    virtual void pauseTracksWithDuration(TimeRecord duration);
    virtual void unpauseTracks();
    virtual void finalizeTracksWithDuration(TimeRecord duration);
    virtual void finalizeTracksWithTrackMediaDuration();
    // Writes the movie resource, closes the file and disposes of the movie.
    // Throws ZELException "Problem adding movie resource." (the file stays open).
    virtual void finalizeMovie();
    // True when a sample of any track is in the movie's media.
    bool holdsSamples() const;
    // For a recording that ends before its first sample: closes the movie
    // without writing it and removes the movie file and the recovery file
    // (each only while its path still names the file this writer made).
    // The writer counts as finalized afterwards.
    void removeUnusedMovie();
    // The end of a recording: finalizeMovie when a sample is in the movie,
    // else removeUnusedMovie (a stop before the first frame leaves no movie
    // without streams). Answers whether the movie was kept. Throws as
    // finalizeMovie does.
    bool finalizeOrRemoveMovie();

    // Every track's flushTrackDataToDisk, then the movie's media data and the
    // recovery file are pushed to the disk (the end of a segment).
    void flushTrackDataToDisk();
    // The shortest current segment of all tracks in the movie's time scale
    // (0x7FFFFFFF with no tracks).
    TimeRecord getShortestTrackTimeRecord();
    void pauseTracksWithShortestTrackMediaDuration();
    void finalizeTracksWithShortestTrackMediaDuration();
    // Retains the track and appends it.
    void addTrack(MovieTrack* track);

    // Track creators: each takes the next index of its kind (sound and text
    // tracks share one counter) and belongs to the writer, which holds the only
    // reference: the pointer is valid while the writer lives.
    QTAudioTrack* createAudioTrack(unsigned int channels, unsigned int sampleRate, unsigned int bitsPerSample,
                                   unsigned long format);
    QTAudioTrack* createRecoveryAudioTrack(unsigned int channels, unsigned int sampleRate, unsigned int bitsPerSample,
                                           unsigned long format);
    QTAudioTrack* createAudioTrack(char** settings);
    QTTextTrack* createTextTrack();
    QTTextTrack* createRecoveryTextTrack();
    // A video track for a recovered movie: 'rle ', quality 1024, key frames
    // at most 80 apart, no recovery records of its own.
    QTICMVideoTrack* createRecoveryVideoTrack(tagZELRect rect, MatrixRecord matrix);

    Movie movie() const { return m_movie; }
    QTRecoveryWriterFile* recoveryFile() const { return m_recoveryFile; }
    bool isFinalized() const { return m_finalized; }

    unsigned int m_numVideoTracks;
    unsigned int m_numAudioTracks;

protected:
    // Throws ZELException once the movie is finalized.
    void checkOpen(const char* operation) const;
    // What every track creator does around `make(index)` (which returns the
    // new track): refuses a finalized movie, takes the next index from
    // `count` and keeps the track.
    template <class Make>
    auto createTrack(const char* operation, unsigned int& count, Make make) -> decltype(make(0u));

    Movie m_movie;
    int16_t m_fileReference;
    QTRecoveryWriterFile* m_recoveryFile;
    std::list<MovieTrack*> m_tracks;
    bool m_finalized;
    CreatedFile m_createdMovie;
    CreatedFile m_createdRecoveryFile;
};

// The File Manager specification of `path`: an existing file's, or that of a
// new empty file when only its folder exists. Returns a QuickTime result code.
OSErr ZELFSSpecFromNativePathName(const char* path, FSSpec* spec);
