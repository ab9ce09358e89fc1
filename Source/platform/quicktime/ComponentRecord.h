// Inside the quicktime module only: what a standard compression component
// instance holds (its image settings, and the sound formats and encoder of the
// standard sound component).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audiotoolbox/AudioToolbox.h"
#include "platform/quicktime/ImageCompression.h"

struct ComponentInstanceRecord {
    ComponentInstanceRecord() = default;
    ~ComponentInstanceRecord()
    {
        if (soundConverter)
            AudioConverterDispose(soundConverter);
    }
    ComponentInstanceRecord(ComponentInstanceRecord const&) = delete;
    ComponentInstanceRecord& operator=(ComponentInstanceRecord const&) = delete;

    OSType type = 0;
    OSType subType = 0;
    SCSpatialSettings spatial{FOUR_CHAR_CODE("jpeg"), nullptr, 24, codecNormalQuality};
    SCTemporalSettings temporal{0, 0, 0};
    SCDataRateSettings dataRate{0, 0, 0, 0};
    int32_t preferences = 0;
    std::vector<uint8_t> soundInput = std::vector<uint8_t>(40, 0);
    std::vector<uint8_t> soundOutput = std::vector<uint8_t>(40, 0);
    std::vector<uint8_t> soundInputLayout;
    // The sound encoder, made at the first SCAudioFillBuffer from the two
    // formats as they were then; a later change of either makes a new one.
    AudioConverterRef soundConverter = nullptr;
    std::vector<uint8_t> converterInput;
    std::vector<uint8_t> converterOutput;
};

namespace platform::quicktime {

// The sound encoder for the component's current formats, made when needed
// (the output format then completed by the encoder); an AudioToolbox result.
OSStatus soundConverterOf(ComponentInstance ci, AudioConverterRef* converter);

} // namespace platform::quicktime
