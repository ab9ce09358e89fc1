// The format an audio input was made with, as the sound handlers read it to
// make a track for the input (the sound's real frame layout comes with each
// event's description).
#pragma once

#include <cstdint>

#include "ZELCapture/AudioInput.h"

namespace ZELCapture {

struct AudioInputFormat {
    uint32_t channels;
    uint32_t sampleRate;
    uint32_t bitsPerSample;
    uint32_t formatId;

    static AudioInputFormat of(AudioInput const* input)
    {
        // The fields are protected: a derived class names them.
        struct Fields : AudioInput {
            static AudioInputFormat read(AudioInput const* in)
            {
                return AudioInputFormat{in->*(&Fields::m_channels), in->*(&Fields::m_sampleRate),
                                        in->*(&Fields::m_bitsPerSample), in->*(&Fields::m_formatId)};
            }
        };
        return Fields::read(input);
    }
};

} // namespace ZELCapture
