// AudioToolbox as the framework calls it: stream formats, Audio Format
// Services' format information, and audio converters from interleaved linear
// PCM to compressed packets. Backed by libavcodec: 'aac ' is AAC-LC (1024
// frames per packet, magic cookie = the MPEG-4 elementary stream descriptor),
// 'alac' is Apple Lossless (4096 frames per packet, magic cookie = its 'alac'
// configuration atom; float input is clamped and rounded to 16-bit integers).
// There is no AAC-LD ('aacl') encoder here: asking for one fails.
//
// A converter is used by one thread at a time; FillComplexBuffer calls the
// input procedure on the calling thread.
#pragma once

#include <cstdint>

typedef int32_t OSStatus;
typedef uint32_t AudioFormatPropertyID;
typedef uint32_t AudioConverterPropertyID;
typedef uint32_t AudioFormatID;
typedef uint32_t AudioFormatFlags;
typedef uint32_t AudioChannelLayoutTag;
typedef struct OpaqueAudioConverter* AudioConverterRef;

struct AudioStreamBasicDescription {
    double mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40, "stream formats are 40 bytes");

struct AudioStreamPacketDescription {
    int64_t mStartOffset;
    uint32_t mVariableFramesInPacket;
    uint32_t mDataByteSize;
};
static_assert(sizeof(AudioStreamPacketDescription) == 16, "packet descriptions are 16 bytes");

struct AudioBuffer {
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void* mData;
};

struct AudioBufferList {
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[1];
};

struct AudioChannelDescription {
    uint32_t mChannelLabel;
    uint32_t mChannelFlags;
    float mCoordinates[3];
};

struct AudioChannelLayout {
    AudioChannelLayoutTag mChannelLayoutTag;
    uint32_t mChannelBitmap;
    uint32_t mNumberChannelDescriptions;
    AudioChannelDescription mChannelDescriptions[1];
};

enum : AudioFormatID {
    kAudioFormatLinearPCM = 0x6C70636D,      // 'lpcm'
    kAudioFormatMPEG4AAC = 0x61616320,       // 'aac '
    kAudioFormatMPEG4AAC_LD = 0x6161636C,    // 'aacl'
    kAudioFormatAppleLossless = 0x616C6163,  // 'alac'
};

enum : AudioFormatFlags {
    kAudioFormatFlagIsFloat = 1,
    kAudioFormatFlagIsBigEndian = 2,
    kAudioFormatFlagIsSignedInteger = 4,
    kAudioFormatFlagIsPacked = 8,
    kAudioFormatFlagIsAlignedHigh = 16,
    kAudioFormatFlagIsNonInterleaved = 32,
};

enum : uint32_t {
    kAudioFormatProperty_FormatInfo = 0x666D7469,               // 'fmti'
    kAudioFormatProperty_ChannelLayoutForTag = 0x636D706C,      // 'cmpl'
    kAudioFormatProperty_ChannelLayoutForBitmap = 0x636D7062,   // 'cmpb'
    kAudioConverterCurrentOutputStreamDescription = 0x61636F64, // 'acod'
    kAudioConverterCurrentInputStreamDescription = 0x61636964,  // 'acid'
    kAudioConverterCompressionMagicCookie = 0x636D6763,         // 'cmgc'
    kAudioConverterPropertyMaximumOutputPacketSize = 0x786F7073, // 'xops'
    kAudioConverterCodecQuality = 0x63647175,                   // 'cdqu'
    kAudioConverterEncodeBitRate = 0x62726174,                  // 'brat'
};

enum : OSStatus {
    kAudioFormatUnsupportedDataFormatError = 0x666D743F, // 'fmt?'
    kAudioFormatUnsupportedPropertyError = 0x70726F70,   // 'prop'
    kAudioFormatBadPropertySizeError = 0x2173697A,       // '!siz'
    kAudioConverterErr_FormatNotSupported = 0x666D743F,  // 'fmt?'
    kAudioConverterErr_PropertyNotSupported = 0x70726F70,
    kAudioConverterErr_BadPropertySizeError = 0x2173697A,
    kAudioConverterErr_InvalidInputSize = 0x696E737A, // 'insz'
    kAudioCodecIllegalOperationError = 0x6E6F7065,    // 'nope'
};

enum : uint32_t { kAudioChannelLabel_Mono = 42 };
enum : AudioChannelLayoutTag {
    kAudioChannelLayoutTag_UseChannelDescriptions = 0,
    kAudioChannelLayoutTag_UseChannelBitmap = 0x10000,
    kAudioChannelLayoutTag_Mono = 0x640001,
    kAudioChannelLayoutTag_Stereo = 0x650002,
};

// Fills in what a partly given format implies ('fmti': frames and bytes per
// packet, bits, flags). Unknown formats fail with kAudioFormatUnsupportedDataFormatError.
OSStatus AudioFormatGetProperty(AudioFormatPropertyID propertyID, uint32_t specifierSize, const void* specifier,
                                uint32_t* ioPropertyDataSize, void* outPropertyData);
OSStatus AudioFormatGetPropertyInfo(AudioFormatPropertyID propertyID, uint32_t specifierSize, const void* specifier,
                                    uint32_t* outPropertyDataSize);

// The input procedure: hand out up to *ioNumberDataPackets packets of input
// in ioData; setting the count to 0 says the input is used up.
typedef OSStatus (*AudioConverterComplexInputDataProc)(AudioConverterRef converter, uint32_t* ioNumberDataPackets,
                                                      AudioBufferList* ioData,
                                                      AudioStreamPacketDescription** outDataPacketDescription,
                                                      void* inUserData);

// From interleaved linear PCM (any channel count, 16/32-bit integer or
// 32-bit float) to 'aac ' or 'alac'.
OSStatus AudioConverterNew(const AudioStreamBasicDescription* inSourceFormat,
                           const AudioStreamBasicDescription* inDestinationFormat, AudioConverterRef* outConverter);
OSStatus AudioConverterDispose(AudioConverterRef converter);
OSStatus AudioConverterGetPropertyInfo(AudioConverterRef converter, AudioConverterPropertyID propertyID,
                                       uint32_t* outSize, bool* outWritable);
OSStatus AudioConverterGetProperty(AudioConverterRef converter, AudioConverterPropertyID propertyID,
                                   uint32_t* ioPropertyDataSize, void* outPropertyData);
OSStatus AudioConverterSetProperty(AudioConverterRef converter, AudioConverterPropertyID propertyID,
                                   uint32_t inPropertyDataSize, const void* inPropertyData);
// Encodes until *ioOutputDataPacketSize packets are out or the input is used
// up; on return the count says how many were produced. Input the encoder
// holds back (a partial packet) stays for the next call.
OSStatus AudioConverterFillComplexBuffer(AudioConverterRef converter, AudioConverterComplexInputDataProc inInputDataProc,
                                         void* inInputDataProcUserData, uint32_t* ioOutputDataPacketSize,
                                         AudioBufferList* outOutputData,
                                         AudioStreamPacketDescription* outPacketDescription);

namespace platform::audiotoolbox {

// For tests: makes AudioConverterNew refuse a destination format, as on a
// system without its encoder (false restores it).
void setAudioFormatDisabled(AudioFormatID format, bool disabled);

} // namespace platform::audiotoolbox
