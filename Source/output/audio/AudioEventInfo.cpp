#include "output/audio/AudioEventInfo.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/quicktime/Sound.h"

namespace ZELCapture {

AudioEventInfo::AudioEventInfo(AudioInput* input, const void* samples, unsigned int bytes,
                               SoundDescription** description)
    : m_input(input), m_samples(static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1))), m_bytes(bytes),
      m_description(nullptr)
{
    if (!m_samples)
        throw std::bad_alloc();
    if (bytes)
        std::memcpy(m_samples, samples, bytes);
    if (!description || !*description)
        return;
    int64_t size = GetHandleSize(reinterpret_cast<Handle>(description));
    Handle copy = NewHandle(size);
    if (!copy) {
        std::free(m_samples);
        throw std::bad_alloc();
    }
    std::memcpy(*copy, *description, size_t(size));
    m_description = reinterpret_cast<SoundDescription**>(copy);
}

AudioEventInfo::~AudioEventInfo()
{
    std::free(m_samples);
    if (m_description)
        DisposeHandle(reinterpret_cast<Handle>(m_description));
}

} // namespace ZELCapture
