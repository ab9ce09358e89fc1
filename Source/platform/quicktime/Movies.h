// The Movie Toolbox as the framework calls it: a movie file written by our own
// QuickTime file writer. Media data is appended to the file as samples come
// ('ftyp' 'qt  ', 'wide', 'mdat'); the 'moov' with one 'trak' per track (its
// edit list, sample descriptions and sample tables) is written by
// AddMovieResource. Every sample's absolute file offset is known as it is
// written, and the sample-table snapshot calls hand it out.
//
// Threads: calls on different tracks or media of one movie may come from
// different threads; each movie has its own file lock. Handles stay safe to
// pass after DisposeMovie: calls on them then fail with invalidMovie,
// invalidTrack or invalidMedia instead of touching freed memory.
#pragma once

#include "platform/quickdraw/QDTypes.h"
#include "platform/quicktime/MacTypes.h"

typedef int32_t TimeValue;
typedef int64_t TimeValue64;
typedef int32_t TimeScale;
typedef struct TimeBaseRecord* TimeBase;
typedef struct MovieRecord* Movie;
typedef struct TrackRecord* Track;
typedef struct MediaRecord* Media;
typedef struct MediaHandlerRecord* MediaHandler;
typedef struct DataHandlerRecord* DataHandler;
typedef struct QTSampleTableRecord* QTMutableSampleTableRef;
typedef int32_t QTSampleDescriptionID;
typedef uint32_t MediaSampleFlags;

struct TimeRecord {
    int64_t value; // only values that fit in 32 bits travel between the framework's tracks
    TimeScale scale;
    TimeBase base;
};

struct MatrixRecord {
    Fixed matrix[3][3]; // the first two columns 16.16, the third 2.30
};

struct RGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// A file named by its path (the File Manager's specification of a file).
struct FSSpec {
    char path[4096];
};

// The first fields of every sample description. Descriptions live in
// handles; the fields are in host byte order, extensions (atoms appended after
// the fixed part, counted in descSize) are big-endian as in the file.
#pragma pack(push, 2)
struct SampleDescription {
    int32_t descSize;
    OSType dataFormat;
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
};

// The 86-byte fixed part of a video sample description.
struct ImageDescription {
    int32_t idSize;
    OSType cType;
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
    int16_t version;
    int16_t revisionLevel;
    OSType vendor;
    uint32_t temporalQuality;
    uint32_t spatialQuality;
    int16_t width;
    int16_t height;
    Fixed hRes;
    Fixed vRes;
    int32_t dataSize;
    int16_t frameCount;
    Str31 name;
    int16_t depth;
    int16_t clutID;
};
#pragma pack(pop)
static_assert(sizeof(ImageDescription) == 86, "the image description's fixed part is 86 bytes");

typedef SampleDescription** SampleDescriptionHandle;
typedef ImageDescription** ImageDescriptionHandle;

enum : OSType {
    VideoMediaType = FOUR_CHAR_CODE("vide"),
    SoundMediaType = FOUR_CHAR_CODE("soun"),
    TextMediaType = FOUR_CHAR_CODE("text"),
};

enum : MediaSampleFlags {
    mediaSampleNotSync = 1,
    mediaSampleShadowSync = 2,
};

enum : int32_t {
    createMovieFileDeleteCurFile = 1 << 31,
    smSystemScript = -2,
    movieInDataForkResID = -1,
};

// Starts and ends a client's use of the toolbox (counted; harmless to nest).
OSErr EnterMovies();
void ExitMovies();
// The result of the calling thread's last toolbox call.
OSErr GetMoviesError();

// Creates (with createMovieFileDeleteCurFile: replaces) the file and an empty
// movie writing into it. The movie time scale is 600.
OSErr CreateMovieFile(const FSSpec* fileSpec, OSType creator, ScriptCode scriptTag, int32_t createMovieFileFlags,
                      int16_t* resRefNum, Movie* newMovie);
// Writes the 'moov' (and fixes the 'mdat' size) at the end of the file.
OSErr AddMovieResource(Movie movie, int16_t resRefNum, int16_t* resId, ConstStr255Param resName);
OSErr CloseMovieFile(int16_t resRefNum);
void DisposeMovie(Movie movie);
void SetMovieBox(Movie movie, const Rect* boxRect);
void GetMovieBox(Movie movie, Rect* boxRect);
TimeScale GetMovieTimeScale(Movie movie);
void SetMovieTimeScale(Movie movie, TimeScale timeScale);
TimeValue GetMovieDuration(Movie movie);

