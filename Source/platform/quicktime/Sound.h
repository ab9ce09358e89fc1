// Sound and text media as the framework calls them: sound descriptions made
// from stream formats (and read back), and text samples.
//
// Sound descriptions are made in the version 2 form (sample rate as a
// double, any format); AAC ('mp4a') and Apple Lossless descriptions carry the
// converter's magic cookie inside a 'wave' extension.
#pragma once

#include "platform/audiotoolbox/AudioToolbox.h"
#include "platform/quicktime/Movies.h"

#pragma pack(push, 2)
// The version 0 fields every sound description starts with.
struct SoundDescription {
    int32_t descSize;
    OSType dataFormat;
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
    int16_t version;
    int16_t revlevel;
    OSType vendor;
    int16_t numChannels;
    int16_t sampleSize;
    int16_t compressionID;
    int16_t packetSize;
    uint32_t sampleRate; // 16.16
};

struct SoundDescriptionV2 {
    int32_t descSize;
    OSType dataFormat;
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
    int16_t version; // 2
    int16_t revlevel;
    OSType vendor;
    int16_t always3;
    int16_t always16;
    int16_t alwaysMinus2;
    int16_t always0;
    uint32_t always65536;
    uint32_t sizeOfStructOnly; // 72
    double audioSampleRate;
    uint32_t numAudioChannels;
    int32_t always7F000000;
    uint32_t constBitsPerChannel;
    uint32_t formatSpecificFlags;
    uint32_t constBytesPerAudioPacket;
    uint32_t constLPCMFramesPerAudioPacket;
};

// A text sample description.
struct TextDescription {
    int32_t descSize;
    OSType dataFormat; // 'text'
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
    int32_t displayFlags;
    int32_t textJustification;
    RGBColor bgColor;
    Rect defaultTextBox;
    int32_t resvd3[2];
    int16_t fontNumber;
    int16_t fontFace;
    int8_t resvd4;
    int8_t resvd5;
    int16_t resvd6;
    RGBColor foreColor;
    Str255 textName;
};
#pragma pack(pop)
static_assert(sizeof(SoundDescription) == 36, "version 0 sound descriptions are 36 bytes");
static_assert(sizeof(SoundDescriptionV2) == 72, "version 2 sound descriptions are 72 bytes");

typedef SoundDescription** SoundDescriptionHandle;
typedef TextDescription** TextDescriptionHandle;

enum : OSType {
    kQTSoundDescriptionKind_Movie_AnyVersion = FOUR_CHAR_CODE("mvny"),
    kQTSoundDescriptionKind_Movie_Version2 = FOUR_CHAR_CODE("mvv2"),
    kQTPropertyClass_SoundDescription = FOUR_CHAR_CODE("sdes"),
    kQTSoundDescriptionPropertyID_AudioStreamBasicDescription = FOUR_CHAR_CODE("asbd"),
    kQTSoundDescriptionPropertyID_MagicCookie = FOUR_CHAR_CODE("kuki"),
};

// A new description (the caller disposes of it) for the stream format, in the
// version 2 form for either kind ('mvny', 'mvv2'). The
// magic cookie may be null; a channel layout (`layoutSize` bytes, room for its
// channel descriptions) is stored as a 'chan' extension.
OSStatus QTSoundDescriptionCreate(const AudioStreamBasicDescription* asbd, const AudioChannelLayout* layout,
                                  uint32_t layoutSize, const void* magicCookie, uint32_t magicCookieSize,
                                  OSType descriptionKind, SoundDescriptionHandle* out);
// 'asbd': the stream format; 'kuki': the magic cookie.
OSStatus QTSoundDescriptionGetProperty(SoundDescriptionHandle desc, OSType propClass, OSType propID,
                                       uint32_t propValueSize, void* propValueAddress, uint32_t* sizeUsed);

enum : OSType { kTextEncodingProperty = FOUR_CHAR_CODE("encd") };
enum : int32_t { dfClipToTextBox = 4 };
enum : int16_t { teCenter = 1 };

OSErr TextMediaSetTextSampleData(MediaHandler handler, void* data, OSType dataType);
// One text sample (a 16-bit length and the bytes) lasting `duration`.
OSErr TextMediaAddTextSample(MediaHandler handler, const char* text, uint32_t size, int16_t fontNumber,
                             int16_t fontSize, uint8_t textFace, const RGBColor* textColor, const RGBColor* backColor,
                             int16_t textJustification, const Rect* textBox, int32_t displayFlags,
                             TimeValue scrollDelay, int16_t hiliteStart, int16_t hiliteEnd,
                             const RGBColor* rgbHiliteColor, TimeValue duration, TimeValue* sampleTime);
