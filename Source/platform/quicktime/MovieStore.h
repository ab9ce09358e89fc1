// The in-memory model of a movie being written, shared by the toolbox calls
// (MovieToolbox.cpp) and the atom writer (MovieAtoms.cpp). Private to the
// quicktime layer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/quicktime/Movies.h"

namespace platform::quicktime {

// The samples of one AddMediaSample2 call: contiguous in the file, one chunk.
struct SampleRun {
    int64_t offset;      // absolute file offset of the first sample
    int64_t decodeTime;  // of the first sample, media units
    int64_t count;
    uint32_t sizePerSample;
    uint32_t durationPerSample;
    uint32_t descriptionIndex; // 1-based index into MediaState::descriptions
    MediaSampleFlags flags;
    int32_t displayOffset;
};

struct Edit {
    int64_t trackDuration; // movie units
    int32_t mediaTime;     // media units; -1 for an empty edit
    Fixed rate;
};

struct MediaState {
    OSType type = 0;
    TimeScale scale = 0;
    int16_t language = 0;
    int32_t graphicsMode = 0x40; // ditherCopy
    RGBColor opColor{0x8000, 0x8000, 0x8000};
    std::vector<SampleRun> runs;
    std::vector<std::vector<uint8_t>> descriptions; // 'stsd' entries, big-endian
    int64_t duration = 0;
    int64_t sampleCount = 0;
    bool editing = false;
};

struct TrackState {
    uint64_t handle = 0;
    uint64_t mediaHandle = 0;
    uint32_t trackId = 0;
    Fixed width = 0;
    Fixed height = 0;
    int16_t volume = 0;
    int16_t layer = 0;
    bool enabled = true;
    MatrixRecord matrix{};
    std::vector<Edit> edits;
    std::map<OSType, std::vector<uint32_t>> references; // type -> referenced track ids
    std::unique_ptr<MediaState> media;
};

// One open movie file. `lock` guards everything below it; it is held only
// for the duration of one toolbox call and never while calling out.
struct MovieState {
    std::mutex lock;
    int fd = -1;
    int16_t refNum = 0;
    bool disposed = false;
    int64_t mdatEnd = 0;       // where the next media data goes (the end of 'mdat')
    Rect box{0, 0, 0, 0};
    TimeScale scale = 600;
    uint32_t nextTrackId = 1;
    uint32_t creationTime = 0; // seconds since 1904
    std::vector<std::unique_ptr<TrackState>> tracks;
};

// 'ftyp' (20 bytes), 'wide' (8), 'mdat' header (8): media data starts here.
constexpr int64_t kMediaDataStart = 36;
constexpr int64_t kWideOffset = 20;

// The serialized 'moov' atom of the movie.
std::vector<uint8_t> buildMovieAtom(MovieState const& movie);

// Converts a description handle of the given media type into its 'stsd'
// entry bytes; false when the handle is too short for what it claims.
bool serializeSampleDescription(OSType mediaType, SampleDescriptionHandle description, std::vector<uint8_t>& out);

// Test seam: leaves a hole of `bytes` in the media data, as if that much had
// been written, so the 64-bit forms can be checked without writing 4 GiB.
OSErr skipMediaDataForTesting(Movie movie, int64_t bytes);

// Copies the media's runs from the one holding `start` on (within the
// limits; 0 means none) under the movie's lock.
OSErr copyMediaRuns(Media media, TimeValue64 start, int64_t maxSamples, TimeValue64 maxDuration,
                    struct ::QTSampleTableRecord& out);

} // namespace platform::quicktime

struct QTSampleTableRecord {
    TimeValue64 startDecodeTime = 0;
    std::vector<platform::quicktime::SampleRun> runs; // the first run starts at startDecodeTime
    int64_t count = 0;
    std::vector<std::vector<uint8_t>> descriptions;
};
