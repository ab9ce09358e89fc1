// Sample descriptions: the in-memory handles (host byte order, extensions
// appended as big-endian atoms) and their 'stsd' entry form in the file.
#include <cstddef>
#include <cstring>

#include "platform/quicktime/BigEndian.h"
#include "platform/quicktime/MovieStore.h"
#include "platform/quicktime/Sound.h"

using platform::quicktime::ByteWriter;
using platform::quicktime::readU32;

namespace {

constexpr size_t kImageFixedSize = sizeof(ImageDescription);

void writeImageDescription(ImageDescription const& d, ByteWriter& w)
{
    w.i32(d.idSize);
    w.fourcc(d.cType);
    w.i32(d.resvd1);
    w.i16(d.resvd2);
    w.i16(d.dataRefIndex ? d.dataRefIndex : 1); // the movie's one data reference
    w.i16(d.version);
    w.i16(d.revisionLevel);
    w.fourcc(d.vendor);
    w.u32(d.temporalQuality);
    w.u32(d.spatialQuality);
    w.i16(d.width);
    w.i16(d.height);
    w.i32(d.hRes);
    w.i32(d.vRes);
    w.i32(d.dataSize);
    w.i16(d.frameCount);
    w.bytes(d.name, sizeof d.name);
    w.i16(d.depth);
    w.i16(d.clutID);
}

// Offset of the extension atom of `type` after the fixed part, or 0.
size_t findExtension(const uint8_t* base, size_t fixed, size_t total, OSType type, size_t* atomSize)
{
    for (size_t at = fixed; at + 8 <= total;) {
        uint32_t size = readU32(base + at);
        if (size < 8 || at + size > total)
            return 0;
        if (readU32(base + at + 4) == type) {
            *atomSize = size;
            return at;
        }
        at += size;
    }
    return 0;
}

void writeHeader(SampleDescription const& d, ByteWriter& w)
{
    w.i32(d.descSize);
    w.fourcc(d.dataFormat);
    w.i32(d.resvd1);
    w.i16(d.resvd2);
    w.i16(d.dataRefIndex ? d.dataRefIndex : 1);
}

// Version 0 or 2; extensions after the fixed part are copied as they are.
void writeSoundDescription(const uint8_t* base, size_t size, ByteWriter& w)
{
    auto const& v0 = *reinterpret_cast<const SoundDescription*>(base);
    size_t fixed = v0.version == 2 ? sizeof(SoundDescriptionV2) : sizeof(SoundDescription);
    if (size < fixed)
        return;
    writeHeader(*reinterpret_cast<const SampleDescription*>(base), w);
    w.i16(v0.version);
    w.i16(v0.revlevel);
    w.fourcc(v0.vendor);
    if (v0.version == 2) {
        auto const& d = *reinterpret_cast<const SoundDescriptionV2*>(base);
        w.i16(d.always3);
        w.i16(d.always16);
        w.i16(d.alwaysMinus2);
        w.i16(d.always0);
        w.u32(d.always65536);
        w.u32(d.sizeOfStructOnly);
        uint64_t rate;
        std::memcpy(&rate, &d.audioSampleRate, 8);
        w.u64(rate);
        w.u32(d.numAudioChannels);
        w.i32(d.always7F000000);
        w.u32(d.constBitsPerChannel);
        w.u32(d.formatSpecificFlags);
        w.u32(d.constBytesPerAudioPacket);
        w.u32(d.constLPCMFramesPerAudioPacket);
    } else {
        w.i16(v0.numChannels);
        w.i16(v0.sampleSize);
        w.i16(v0.compressionID);
        w.i16(v0.packetSize);
        w.u32(v0.sampleRate);
    }
    w.bytes(base + fixed, size - fixed);
}

void writeTextDescription(const uint8_t* base, size_t size, ByteWriter& w)
{
    auto const& d = *reinterpret_cast<const TextDescription*>(base);
    writeHeader(*reinterpret_cast<const SampleDescription*>(base), w);
    w.i32(d.displayFlags);
    w.i32(d.textJustification);
    w.u16(d.bgColor.red);
    w.u16(d.bgColor.green);
    w.u16(d.bgColor.blue);
    w.i16(d.defaultTextBox.top);
    w.i16(d.defaultTextBox.left);
    w.i16(d.defaultTextBox.bottom);
    w.i16(d.defaultTextBox.right);
    w.i32(d.resvd3[0]);
    w.i32(d.resvd3[1]);
    w.i16(d.fontNumber);
    w.i16(d.fontFace);
    w.u8(uint8_t(d.resvd4));
    w.u8(uint8_t(d.resvd5));
    w.i16(d.resvd6);
    w.u16(d.foreColor.red);
    w.u16(d.foreColor.green);
    w.u16(d.foreColor.blue);
    size_t fixed = offsetof(TextDescription, textName);
    w.bytes(base + fixed, size - fixed);
}

} // namespace

