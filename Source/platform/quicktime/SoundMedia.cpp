// Sound descriptions from stream formats, and text samples.
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/quicktime/BigEndian.h"
#include "platform/quicktime/MovieStore.h"
#include "platform/quicktime/Sound.h"

using platform::quicktime::ByteWriter;
using platform::quicktime::readU32;

namespace {

OSType fileFormatOf(AudioFormatID id) { return id == kAudioFormatMPEG4AAC ? FOUR_CHAR_CODE("mp4a") : id; }
AudioFormatID streamFormatOf(OSType type) { return type == FOUR_CHAR_CODE("mp4a") ? kAudioFormatMPEG4AAC : type; }

// The extensions of a compressed format: its cookie inside 'wave'.
std::vector<uint8_t> waveExtension(OSType format, const void* cookie, uint32_t size)
{
    ByteWriter w;
    size_t wave = w.begin(FOUR_CHAR_CODE("wave"));
    size_t frma = w.begin(FOUR_CHAR_CODE("frma"));
    w.fourcc(format);
    w.end(frma);
    if (format == FOUR_CHAR_CODE("mp4a")) {
        size_t mp4a = w.begin(FOUR_CHAR_CODE("mp4a"));
        w.u32(0);
        w.end(mp4a);
        size_t esds = w.beginFull(FOUR_CHAR_CODE("esds"), 0, 0);
        w.bytes(cookie, size);
        w.end(esds);
    } else {
        w.bytes(cookie, size); // already an atom ('alac')
    }
    w.u32(8); // terminator
    w.u32(0);
    w.end(wave);
    return std::move(w.data());
}

// The cookie back out of a 'wave' extension.
std::vector<uint8_t> cookieOf(const uint8_t* ext, size_t size)
{
    if (size < 8 || readU32(ext + 4) != FOUR_CHAR_CODE("wave"))
        return {};
    for (size_t at = 8; at + 8 <= size;) {
        uint32_t n = readU32(ext + at);
        if (n < 8 || at + n > size)
            break;
        uint32_t type = readU32(ext + at + 4);
        if (type == FOUR_CHAR_CODE("esds") && n >= 12)
            return std::vector<uint8_t>(ext + at + 12, ext + at + n);
        if (type == FOUR_CHAR_CODE("alac"))
            return std::vector<uint8_t>(ext + at, ext + at + n);
        at += n;
    }
    return {};
}

// The channel layout as a 'chan' atom: version and flags, the tag, the
// bitmap, the count and each description (label, flags, three coordinates).
// False when the layout does not fit in `size` bytes.
bool chanExtension(const AudioChannelLayout* layout, uint32_t size, std::vector<uint8_t>& out)
{
    constexpr uint32_t kFixed = offsetof(AudioChannelLayout, mChannelDescriptions);
    if (size < kFixed)
        return false;
    uint64_t count = layout->mNumberChannelDescriptions;
    if (kFixed + count * sizeof(AudioChannelDescription) > size)
        return false;
    ByteWriter w;
    size_t chan = w.beginFull(FOUR_CHAR_CODE("chan"), 0, 0);
    w.u32(layout->mChannelLayoutTag);
    w.u32(layout->mChannelBitmap);
    w.u32(uint32_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        AudioChannelDescription const& d = layout->mChannelDescriptions[i];
        w.u32(d.mChannelLabel);
        w.u32(d.mChannelFlags);
        for (float c : d.mCoordinates) {
            uint32_t bits;
            std::memcpy(&bits, &c, 4);
            w.u32(bits);
        }
    }
    w.end(chan);
    out.insert(out.end(), w.data().begin(), w.data().end());
    return true;
}

} // namespace

OSStatus QTSoundDescriptionCreate(const AudioStreamBasicDescription* asbd, const AudioChannelLayout* layout,
                                  uint32_t layoutSize, const void* cookie, uint32_t cookieSize, OSType,
                                  SoundDescriptionHandle* out)
{
    if (!asbd || !out || asbd->mChannelsPerFrame == 0 || asbd->mSampleRate <= 0)
        return paramErr;
    *out = nullptr;
    OSType format = fileFormatOf(asbd->mFormatID);
    std::vector<uint8_t> ext;
    if (cookie && cookieSize && asbd->mFormatID != kAudioFormatLinearPCM)
        ext = waveExtension(format, cookie, cookieSize);
    if (layout && !chanExtension(layout, layoutSize, ext))
        return paramErr;
    Handle h = NewHandleClear(int64_t(sizeof(SoundDescriptionV2) + ext.size()));
    if (!h)
        return memFullErr;
    auto* d = reinterpret_cast<SoundDescriptionV2*>(*h);
    d->descSize = int32_t(sizeof(SoundDescriptionV2) + ext.size());
    d->dataFormat = format;
    d->dataRefIndex = 1;
    d->version = 2;
    d->always3 = 3;
    d->always16 = 16;
    d->alwaysMinus2 = -2;
    d->always65536 = 65536;
    d->sizeOfStructOnly = sizeof(SoundDescriptionV2);
    d->audioSampleRate = asbd->mSampleRate;
    d->numAudioChannels = asbd->mChannelsPerFrame;
    d->always7F000000 = 0x7F000000;
    d->constBitsPerChannel = asbd->mBitsPerChannel;
    d->formatSpecificFlags = asbd->mFormatFlags;
    d->constBytesPerAudioPacket = asbd->mBytesPerPacket;
    d->constLPCMFramesPerAudioPacket = asbd->mFramesPerPacket;
    if (!ext.empty())
        std::memcpy(*h + sizeof(SoundDescriptionV2), ext.data(), ext.size());
    *out = reinterpret_cast<SoundDescriptionHandle>(h);
    return noErr;
}

