// The already encoded audio event as the sound handlers receive it (the data,
// and `packetCount` AudioStreamPacketDescriptions of it at `packetInfo`),
// written into a sound track, one sample per packet. On the caller's thread;
// the track's own failures pass on.
#pragma once

#include <cstdint>

#include "ZELCapture/PlatformTypes.h"

class QTAudioTrack;

namespace ZELCapture {

void writeCompressedPackets(QTAudioTrack* track, short* data, unsigned int bytes, const int32_t* packetInfo,
                            int32_t packetCount, int32_t framesPerPacket, SoundDescription** description);

} // namespace ZELCapture
