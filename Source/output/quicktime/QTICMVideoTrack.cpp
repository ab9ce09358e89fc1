#include "output/quicktime/QTICMVideoTrack.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>

#include "ZELCapture/ZELException.h"
#include "core/images/ZELImage.h"
#include "output/quicktime/MediaSegment.h"
#include "output/quicktime/QTRecoverableWriter.h"
#include "output/quicktime/QTRecoveryWriterFile.h"
#include "output/quicktime/StandardCompressionSettings.h"

namespace {

constexpr TimeScale kVideoTimeScale = 30000;

// The frames' own byte order: the two orders a screen grabber fills pass as
// they are, anything else is taken as 32 (ARGB).
OSType pixelFormatForSession(unsigned long trackFormat)
{
    if (trackFormat == kCVPixelFormatType_32BGRA || trackFormat == kCVPixelFormatType_32RGBA)
        return static_cast<OSType>(trackFormat);
    return kCVPixelFormatType_32ARGB;
}

std::string quotedType(unsigned long type)
{
    std::string s = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((type >> shift) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s + "'";
}

// Why a session for `type` could not be made: no encoder at all (with the
// types there are), or one that refused the track's size.
std::string noEncoderMessage(unsigned long type, tagZELRect rect)
{
    const std::vector<CodecType> available = ICMCompressorCodecTypes();
    if (std::find(available.begin(), available.end(), CodecType(type)) != available.end())
        return "ICMCompressionSessionCreate error: the encoder for codec " + quotedType(type) + " cannot encode " +
            std::to_string(rect.width) + "x" + std::to_string(rect.height) + " frames";
    std::string message = "ICMCompressionSessionCreate error: no encoder for codec " + quotedType(type) + "; available:";
    for (size_t i = 0; i < available.size(); ++i)
        message += (i ? ", " : " ") + quotedType(available[i]);
    return message;
}

// Options released on every way out of a set-up step.
struct SessionOptions {
    ICMCompressionSessionOptionsRef ref = nullptr;
    ~SessionOptions() { ICMCompressionSessionOptionsRelease(ref); }
};

} // namespace

QTICMVideoTrack::QTICMVideoTrack(unsigned int index, tagZELRect rect, float frameRate, unsigned long pixelFormat,
                                 unsigned int bytesPerPixel, Movie movie, unsigned long codecType,
                                 unsigned long codecQuality, long maxKeyFrameInterval,
                                 QTRecoveryWriterFile* recoveryFile)
    : m_codecQuality(codecQuality), m_maxKeyFrameInterval(maxKeyFrameInterval), m_codecType(codecType),
      m_rect(rect), m_frameRate(frameRate), m_pixelFormat(pixelFormat), m_bytesPerPixel(bytesPerPixel), m_index(index)
{
    setUpMovieTrack(movie);
    createCompressionSession();
    makeForcedKeyFrameOptions();
    if (recoveryFile)
        m_recoverableWriter = new QTRecoverableWriter(recoveryFile, this);
}

QTICMVideoTrack::QTICMVideoTrack(unsigned int index, tagZELRect rect, float frameRate, unsigned long pixelFormat,
                                 unsigned int bytesPerPixel, Movie movie, char** settings)
    : m_rect(rect), m_frameRate(frameRate), m_pixelFormat(pixelFormat), m_bytesPerPixel(bytesPerPixel), m_index(index)
{
    setUpMovieTrack(movie);
    createCompressionSession(settings);
    makeForcedKeyFrameOptions();
}

QTICMVideoTrack::QTICMVideoTrack(Movie movie, tagZELRect rect, unsigned int index, QTRecoveryWriterFile* recoveryFile)
    : m_rect(rect), m_index(index)
{
    setUpMovieTrack(movie);
    m_recoverableWriter = new QTRecoverableWriter(recoveryFile, this);
}

QTICMVideoTrack::~QTICMVideoTrack()
{
    delete m_recoverableWriter;
    m_recoverableWriter = nullptr;
    if (m_customCompressor)
        CloseComponent(m_customCompressor);
    auto session = m_session.lock();
    ICMCompressionSessionRelease(session->session);
    session->session = nullptr;
    ICMCompressionFrameOptionsRelease(m_forcedKeyFrameOptions);
    m_forcedKeyFrameOptions = nullptr;
    session->forcedKeyFrameTimes.clear();
}

void QTICMVideoTrack::setUpMovieTrack(Movie movie)
{
    m_track = NewMovieTrack(movie, Fixed(m_rect.width) << 16, Fixed(m_rect.height) << 16, 0);
    if (OSErr err = GetMoviesError(); err != noErr || !m_track)
        throw SetupException("Unable to create video track.", err);
    m_media = NewTrackMedia(m_track, VideoMediaType, kVideoTimeScale, nullptr, 0);
    if (OSErr err = GetMoviesError(); err != noErr || !m_media)
        throw SetupException("Unable to create video media.", err);
    SetTrackDimensions(m_track, m_rect.width * 65536, m_rect.height * 65536);
}

void QTICMVideoTrack::createCompressionSession()
{
    SessionOptions options;
    auto check = [&](OSStatus err, const char* what) {
        if (err != noErr) {
            if (m_customCompressor)
                CloseComponent(m_customCompressor);
            m_customCompressor = nullptr;
            throw SetupException(what, err);
        }
    };
    check(ICMCompressionSessionOptionsCreate(nullptr, &options.ref), "ICMCompressionSessionOptionsCreate error");
    check(ICMCompressionSessionOptionsSetAllowTemporalCompression(options.ref, true),
          "ICMCompressionSessionOptionsSetAllowTemporalCompression error");
    if (m_codecType == FOUR_CHAR_CODE("avc1"))
        check(ICMCompressionSessionOptionsSetAllowFrameReordering(options.ref, true),
              "ICMCompressionSessionOptionsSetAllowFrameReordering error");
    check(ICMCompressionSessionOptionsSetMaxKeyFrameInterval(options.ref, int32_t(m_maxKeyFrameInterval)),
          "ICMCompressionSessionOptionsSetMaxKeyFrameInterval error");
    check(ICMCompressionSessionOptionsSetAllowFrameTimeChanges(options.ref, false),
          "ICMCompressionSessionOptionsSetAllowFrameTimeChanges error");
    check(ICMCompressionSessionOptionsSetDurationsNeeded(options.ref, true),
          "ICMCompressionSessionOptionsSetDurationsNeeded error");
    uint32_t quality = uint32_t(m_codecQuality);
    check(ICMCompressionSessionOptionsSetProperty(options.ref, kQTPropertyClass_ICMCompressionSessionOptions,
                                                  kICMCompressionSessionOptionsPropertyID_Quality, 4, &quality),
          "ICMCompressionSessionOptionsSetProperty error");
    int32_t averageDataRate = 0;
    check(ICMCompressionSessionOptionsSetProperty(options.ref, kQTPropertyClass_ICMCompressionSessionOptions,
                                                  kICMCompressionSessionOptionsPropertyID_AverageDataRate, 4,
                                                  &averageDataRate),
          "ICMCompressionSessionOptionsSetProperty error");
    uint8_t allowAsync = 1;
    check(ICMCompressionSessionOptionsSetProperty(options.ref, kQTPropertyClass_ICMCompressionSessionOptions,
                                                  kICMCompressionSessionOptionsPropertyID_AllowAsyncCompletion, 1,
                                                  &allowAsync),
          "ICMCompressionSessionOptionsSetProperty error");
    if (m_codecType == FOUR_CHAR_CODE("zelc")) {
        OpenADefaultComponent(FOUR_CHAR_CODE("imco"), FOUR_CHAR_CODE("zelc"), &m_customCompressor);
        check(ICMCompressionSessionOptionsSetProperty(options.ref, kQTPropertyClass_ICMCompressionSessionOptions,
                                                      kICMCompressionSessionOptionsPropertyID_CompressorComponent,
                                                      sizeof m_customCompressor, &m_customCompressor),
              "Error setting custom ZELC settings");
    }
    int32_t depth = 32;
    check(ICMCompressionSessionOptionsSetProperty(options.ref, kQTPropertyClass_ICMCompressionSessionOptions,
                                                  kICMCompressionSessionOptionsPropertyID_Depth, 4, &depth),
          "ICMCompressionSessionOptionsSetProperty error");
    auto session = m_session.lock();
    ICMCompressionSessionRelease(session->session);
    session->session = nullptr;
    ICMEncodedFrameOutputRecord output{writeEncodedFrameToMovie, this, nullptr};
    const OSStatus created = ICMCompressionSessionCreate(nullptr, m_rect.width, m_rect.height, CodecType(m_codecType),
                                                         GetMediaTimeScale(m_media), options.ref, nullptr, &output,
                                                         &session->session);
    check(created, created == noCodecErr ? noEncoderMessage(m_codecType, m_rect).c_str()
                                         : "ICMCompressionSessionCreate error");
}

void QTICMVideoTrack::createCompressionSession(char** settings)
{
    SessionOptions options;
    unsigned long codecType = 0;
    OSErr err = createICMCompressionSessionOptionsFromAtomContainer(settings, &options.ref, &codecType);
    if (err != noErr)
        throw SetupException("Invalid QTAtomContainer specified!", err);
    m_codecType = codecType;
    auto session = m_session.lock();
    ICMCompressionSessionRelease(session->session);
    session->session = nullptr;
    ICMEncodedFrameOutputRecord output{writeEncodedFrameToMovie, this, nullptr};
    OSStatus status = ICMCompressionSessionCreate(nullptr, m_rect.width, m_rect.height, CodecType(codecType),
                                                  GetMediaTimeScale(m_media), options.ref, nullptr, &output,
                                                  &session->session);
    if (status != noErr)
        throw SetupException(status == noCodecErr ? noEncoderMessage(codecType, m_rect)
                                                  : std::string("ICMCompressionSessionCreate error"),
                             status);
}

void QTICMVideoTrack::makeForcedKeyFrameOptions()
{
    if (ICMCompressionFrameOptionsCreate(nullptr, m_session.lock()->session, &m_forcedKeyFrameOptions) == noErr)
        ICMCompressionFrameOptionsSetForceKeyFrame(m_forcedKeyFrameOptions, true);
    else
        m_forcedKeyFrameOptions = nullptr;
}

char** QTICMVideoTrack::newSCVideoSettingsFromUserDialog()
{
    return newStandardCompressionSettings(FOUR_CHAR_CODE("imag"), [](ComponentInstance ci) {
        int32_t preferences = scAllowEncodingWithCompressionSession;
        ComponentResult err = SCSetInfo(ci, scPreferenceFlagsType, &preferences);
        return err == noErr ? SCRequestSequenceSettings(ci) : err;
    });
}

OSErr QTICMVideoTrack::createICMCompressionSessionOptionsFromAtomContainer(char** settings,
                                                                           ICMCompressionSessionOptionsRef* options,
                                                                           unsigned long* codecType)
{
    ComponentInstance ci = nullptr;
    OSErr result = OpenADefaultComponent(FOUR_CHAR_CODE("scdi"), FOUR_CHAR_CODE("imag"), &ci);
    if (!ci)
        return result;
    int32_t preferences = scAllowEncodingWithCompressionSession;
    ComponentResult err = SCSetInfo(ci, scPreferenceFlagsType, &preferences);
    if (err == noErr)
        err = SCSetSettingsFromAtomContainer(ci, settings);
    if (err == noErr)
        err = SCCopyCompressionSessionOptions(ci, options);
    SCSpatialSettings spatial{};
    if (err == noErr)
        err = SCGetInfo(ci, scSpatialSettingsType, &spatial);
    if (err == noErr)
        *codecType = spatial.codecType;
    CloseComponent(ci);
    return OSErr(err);
}

OSStatus QTICMVideoTrack::writeEncodedFrameToMovie(void* refCon, ICMCompressionSessionRef session, OSStatus error,
                                                   ICMEncodedFrameRef frame, void* reserved)
{
    if (!refCon)
        return error;
    return static_cast<QTICMVideoTrack*>(refCon)->writeEncodedFrameToMovieCallback(session, error, frame, reserved);
}

void QTICMVideoTrack::sourceTrackingProc(void* refCon, ICMSourceTrackingFlags flags, void*, void*)
{
    if (refCon)
        static_cast<QTICMVideoTrack*>(refCon)->sourceTrackingCallback(flags);
}

void QTICMVideoTrack::sourceTrackingCallback(unsigned long flags)
{
    if ((flags & kICMSourceTracking_CopiedPixelBuffer) && !(flags & kICMSourceTracking_ReleasedPixelBuffer))
        std::cout << "WARNING: losing performance because quicktime is converting the pixel buffer!" << std::endl;
}

OSStatus QTICMVideoTrack::writeEncodedFrameToMovieCallback(ICMCompressionSessionRef, OSStatus error,
                                                           ICMEncodedFrameRef frame, void*)
{
    if (error != noErr) {
        std::cerr << "writeEncodedFrameToMovieCallback returned err = " << error << std::endl;
        return error;
    }
    TimeValue64 decodeTime = 0;
    OSErr err = AddMediaSampleFromEncodedFrame(m_media, frame, &decodeTime);
    if (err != noErr) {
        std::cerr << "AddMediaSampleFromEncodedFrame err = " << err << "\n"
                  << "displayTimeStamp err = " << ICMEncodedFrameGetDisplayTimeStamp(frame) << "\n"
                  << "displayDuration = " << ICMEncodedFrameGetDisplayDuration(frame) << "\n"
                  << "decodeDuration = " << ICMEncodedFrameGetDecodeDuration(frame) << "\n"
                  << "dataSize err = " << ICMEncodedFrameGetDataSize(frame) << std::endl;
        // Reported to the caller of the encode call once it returns.
        m_session.held().callbackFailure = "AddMediaSampleFromEncodedFrame error " + std::to_string(err);
        return err;
    }
    try {
        writeRecoveryData(decodeTime, 1, ICMEncodedFrameGetMediaSampleFlags(frame),
                          ICMEncodedFrameGetDisplayOffset(frame));
    } catch (std::exception const& e) {
        std::cerr << e.what() << std::endl;
        m_session.held().callbackFailure = e.what();
        return writErr;
    }
    return noErr;
}

void QTICMVideoTrack::throwCallbackFailure(Session& session)
{
    if (session.callbackFailure.empty())
        return;
    std::string message;
    message.swap(session.callbackFailure);
    throw ZELException(message);
}

void QTICMVideoTrack::encode(Session& session, CVPixelBufferRef pixelBuffer, long long displayTime,
                             long long duration, unsigned long validTimeFlags, bool tracking)
{
    if (session.completed) {
        std::cout << "*** m_compressionSessionCompleted, discarding encode frame so we don't crash" << std::endl;
        session.runningDisplayTime += duration;
        return;
    }
    ICMCompressionFrameOptionsRef frameOptions =
        session.forcedKeyFrameTimes.count(session.runningDisplayTime) ? m_forcedKeyFrameOptions : nullptr;
    ICMSourceTrackingCallbackRecord trackingRecord{sourceTrackingProc, this};
    OSStatus err = ICMCompressionSessionEncodeFrame(session.session, pixelBuffer, displayTime, duration,
                                                    ICMValidTimeFlags(validTimeFlags), frameOptions,
                                                    tracking ? &trackingRecord : nullptr, nullptr);
    throwCallbackFailure(session);
    if (err != noErr)
        throw ZELException("ICMCompressionSessionEncodeFrame error");
    session.runningDisplayTime += duration;
}

void QTICMVideoTrack::compressAndWriteCVPixelBuffer(CVPixelBufferRef pixelBuffer, long duration)
{
    if (m_gammaRequested) {
        CFNumberRef gamma = CFNumberCreate(nullptr, kCFNumberFloat32Type, &m_gamma);
        CVBufferSetAttachment(pixelBuffer, kCVImageBufferGammaLevelKey, gamma, kCVAttachmentMode_ShouldNotPropagate);
        CFRelease(gamma);
    }
    auto session = m_session.lock();
    encode(*session, pixelBuffer, session->runningDisplayTime, duration,
           kICMValidTime_DisplayTimeStampIsValid | kICMValidTime_DisplayDurationIsValid, true);
}

void QTICMVideoTrack::compressAndWriteZELImage(ZELImage* image, long duration)
{
    compressAndWriteCVPixelBuffer(image->getCVPixelBufferWithPixelFormat(pixelFormatForSession(m_pixelFormat)),
                                  duration);
}

void QTICMVideoTrack::writeICMFrame(CVPixelBufferRef pixelBuffer, long long displayTime, long long displayDuration,
                                    long timeScale, unsigned long validTimeFlags, ICMCompressionFrameOptionsRef)
{
    TimeScale mediaScale = GetMediaTimeScale(m_media);
    if (timeScale != mediaScale) {
        std::printf("WARNING: Converting time scale from %d to %d in QTICMVideotrack, may have incorrect time values\n",
                    int(timeScale), int(mediaScale));
        TimeRecord t{int64_t(uint32_t(displayTime)), TimeScale(timeScale), nullptr};
        ConvertTimeScale(&t, mediaScale);
        displayTime = (long long) uint32_t(t.value);
        TimeRecord d{int64_t(uint32_t(displayDuration)), TimeScale(timeScale), nullptr};
        ConvertTimeScale(&d, mediaScale);
        displayDuration = (long long) uint32_t(d.value);
    }
    encode(*m_session.lock(), pixelBuffer, displayTime, displayDuration, validTimeFlags, false);
}

void QTICMVideoTrack::writeSample(const unsigned char* data, long size, long long duration, ImageDescription** description,
                                  unsigned long sampleFlags, long long displayOffset)
{
    TimeValue64 decodeTime = 0;
    OSErr err = size < 0 || size > long(UINT32_MAX)
        ? OSErr(paramErr)
        : AddMediaSample2(m_media, data, uint32_t(size), duration, displayOffset,
                          reinterpret_cast<SampleDescriptionHandle>(description), 1, MediaSampleFlags(sampleFlags),
                          &decodeTime);
    if (err != noErr) {
        std::ostringstream message;
        message << "Error " << err << " in QTICMVideoTrack::writeSample - AddMediaSample2, "
                << "buffer = " << static_cast<const void*>(data) << ", size = " << size << ", duration = " << duration
                << "\n";
        throw ZELException(message.str());
    }
    writeRecoveryData(decodeTime, 1, sampleFlags, displayOffset);
}

void QTICMVideoTrack::writeRecoveryData(long long decodeTime, long sampleCount, unsigned long sampleFlags,
                                        long long displayOffset)
{
    if (!m_recoverableWriter || !m_recoverableWriter->file())
        return;
    bool flush = shouldFlush(2);
    if (flush)
        flushDataHandler();
    uint32_t flags = uint32_t(sampleFlags);
    m_recoverableWriter->writeRecoveryData(decodeTime, sampleCount, m_index, {{&flags, 4}}, nullptr, displayOffset,
                                           flush);
}

void QTICMVideoTrack::addTimeToForceKeyFrame(long long displayTime)
{
    m_session.lock()->forcedKeyFrameTimes.insert(displayTime);
}

void QTICMVideoTrack::setInputCVPixelBufferGamma(float gamma)
{
    m_gamma = gamma;
    m_gammaRequested = true;
}

long long QTICMVideoTrack::runningDisplayTime() const
{
    return m_session.lock()->runningDisplayTime;
}

void QTICMVideoTrack::startTrack()
{
    if (OSErr err = BeginMediaEdits(m_media); err != noErr)
        throw SetupException("Unable to begin video media edits.", err);
    m_timeMediaAtStart = 0;
    m_session.lock()->completed = false;
}

void QTICMVideoTrack::unpauseTrack()
{
    m_timeMediaAtStart = GetMediaDuration(m_media);
    m_session.lock()->completed = false;
    if (OSErr err = BeginMediaEdits(m_media); err != noErr)
        throw SetupException("Unable to begin video media edits.", err);
}

void QTICMVideoTrack::flushTrackDataToDisk()
{
    auto session = m_session.lock();
    if (!session->session)
        return;
    if (ICMCompressionSessionCompleteFrames(session->session, true, 0, 0) != noErr)
        throw ZELException("Problem calling ICMCompressionSessionCompleteFrames");
    session->completed = true;
}

void QTICMVideoTrack::insertMediaIntoTrackWithDuration(TimeRecord d)
{
    int32_t n = endMediaEditsForInsertion(m_media, d);
    if (n == 0)
        return;
    auto insert = [&] { return InsertMediaIntoTrack(m_track, GetTrackDuration(m_track), m_timeMediaAtStart, n, 0x10000); };
    OSErr err = insert();
    while (err != noErr) {
        if (n <= 0)
            throw ZELException("Problem inserting media into video track.");
        n -= 10;
        std::printf("Error inserting media into track in QTICMVideoTrack, trying again with durationToInsert = %d\n",
                    int(n));
        std::printf("mediaduration = %d\n", int(GetMediaDuration(m_media)));
        std::printf("trackduration = %d\n", int(GetTrackDuration(m_track)));
        std::printf("m_timeMediaAtStart = %d\n", int(m_timeMediaAtStart));
        std::printf("durationToInsert = %d\n", int(n));
        err = insert();
        if (err == noErr)
            std::printf("SUCCESS with durationToInsert = %d\n", int(n));
    }
}

void QTICMVideoTrack::setTrackLayer(short layer) { SetTrackLayer(m_track, layer); }

void QTICMVideoTrack::setTrackMatrix(MatrixRecord* matrix) { SetTrackMatrix(m_track, matrix); }

void QTICMVideoTrack::setTrackMatrix(float matrix[3][3])
{
    auto fixed = [](double v) -> Fixed {
        double t = std::trunc(v);
        if (t >= 2147483648.0)
            return 0x7FFFFFFF;
        if (t < -2147483648.0)
            return INT32_MIN;
        return Fixed(t);
    };
    MatrixRecord m;
    for (int r = 0; r < 3; ++r) {
        m.matrix[r][0] = fixed(double(matrix[r][0]) * 65536.0);
        m.matrix[r][1] = fixed(double(matrix[r][1]) * 65536.0);
        m.matrix[r][2] = fixed(double(matrix[r][2]) * 1073741824.0);
    }
    SetTrackMatrix(m_track, &m);
}

void QTICMVideoTrack::setMediaGraphicsMode(long mode, const RGBColor* opColor)
{
    MediaSetGraphicsMode(GetMediaHandler(m_media), int32_t(mode), opColor);
}

void QTICMVideoTrack::addTrackReference(Track reference, unsigned long type)
{
    AddTrackReference(m_track, reference, OSType(type), nullptr);
}

void QTICMVideoTrack::getTrackDimensions(unsigned int* width, unsigned int* height)
{
    Fixed w = 0, h = 0;
    GetTrackDimensions(m_track, &w, &h);
    if (width)
        *width = unsigned(int64_t(w) + 0x8000) >> 16;
    if (height)
        *height = unsigned(int64_t(h) + 0x8000) >> 16;
}

TimeRecord QTICMVideoTrack::getTrackTimeRecordWithTime(long t) const
{
    return TimeRecord{int64_t(t), GetMovieTimeScale(GetTrackMovie(m_track)), nullptr};
}

TimeRecord QTICMVideoTrack::getMediaTimeRecordWithTime(long t) const
{
    return TimeRecord{int64_t(t), GetMediaTimeScale(m_media), nullptr};
}

double QTICMVideoTrack::getMediaDurationInSeconds() const
{
    TimeScale scale = GetMediaTimeScale(m_media);
    if (scale == 0)
        return 0.0;
    return double(GetMediaDuration(m_media) / scale);
}

void QTICMVideoTrack::writeRecoveryHeader(FILE* file)
{
    MatrixRecord matrix;
    GetTrackMatrix(m_track, &matrix);
    int16_t layer = GetTrackLayer(m_track);
    uint32_t index = m_index;
    int32_t rect[4] = {m_rect.x, m_rect.y, m_rect.width, m_rect.height};
    std::fwrite("QTVH", 1, 4, file);
    std::fwrite(&index, 4, 1, file);
    std::fwrite(rect, 4, 4, file);
    std::fwrite(&matrix, sizeof matrix, 1, file);
    std::fwrite(&layer, 2, 1, file);
}

void QTICMVideoTrack::writeSampleDescription(SampleDescription** description, FILE* file)
{
    uint32_t size = uint32_t(GetHandleSize(reinterpret_cast<Handle>(description)));
    std::fwrite(&size, 4, 1, file);
    std::fwrite(*description, 1, size, file);
}