OSStatus QTSoundDescriptionGetProperty(SoundDescriptionHandle desc, OSType propClass, OSType propID,
                                       uint32_t size, void* value, uint32_t* sizeUsed)
{
    if (!desc || !*desc || !value || propClass != kQTPropertyClass_SoundDescription)
        return paramErr;
    int64_t handleSize = GetHandleSize(reinterpret_cast<Handle>(desc));
    if (handleSize < int64_t(sizeof(SoundDescription)) || (*desc)->descSize > handleSize)
        return paramErr;
    AudioStreamBasicDescription f{};
    std::vector<uint8_t> cookie;
    if ((*desc)->version == 2 && handleSize >= int64_t(sizeof(SoundDescriptionV2))) {
        auto const& d = *reinterpret_cast<const SoundDescriptionV2*>(*desc);
        f.mSampleRate = d.audioSampleRate;
        f.mFormatID = streamFormatOf(d.dataFormat);
        f.mFormatFlags = d.formatSpecificFlags;
        f.mBytesPerPacket = d.constBytesPerAudioPacket;
        f.mFramesPerPacket = d.constLPCMFramesPerAudioPacket;
        f.mChannelsPerFrame = d.numAudioChannels;
        f.mBitsPerChannel = d.constBitsPerChannel;
        if (f.mFormatID == kAudioFormatLinearPCM)
            f.mBytesPerFrame = f.mBytesPerPacket;
        auto ext = reinterpret_cast<const uint8_t*>(*desc) + sizeof(SoundDescriptionV2);
        cookie = cookieOf(ext, size_t(d.descSize) - sizeof(SoundDescriptionV2));
    } else {
        // Version 0: 16-bit (or 8-bit) big-endian integers as 'twos', else 'raw '.
        auto const& d = **desc;
        f.mSampleRate = double(d.sampleRate) / 65536.0;
        f.mFormatID = kAudioFormatLinearPCM;
        f.mChannelsPerFrame = uint32_t(d.numChannels);
        f.mBitsPerChannel = uint32_t(d.sampleSize);
        f.mFormatFlags = kAudioFormatFlagIsPacked
            | (d.dataFormat == FOUR_CHAR_CODE("twos") ? kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsBigEndian
                                                      : 0u);
        f.mFramesPerPacket = 1;
        f.mBytesPerFrame = f.mBytesPerPacket = f.mChannelsPerFrame * ((f.mBitsPerChannel + 7) / 8);
    }
    if (propID == kQTSoundDescriptionPropertyID_AudioStreamBasicDescription) {
        if (size < sizeof f)
            return paramErr;
        std::memcpy(value, &f, sizeof f);
        if (sizeUsed)
            *sizeUsed = sizeof f;
        return noErr;
    }
    if (propID == kQTSoundDescriptionPropertyID_MagicCookie) {
        if (size < cookie.size())
            return paramErr;
        std::memcpy(value, cookie.data(), cookie.size());
        if (sizeUsed)
            *sizeUsed = uint32_t(cookie.size());
        return noErr;
    }
    return -2026;
}

OSErr TextMediaSetTextSampleData(MediaHandler handler, void* data, OSType type)
{
    if (!handler || !data || type != kTextEncodingProperty)
        return paramErr;
    return GetMediaTimeScale(reinterpret_cast<Media>(handler)) > 0 ? OSErr(noErr) : GetMoviesError();
}

OSErr TextMediaAddTextSample(MediaHandler handler, const char* text, uint32_t size, int16_t fontNumber, int16_t,
                             uint8_t textFace, const RGBColor* textColor, const RGBColor* backColor,
                             int16_t justification, const Rect* textBox, int32_t displayFlags, TimeValue, int16_t,
                             int16_t, const RGBColor*, TimeValue duration, TimeValue* sampleTime)
{
    if ((!text && size) || size > 0xFFFF || duration < 0)
        return paramErr;
    Handle h = NewHandleClear(sizeof(TextDescription));
    if (!h)
        return memFullErr;
    auto* d = reinterpret_cast<TextDescription*>(*h);
    // The name field is left empty: the description ends after its count byte.
    d->descSize = int32_t(offsetof(TextDescription, textName) + 1);
    d->dataFormat = TextMediaType;
    d->dataRefIndex = 1;
    d->displayFlags = displayFlags;
    d->textJustification = justification;
    if (backColor)
        d->bgColor = *backColor;
    if (textBox)
        d->defaultTextBox = *textBox;
    d->fontNumber = fontNumber;
    d->fontFace = textFace;
    if (textColor)
        d->foreColor = *textColor;
    std::vector<uint8_t> sample;
    sample.push_back(uint8_t(size >> 8));
    sample.push_back(uint8_t(size));
    sample.insert(sample.end(), text, text + size);
    TimeValue64 at = 0;
    OSErr err = AddMediaSample2(reinterpret_cast<Media>(handler), sample.data(), uint32_t(sample.size()), duration, 0,
                                reinterpret_cast<SampleDescriptionHandle>(h), 1, 0, &at);
    DisposeHandle(h);
    if (err == noErr && sampleTime)
        *sampleTime = TimeValue(at);
    return err;
}
