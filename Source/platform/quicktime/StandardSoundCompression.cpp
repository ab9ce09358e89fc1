// The standard sound component's encoder: an AudioToolbox converter between
// the component's input and output formats.
#include <cstring>

#include "platform/quicktime/ComponentRecord.h"

namespace platform::quicktime {
namespace {

AudioStreamBasicDescription formatOf(std::vector<uint8_t> const& bytes)
{
    AudioStreamBasicDescription f{};
    std::memcpy(&f, bytes.data(), sizeof f);
    return f;
}

// The converter's input procedure, turned into the component's.
struct FillContext {
    ComponentInstance ci;
    SCAudioInputDataProc proc;
    void* refCon;
};

OSStatus fillFromComponentProc(AudioConverterRef, uint32_t* ioPackets, AudioBufferList* data,
                               AudioStreamPacketDescription** descriptions, void* user)
{
    auto* context = static_cast<FillContext*>(user);
    return context->proc(context->ci, ioPackets, data, descriptions, context->refCon);
}

} // namespace

OSStatus soundConverterOf(ComponentInstance ci, AudioConverterRef* converter)
{
    if (!ci || ci->subType != FOUR_CHAR_CODE("audi"))
        return paramErr;
    if (ci->soundConverter && ci->converterInput == ci->soundInput && ci->converterOutput == ci->soundOutput) {
        *converter = ci->soundConverter;
        return noErr;
    }
    if (ci->soundConverter)
        AudioConverterDispose(ci->soundConverter);
    ci->soundConverter = nullptr;
    AudioStreamBasicDescription in = formatOf(ci->soundInput), out = formatOf(ci->soundOutput);
    AudioConverterRef made = nullptr;
    if (OSStatus err = AudioConverterNew(&in, &out, &made))
        return err;
    AudioStreamBasicDescription completed{};
    uint32_t size = sizeof completed;
    AudioConverterGetProperty(made, kAudioConverterCurrentOutputStreamDescription, &size, &completed);
    ci->soundOutput.assign(reinterpret_cast<uint8_t*>(&completed), reinterpret_cast<uint8_t*>(&completed) + 40);
    ci->converterInput = ci->soundInput;
    ci->converterOutput = ci->soundOutput;
    ci->soundConverter = made;
    *converter = made;
    return noErr;
}

} // namespace platform::quicktime

ComponentResult SCAudioFillBuffer(ComponentInstance ci, SCAudioInputDataProc inputProc, void* inputRefCon,
                                  uint32_t* ioOutputDataPacketCount, AudioBufferList* outputData,
                                  AudioStreamPacketDescription* outputPacketDescriptions)
{
    if (!inputProc || !ioOutputDataPacketCount || !outputData)
        return paramErr;
    AudioConverterRef converter = nullptr;
    if (OSStatus err = platform::quicktime::soundConverterOf(ci, &converter))
        return err;
    platform::quicktime::FillContext context{ci, inputProc, inputRefCon};
    return AudioConverterFillComplexBuffer(converter, platform::quicktime::fillFromComponentProc, &context,
                                           ioOutputDataPacketCount, outputData, outputPacketDescriptions);
}
