// One video track ('vide' media, 30000 units per second) of a QTWriter's
// movie, fed either with pre-compressed samples (writeSample: the KARV and
// zel2 routes) or with frames compressed through an image compression session
// (compressAndWrite*, writeICMFrame: the QuickTime route and the camera). Each
// added sample gets a recovery record when the movie has a recovery file.
//
// Threads: the compression calls, addTimeToForceKeyFrame and
// flushTrackDataToDisk may come from different threads; they meet only in the
// session state, reached under its lock. The session calls back inside the
// encode and complete calls, on the caller's thread with that lock held; the
// recovery record then takes the recovery file's lock: always the track's
// first. writeSample takes no lock (one writer at a time).
#pragma once

#include <cstdio>
#include <set>
#include <string>

#include "ZELCapture/ZELRect.h"
#include "core/foundation/Guarded.h"
#include "output/quicktime/MovieTrack.h"
#include "output/quicktime/ZELQTTrack.h"
#include "platform/quicktime/ImageCompression.h"

class ZELImage;
class QTRecoveryWriterFile;

class QTICMVideoTrack : public ZELQTTrack {
public:
    // A compression-session track with explicit settings. Throws
    // SetupException (track, media, session set-up), e.g. for a codec type
    // with no encoder here.
    QTICMVideoTrack(unsigned int index, tagZELRect rect, float frameRate, unsigned long pixelFormat,
                    unsigned int bytesPerPixel, Movie movie, unsigned long codecType, unsigned long codecQuality,
                    long maxKeyFrameInterval, QTRecoveryWriterFile* recoveryFile);
    // A compression-session track from a standard compression settings
    // container; it keeps no recovery records.
    QTICMVideoTrack(unsigned int index, tagZELRect rect, float frameRate, unsigned long pixelFormat,
                    unsigned int bytesPerPixel, Movie movie, char** settings);
    // A pre-compressed track; `recoveryFile` may be null.
    QTICMVideoTrack(Movie movie, tagZELRect rect, unsigned int index, QTRecoveryWriterFile* recoveryFile);
    ~QTICMVideoTrack() override;

    void startTrack() override;
    void unpauseTrack() override;
    void flushTrackDataToDisk() override;
    void insertMediaIntoTrackWithDuration(TimeRecord duration) override;

    // `duration` in media units (1/30000 s).
    virtual void compressAndWriteCVPixelBuffer(CVPixelBufferRef pixelBuffer, long duration);
    virtual void compressAndWriteZELImage(ZELImage* image, long duration);
    void writeRecoveryHeader(FILE* file) override;
    const char* sampleLabel() const override { return "QTVS"; }
    void writeSampleDescription(SampleDescription** description, FILE* file) override;

    // Sample flags: 0 for a key frame, mediaSampleNotSync otherwise.
    void writeSample(const unsigned char* data, long size, long long duration, ImageDescription** description,
                     unsigned long sampleFlags, long long displayOffset);
    // `frameOptions` is not used: the track picks forced key frames itself.
    void writeICMFrame(CVPixelBufferRef pixelBuffer, long long displayTime, long long displayDuration, long timeScale,
                       unsigned long validTimeFlags, ICMCompressionFrameOptionsRef frameOptions);
    void addTimeToForceKeyFrame(long long displayTime);
    void setInputCVPixelBufferGamma(float gamma);

    TimeRecord getTimeRecordForCurrentMediaSegment() { return getCurrentMediaSegmentTimeRecord(); }
    void setTrackLayer(short layer);
    void setTrackMatrix(MatrixRecord* matrix);
    void setTrackMatrix(float matrix[3][3]);
    void setMediaGraphicsMode(long mode, const RGBColor* opColor);
    void addTrackReference(Track reference, unsigned long type);
    void getTrackDimensions(unsigned int* width, unsigned int* height);
    TimeRecord getTrackTimeRecordWithTime(long t) const;
    TimeRecord getMediaTimeRecordWithTime(long t) const;
    double getMediaDurationInSeconds() const;

    Track track() const { return m_track; }
    unsigned int index() const { return m_index; }
    long long runningDisplayTime() const;

    // The standard video-compression dialog (none on this platform: null).
    static char** newSCVideoSettingsFromUserDialog();
    static OSErr createICMCompressionSessionOptionsFromAtomContainer(char** settings,
                                                                     ICMCompressionSessionOptionsRef* options,
                                                                     unsigned long* codecType);
    static OSStatus writeEncodedFrameToMovie(void* refCon, ICMCompressionSessionRef session, OSStatus error,
                                             ICMEncodedFrameRef frame, void* reserved);
    static void sourceTrackingProc(void* refCon, ICMSourceTrackingFlags flags, void* sourceFrameRefCon, void* reserved);
    void sourceTrackingCallback(unsigned long flags);

private:
    void setUpMovieTrack(Movie movie);
    void createCompressionSession();
    void createCompressionSession(char** settings);
    void makeForcedKeyFrameOptions();
    struct Session;
    // Encodes one frame and advances the running display time by `duration`.
    void encode(Session& session, CVPixelBufferRef pixelBuffer, long long displayTime, long long duration,
                unsigned long validTimeFlags, bool tracking);
    OSStatus writeEncodedFrameToMovieCallback(ICMCompressionSessionRef session, OSStatus error,
                                              ICMEncodedFrameRef frame, void* refCon);
    void writeRecoveryData(long long decodeTime, long sampleCount, unsigned long sampleFlags, long long displayOffset);
    static void throwCallbackFailure(Session& session);

    // What the threads feeding the track share. Every call into the
    // compression session is made through it, so under its lock.
    struct Session {
        ICMCompressionSessionRef session = nullptr;
        // Frames completed for a pause or the end: encode calls are dropped
        // until the track starts again.
        bool completed = false;
        std::set<long long> forcedKeyFrameTimes;
        long long runningDisplayTime = 0;
        // Set by the encoded-frame callback, thrown to the caller of the call.
        std::string callbackFailure;
    };
    Guarded<Session> m_session;

    unsigned long m_codecQuality = 0;
    long m_maxKeyFrameInterval = 0;
    ComponentInstance m_customCompressor = nullptr;
    bool m_gammaRequested = false;
    float m_gamma = 0;
    unsigned long m_codecType = 0;
    ICMCompressionFrameOptionsRef m_forcedKeyFrameOptions = nullptr;
    tagZELRect m_rect;
    float m_frameRate = 0;
    unsigned long m_pixelFormat = 0;
    unsigned int m_bytesPerPixel = 0;
    unsigned int m_index;
};
