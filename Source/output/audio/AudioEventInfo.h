// One audio event held back while a pause is negotiated: its input, and its
// own copies of the bytes and of the sound description. Owned by the handler
// that holds it, used under that handler's lock.
#pragma once

#include "ZELCapture/PlatformTypes.h"

namespace ZELCapture {

class AudioInput;

class AudioEventInfo {
public:
    // Copies `bytes` bytes of `samples` and the description (a null
    // description stays null). Throws std::bad_alloc.
    AudioEventInfo(AudioInput* input, const void* samples, unsigned int bytes, SoundDescription** description);
    ~AudioEventInfo();
    AudioEventInfo(AudioEventInfo const&) = delete;
    AudioEventInfo& operator=(AudioEventInfo const&) = delete;

    AudioInput* m_input;
    unsigned char* m_samples;
    unsigned int m_bytes;
    SoundDescription** m_description;
};

} // namespace ZELCapture
