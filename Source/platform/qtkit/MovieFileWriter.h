// The QuickTime movie a recording movie-file output writes: one track per
// connection that delivers, video compressed through image compression
// (H.264 here), sound encoded by an audio converter (AAC), both on the
// movie writer of the QuickTime layer. Each track's samples follow one
// another without gaps; the edit list places every track at time 0.
//
// Not thread-safe: its output serialises the calls (one mutex), which come
// on the devices' threads and, for create and finish, on the caller's.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QTCaptureConnection;
class QTCompressionOptions;
class QTSampleBuffer;

namespace platform::qtkit {

class MovieFileWriter {
public:
    // Null, with a reason, when the file cannot be made.
    static std::unique_ptr<MovieFileWriter> create(std::string const& path, std::string* error);
    // Ends the movie if finish() has not.
    ~MovieFileWriter();
    MovieFileWriter(MovieFileWriter const&) = delete;
    MovieFileWriter& operator=(MovieFileWriter const&) = delete;

    std::string const& path() const { return m_path; }
    // One sample buffer of `connection`, compressed with `options` (may be
    // null: the defaults). False, with a reason, when it cannot be written
    // (an encoder that cannot be made, a full disk): the movie should then end.
    bool add(QTCaptureConnection* connection, QTCompressionOptions* options, QTSampleBuffer* sample,
             std::string* error);
    // Places every track, writes the movie's header and closes the file.
    bool finish(std::string* error);

private:
    struct Track;
    struct File;
    explicit MovieFileWriter(std::string path);
    Track* trackFor(QTCaptureConnection* connection, QTCompressionOptions* options, QTSampleBuffer* sample,
                    std::string* error);

    std::string m_path;
    std::unique_ptr<File> m_file;
    std::vector<std::unique_ptr<Track>> m_tracks;
    bool m_finished = false;
};

} // namespace platform::qtkit