namespace platform::quicktime {

bool serializeSampleDescription(OSType mediaType, SampleDescriptionHandle description, std::vector<uint8_t>& out)
{
    int64_t handleSize = GetHandleSize(reinterpret_cast<Handle>(description));
    auto base = reinterpret_cast<const uint8_t*>(*description);
    ByteWriter w;
    if (mediaType == VideoMediaType) {
        auto const& d = *reinterpret_cast<const ImageDescription*>(base);
        if (handleSize < int64_t(kImageFixedSize) || d.idSize < int32_t(kImageFixedSize) || d.idSize > handleSize)
            return false;
        writeImageDescription(d, w);
        w.bytes(base + kImageFixedSize, size_t(d.idSize) - kImageFixedSize);
    } else if (mediaType == SoundMediaType && handleSize >= int64_t(sizeof(SoundDescription))
               && (**description).descSize <= handleSize) {
        writeSoundDescription(base, size_t((**description).descSize), w);
        if (w.size() == 0)
            return false;
    } else if (mediaType == TextMediaType && handleSize >= int64_t(offsetof(TextDescription, textName) + 1)
               && (**description).descSize <= handleSize
               && (**description).descSize >= int32_t(offsetof(TextDescription, textName) + 1)) {
        writeTextDescription(base, size_t((**description).descSize), w);
    } else {
        auto const& d = **description;
        if (handleSize < int64_t(sizeof(SampleDescription)) || d.descSize < int32_t(sizeof(SampleDescription))
            || d.descSize > handleSize)
            return false;
        w.i32(d.descSize);
        w.fourcc(d.dataFormat);
        w.i32(d.resvd1);
        w.i16(d.resvd2);
        w.i16(d.dataRefIndex ? d.dataRefIndex : 1);
        w.bytes(base + sizeof(SampleDescription), size_t(d.descSize) - sizeof(SampleDescription));
    }
    out = std::move(w.data());
    return true;
}

} // namespace platform::quicktime

OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, OSType type)
{
    if (!desc || !*desc || !extension)
        return paramErr;
    int64_t extSize = GetHandleSize(extension);
    int32_t idSize = (*desc)->idSize;
    if (idSize < int32_t(kImageFixedSize) || idSize > GetHandleSize(reinterpret_cast<Handle>(desc)))
        return paramErr;
    // Drop an extension of the same type first: one of each kind.
    size_t oldSize = 0;
    size_t at = findExtension(reinterpret_cast<const uint8_t*>(*desc), kImageFixedSize, size_t(idSize), type, &oldSize);
    if (at) {
        auto bytes = reinterpret_cast<uint8_t*>(*desc);
        std::memmove(bytes + at, bytes + at + oldSize, size_t(idSize) - at - oldSize);
        idSize -= int32_t(oldSize);
    }
    int64_t newSize = idSize + 8 + extSize;
    SetHandleSize(reinterpret_cast<Handle>(desc), newSize);
    if (MemError() != noErr)
        return MemError();
    ByteWriter head;
    head.u32(uint32_t(8 + extSize));
    head.fourcc(type);
    auto bytes = reinterpret_cast<uint8_t*>(*desc);
    std::memcpy(bytes + idSize, head.data().data(), 8);
    std::memcpy(bytes + idSize + 8, *extension, size_t(extSize));
    (*desc)->idSize = int32_t(newSize);
    return noErr;
}

OSStatus ICMImageDescriptionSetProperty(ImageDescriptionHandle desc, OSType propClass, OSType propID,
                                        uint32_t size, const void* value)
{
    if (propClass != FOUR_CHAR_CODE("idsc") || propID != FOUR_CHAR_CODE("gama") || size != sizeof(Fixed) || !value)
        return paramErr;
    Fixed gamma;
    std::memcpy(&gamma, value, sizeof gamma);
    Handle ext = NewHandle(4);
    if (!ext)
        return memFullErr;
    ByteWriter w;
    w.i32(gamma);
    std::memcpy(*ext, w.data().data(), 4);
    OSErr err = AddImageDescriptionExtension(desc, ext, propID);
    DisposeHandle(ext);
    return err;
}

OSStatus ICMImageDescriptionGetProperty(ImageDescriptionHandle desc, OSType propClass, OSType propID, uint32_t size,
                                        void* value, uint32_t* sizeUsed)
{
    if (!desc || !*desc || propClass != FOUR_CHAR_CODE("idsc") || propID != FOUR_CHAR_CODE("gama")
        || size < sizeof(Fixed) || !value)
        return paramErr;
    size_t atomSize = 0;
    int32_t idSize = (*desc)->idSize;
    if (idSize > GetHandleSize(reinterpret_cast<Handle>(desc)))
        return paramErr;
    size_t at = findExtension(reinterpret_cast<const uint8_t*>(*desc), kImageFixedSize, size_t(idSize), propID,
                              &atomSize);
    if (!at || atomSize != 12)
        return -2026; // kQTPropertyNotSupportedErr
    Fixed gamma = Fixed(readU32(reinterpret_cast<const uint8_t*>(*desc) + at + 8));
    std::memcpy(value, &gamma, sizeof gamma);
    if (sizeUsed)
        *sizeUsed = sizeof gamma;
    return noErr;
}
