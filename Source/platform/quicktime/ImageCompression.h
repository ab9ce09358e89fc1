// Image compression as the framework calls it: compression sessions, their
// options and frame options, encoded frames, and the components behind them.
// Backed by libavcodec and libswscale: 'jpeg' (Photo JPEG), 'png ' (PNG),
// 'rle ' (Animation), 'raw ' (uncompressed 32-bit ARGB), 'avc1' (H.264) and
// 'mp4v' (MPEG-4 video). A codec type with no encoder here, such as 'zelc',
// fails to open, as on a system without that codec.
//
// Every session is zero-delay: no frame reordering, no look-ahead. So the
// encoded-frame callback runs on the calling thread, inside
// ICMCompressionSessionEncodeFrame, once per frame; the source pixels are
// converted inside that call too, and the caller may reuse them as soon as it
// returns. One session is driven by one thread at a time.
#pragma once

#include <vector>

#include "platform/audiotoolbox/AudioToolbox.h"
#include "platform/corevideo/CoreVideo.h"
#include "platform/quicktime/Movies.h"

typedef struct ICMCompressionSessionRecord* ICMCompressionSessionRef;
typedef struct ICMCompressionSessionOptionsRecord* ICMCompressionSessionOptionsRef;
typedef struct OpaqueICMCompressionFrameOptions* ICMCompressionFrameOptionsRef;
typedef struct ICMEncodedFrameRecord* ICMEncodedFrameRef;
typedef struct ComponentInstanceRecord* ComponentInstance;
typedef int32_t ComponentResult;
typedef uint32_t CodecType;
typedef uint32_t CodecQ;
typedef uint32_t ICMValidTimeFlags;
typedef uint32_t ICMSourceTrackingFlags;

enum : CodecQ {
    codecMinQuality = 0x000,
    codecLowQuality = 0x100,
    codecNormalQuality = 0x200,
    codecHighQuality = 0x300,
    codecMaxQuality = 0x3FF,
    codecLosslessQuality = 0x400,
};

enum : ICMValidTimeFlags {
    kICMValidTime_DisplayTimeStampIsValid = 1,
    kICMValidTime_DisplayDurationIsValid = 2,
};

enum : ICMSourceTrackingFlags {
    kICMSourceTracking_LastCall = 1,
    kICMSourceTracking_ReleasedPixelBuffer = 2,
    kICMSourceTracking_FrameWasEncoded = 4,
    kICMSourceTracking_FrameWasDropped = 8,
    kICMSourceTracking_CopiedPixelBuffer = 64,
};

enum : OSType {
    kQTPropertyClass_ICMCompressionSessionOptions = FOUR_CHAR_CODE("icso"),
    kICMCompressionSessionOptionsPropertyID_Quality = FOUR_CHAR_CODE("qual"),
    kICMCompressionSessionOptionsPropertyID_AverageDataRate = FOUR_CHAR_CODE("aver"),
    kICMCompressionSessionOptionsPropertyID_AllowAsyncCompletion = FOUR_CHAR_CODE("asok"),
    kICMCompressionSessionOptionsPropertyID_CompressorComponent = FOUR_CHAR_CODE("imco"),
    kICMCompressionSessionOptionsPropertyID_Depth = FOUR_CHAR_CODE("deep"),
};

// Pixel formats the sessions take: 32 is 32-bit ARGB in memory order.
enum : OSType {
    k32ARGBPixelFormat = 32,
    k32BGRAPixelFormat = FOUR_CHAR_CODE("BGRA"),
    k32RGBAPixelFormat = FOUR_CHAR_CODE("RGBA"),
    k24RGBPixelFormat = 24,
};

// Called once per encoded frame, on the thread that encodes it; `frame` is
// valid until the callback returns. A non-zero `err` carries no frame.
typedef OSStatus (*ICMEncodedFrameOutputCallback)(void* encodedFrameOutputRefCon, ICMCompressionSessionRef session,
                                                  OSStatus err, ICMEncodedFrameRef frame, void* reserved);
struct ICMEncodedFrameOutputRecord {
    ICMEncodedFrameOutputCallback encodedFrameOutputCallback;
    void* encodedFrameOutputRefCon;
    void* frameDataAllocator;
};

// Tells what became of a source frame, inside the encode call.
typedef void (*ICMSourceTrackingCallback)(void* sourceTrackingRefCon, ICMSourceTrackingFlags flags,
                                          void* sourceFrameRefCon, void* reserved);
struct ICMSourceTrackingCallbackRecord {
    ICMSourceTrackingCallback sourceTrackingCallback;
    void* sourceTrackingRefCon;
};