Track NewMovieTrack(Movie movie, Fixed width, Fixed height, int16_t trackVolume);
Movie GetTrackMovie(Track track);
void SetTrackDimensions(Track track, Fixed width, Fixed height);
void GetTrackDimensions(Track track, Fixed* width, Fixed* height);
void SetTrackLayer(Track track, int16_t layer);
int16_t GetTrackLayer(Track track);
void SetTrackMatrix(Track track, const MatrixRecord* matrix);
void GetTrackMatrix(Track track, MatrixRecord* matrix);
void SetTrackEnabled(Track track, bool isEnabled);
OSErr AddTrackReference(Track theTrack, Track refTrack, OSType refType, int32_t* addedIndex);
// Sum of the track's edits, in the movie's time scale.
TimeValue GetTrackDuration(Track track);
// Places media [mediaTime, mediaTime + mediaDuration) (media units) at
// trackStart (movie units); fails with invalidDuration when the range passes
// the end of the media.
OSErr InsertMediaIntoTrack(Track track, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate);

Media NewTrackMedia(Track track, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType dataRefType);
Media GetTrackMedia(Track track);
Track GetMediaTrack(Media media);
OSErr BeginMediaEdits(Media media);
OSErr EndMediaEdits(Media media);
TimeValue GetMediaDuration(Media media);
TimeScale GetMediaTimeScale(Media media);
void SetMediaLanguage(Media media, int16_t language);
MediaHandler GetMediaHandler(Media media);
DataHandler GetMediaDataHandler(Media media, int16_t index);
OSErr MediaSetGraphicsMode(MediaHandler handler, int32_t mode, const RGBColor* opColor);
// Pushes the movie's written media data to the disk.
OSErr DataHFlushData(DataHandler handler);

// Appends `numberOfSamples` samples of `dataSize / numberOfSamples` bytes each,
// every one lasting `decodeDurationPerSample`, to the file and the media. An
// equal description (compared by content) is shared with earlier samples.
// A write that fails (a full disk) leaves the file and media as they were and
// returns the error.
OSErr AddMediaSample2(Media media, const uint8_t* dataIn, uint32_t dataSize, TimeValue64 decodeDurationPerSample,
                      TimeValue64 displayOffset, SampleDescriptionHandle sampleDescription, int64_t numberOfSamples,
                      MediaSampleFlags sampleFlags, TimeValue64* sampleDecodeTimeOut);

// Sample-table snapshots: the samples starting at a decode time, as written.
OSErr CopyMediaMutableSampleTable(Media media, TimeValue64 startDecodeTime, TimeValue64* sampleTableStartDecodeTimeOut,
                                  int64_t maxNumberOfSamples, TimeValue64 maxDecodeDuration,
                                  QTMutableSampleTableRef* sampleTableOut);
int64_t QTSampleTableGetNumberOfSamples(QTMutableSampleTableRef table);
// Sample numbers count from 1. The data offset is the absolute file offset.
int64_t QTSampleTableGetDataOffset(QTMutableSampleTableRef table, int64_t sampleNum);
uint64_t QTSampleTableGetDataSizePerSample(QTMutableSampleTableRef table, int64_t sampleNum);
TimeValue64 QTSampleTableGetDecodeDuration(QTMutableSampleTableRef table, int64_t sampleNum);
TimeValue64 QTSampleTableGetDisplayOffset(QTMutableSampleTableRef table, int64_t sampleNum);
MediaSampleFlags QTSampleTableGetSampleFlags(QTMutableSampleTableRef table, int64_t sampleNum);
QTSampleDescriptionID QTSampleTableGetSampleDescriptionID(QTMutableSampleTableRef table, int64_t sampleNum);
// The description's bytes exactly as the movie's 'stsd' entry holds them
// (big-endian, beginning with its size); the caller disposes of the handle.
OSErr QTSampleTableCopySampleDescription(QTMutableSampleTableRef table, QTSampleDescriptionID id, int32_t reserved,
                                         SampleDescriptionHandle* descriptionOut);
void QTSampleTableRelease(QTMutableSampleTableRef table);

// Rescales the value to the new scale, truncating toward zero.
void ConvertTimeScale(TimeRecord* theTime, TimeScale newScale);

// Extensions of an image description: 'idsc' properties stored as atoms
// after its fixed part. 'gama' (Fixed) is the gamma level.
OSStatus ICMImageDescriptionSetProperty(ImageDescriptionHandle desc, OSType propClass, OSType propID,
                                        uint32_t propValueSize, const void* propValueAddress);
OSStatus ICMImageDescriptionGetProperty(ImageDescriptionHandle desc, OSType propClass, OSType propID,
                                        uint32_t propValueSize, void* propValueAddress, uint32_t* sizeUsed);
// Appends (or replaces) an extension atom of the given type.
OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, OSType idType);

