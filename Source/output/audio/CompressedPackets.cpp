#include "output/audio/CompressedPackets.h"

#include <memory>

#include "output/quicktime/QTAudioTrack.h"

namespace ZELCapture {

void writeCompressedPackets(QTAudioTrack* track, short* data, unsigned int bytes, const int32_t* packetInfo,
                            int32_t packetCount, int32_t framesPerPacket, SoundDescription** description)
{
    CFDataRef packets = packetInfo && packetCount > 0
        ? CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(packetInfo),
                       CFIndex(packetCount) * CFIndex(sizeof(AudioStreamPacketDescription)))
        : nullptr;
    std::unique_ptr<const void, void (*)(const void*)> release(packets, [](const void* p) {
        if (p)
            CFRelease(static_cast<CFDataRef>(p));
    });
    track->writeCompressedBuffer(data, bytes, nullptr, packets, framesPerPacket, description);
}

} // namespace ZELCapture