OSStatus ICMCompressionSessionOptionsCreate(void* allocator, ICMCompressionSessionOptionsRef* options);
void ICMCompressionSessionOptionsRelease(ICMCompressionSessionOptionsRef options);
OSStatus ICMCompressionSessionOptionsSetAllowTemporalCompression(ICMCompressionSessionOptionsRef, bool allow);
OSStatus ICMCompressionSessionOptionsSetAllowFrameReordering(ICMCompressionSessionOptionsRef, bool allow);
OSStatus ICMCompressionSessionOptionsSetMaxKeyFrameInterval(ICMCompressionSessionOptionsRef, int32_t interval);
OSStatus ICMCompressionSessionOptionsSetAllowFrameTimeChanges(ICMCompressionSessionOptionsRef, bool allow);
OSStatus ICMCompressionSessionOptionsSetDurationsNeeded(ICMCompressionSessionOptionsRef, bool needed);
OSStatus ICMCompressionSessionOptionsSetProperty(ICMCompressionSessionOptionsRef, OSType propClass, OSType propID,
                                                 uint32_t propValueSize, const void* propValueAddress);

// The codec types a session can be made for here (the encoder each needs is
// present), in a fixed order. Any thread.
std::vector<CodecType> ICMCompressorCodecTypes();

// Fails (noCodecErr) when no encoder for `codecType` exists here.
OSStatus ICMCompressionSessionCreate(void* allocator, int32_t width, int32_t height, CodecType codecType,
                                     TimeScale timeScale, ICMCompressionSessionOptionsRef options,
                                     void* sourcePixelBufferAttributes,
                                     const ICMEncodedFrameOutputRecord* encodedFrameOutputRecord,
                                     ICMCompressionSessionRef* sessionOut);
void ICMCompressionSessionRelease(ICMCompressionSessionRef session);
// The sample description every frame of the session is written with.
OSStatus ICMCompressionSessionGetImageDescription(ICMCompressionSessionRef session, ImageDescriptionHandle* desc);

OSStatus ICMCompressionFrameOptionsCreate(void* allocator, ICMCompressionSessionRef session,
                                          ICMCompressionFrameOptionsRef* options);
OSStatus ICMCompressionFrameOptionsSetForceKeyFrame(ICMCompressionFrameOptionsRef options, bool force);
// Options are counted: Create gives one reference, Retain adds one, Release drops one (null is allowed).
ICMCompressionFrameOptionsRef ICMCompressionFrameOptionsRetain(ICMCompressionFrameOptionsRef options);
void ICMCompressionFrameOptionsRelease(ICMCompressionFrameOptionsRef options);

OSStatus ICMCompressionSessionEncodeFrame(ICMCompressionSessionRef session, CVPixelBufferRef pixelBuffer,
                                          TimeValue64 displayTimeStamp, TimeValue64 displayDuration,
                                          ICMValidTimeFlags validTimeFlags, ICMCompressionFrameOptionsRef frameOptions,
                                          const ICMSourceTrackingCallbackRecord* sourceTrackingCallback,
                                          void* sourceFrameRefCon);
// The pixel buffer's gamma attachment (kCVImageBufferGammaLevelKey) becomes
// the 'gama' extension of the session's image description.
// The same from plain pixels (what EncodeFrame reads from the pixel buffer):
// `pixelFormat` is one of the formats above. The source-tracking callback runs
// on the calling thread: once with kICMSourceTracking_CopiedPixelBuffer alone
// when the pixels had to be copied before encoding (a size other than the
// session's, rescaled; or, for 'raw ' and 'png ', which read the pixels as they
// stand, a layout they do not take, converted), then once more with
// LastCall | ReleasedPixelBuffer and FrameWasEncoded or FrameWasDropped.
OSStatus ICMCompressionSessionEncodePixels(ICMCompressionSessionRef session, const void* baseAddress,
                                           size_t bytesPerRow, OSType pixelFormat, int32_t width, int32_t height,
                                           TimeValue64 displayTimeStamp, TimeValue64 displayDuration,
                                           ICMValidTimeFlags validTimeFlags, ICMCompressionFrameOptionsRef frameOptions,
                                           const ICMSourceTrackingCallbackRecord* sourceTrackingCallback,
                                           void* sourceFrameRefCon);
// Nothing is ever pending in a zero-delay session: this returns at once.
OSStatus ICMCompressionSessionCompleteFrames(ICMCompressionSessionRef session, bool completeAllFrames,
                                             TimeValue64 completeUntilDisplayTimeStamp,
                                             TimeValue64 nextDisplayTimeStamp);

TimeValue64 ICMEncodedFrameGetDisplayTimeStamp(ICMEncodedFrameRef frame);
TimeValue64 ICMEncodedFrameGetDisplayDuration(ICMEncodedFrameRef frame);
TimeValue64 ICMEncodedFrameGetDecodeDuration(ICMEncodedFrameRef frame);
TimeValue64 ICMEncodedFrameGetDisplayOffset(ICMEncodedFrameRef frame);
uint32_t ICMEncodedFrameGetDataSize(ICMEncodedFrameRef frame);
const uint8_t* ICMEncodedFrameGetDataPtr(ICMEncodedFrameRef frame);
MediaSampleFlags ICMEncodedFrameGetMediaSampleFlags(ICMEncodedFrameRef frame);
OSStatus ICMEncodedFrameGetImageDescription(ICMEncodedFrameRef frame, ImageDescriptionHandle* desc);

// Adds the encoded frame as one sample (its display duration as the decode
// duration) with the session's image description.
OSErr AddMediaSampleFromEncodedFrame(Media media, ICMEncodedFrameRef frame, TimeValue64* decodeTimeOut);

// Components. 'imco' compressors other than the built-in ones do not exist
// here; 'scdi' with 'imag' or 'audi' is the standard compression component.
OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci);
OSErr CloseComponent(ComponentInstance ci);

// The standard compression component ('scdi'): its settings and the atom
// container they travel in. There is no settings dialog on this platform:
// asking for one answers userCanceledErr, as a user who cancels.
enum : OSErr { userCanceledErr = -128 };

struct SCSpatialSettings {
    CodecType codecType;
    void* codec;
    int16_t depth;
    CodecQ spatialQuality;
};
struct SCTemporalSettings {
    CodecQ temporalQuality;
    Fixed frameRate;
    int32_t keyFrameRate;
};
struct SCDataRateSettings {
    int32_t dataRate;
    int32_t frameDuration;
    CodecQ minSpatialQuality;
    CodecQ minTemporalQuality;
};

typedef Handle QTAtomContainer;

enum : OSType {
    scSpatialSettingsType = FOUR_CHAR_CODE("sptl"),
    scTemporalSettingsType = FOUR_CHAR_CODE("tprl"),
    scDataRateSettingsType = FOUR_CHAR_CODE("drat"),
    scPreferenceFlagsType = FOUR_CHAR_CODE("pref"),
};
enum : int32_t { scAllowEncodingWithCompressionSession = 256 };

ComponentResult SCSetInfo(ComponentInstance ci, OSType infoType, void* info);
ComponentResult SCGetInfo(ComponentInstance ci, OSType infoType, void* info);
ComponentResult SCRequestSequenceSettings(ComponentInstance ci);
ComponentResult SCRequestImageSettings(ComponentInstance ci);
// A new container (the caller disposes of it) holding the current settings.
ComponentResult SCGetSettingsAsAtomContainer(ComponentInstance ci, QTAtomContainer* settings);
// paramErr for a container that is not one of ours.
ComponentResult SCSetSettingsFromAtomContainer(ComponentInstance ci, QTAtomContainer settings);
// New session options (the caller releases them) from the current settings.
ComponentResult SCCopyCompressionSessionOptions(ComponentInstance ci, ICMCompressionSessionOptionsRef* options);

// Component properties of the standard sound component ('scda'): 'isbd'
// input and 'osbd' output stream formats (40 bytes), 'icly' input channel
// layout; 'kuki' (get only) the encoder's magic cookie, which the sound
// description of its packets carries. Once SCAudioFillBuffer has run, 'osbd'
// answers the output format as the encoder completed it (frames per packet).
ComponentResult QTSetComponentProperty(ComponentInstance ci, OSType propClass, OSType propID, uint32_t size,
                                       const void* value);
ComponentResult QTGetComponentProperty(ComponentInstance ci, OSType propClass, OSType propID, uint32_t size,
                                       void* value, uint32_t* sizeUsed);

// The standard sound component's encoder: asks `inputProc` for sound in the
// 'isbd' format as it needs it and fills `outputData` with up to
// *ioOutputDataPacketCount packets of the 'osbd' format ('aac ' or 'alac'),
// one description each in `outputPacketDescriptions`; on return the count
// says how many came out. A partial packet's input stays for the next call.
// The procedure runs on the calling thread; a result other than noErr from it
// ends the call with that result.
typedef ComponentResult (*SCAudioInputDataProc)(ComponentInstance ci, uint32_t* ioNumberDataPackets,
                                                AudioBufferList* ioData,
                                                AudioStreamPacketDescription** outDataPacketDescription,
                                                void* inRefCon);
ComponentResult SCAudioFillBuffer(ComponentInstance ci, SCAudioInputDataProc inputProc, void* inputRefCon,
                                  uint32_t* ioOutputDataPacketCount, AudioBufferList* outputData,
                                  AudioStreamPacketDescription* outputPacketDescriptions);
