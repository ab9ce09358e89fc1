#include "flash/reader/KesMergeSWFs.h"

#include <algorithm>
#include <limits>

#include "flash/reader/SWFTagCopy.h"
#include "flash/swf/SWFTags.h"
#include "platform/flashsdk/FSWFStream.h"

namespace {
constexpr int kTagEnd = 0;
constexpr int kTagShowFrame = 1;
constexpr int kTagFileAttributes = 69;
} // namespace

int KesMergeSWFs(CString const& player, CString const& in, CString const& out, int controllerHeight, bool branding)
{
    KesMergeContext context;
    context.controllerHeight = controllerHeight;
    context.playerPath = player;
    context.styleValue = branding ? 0 : 6;
    return SWFParse::InjectSWFCode(in, out, AddCodeToFrame, &context, ModHeader);
}

void ModHeader(SWFParse::SWFHeader& header, void* context)
{
    auto* merge = static_cast<KesMergeContext*>(context);
    header.version = 8;
    // The header's rectangle is written with 31-bit fields: the band never
    // takes Ymax past what they hold.
    int64_t ymax = int64_t(header.frameSize.Ymax) + int64_t(merge->controllerHeight) * 20;
    header.frameSize.Ymax = int32_t(std::clamp<int64_t>(ymax, -(int64_t(1) << 30), (int64_t(1) << 30) - 1));
    merge->header = header;
}

void AddCodeToFrame(SWFParse::ISWFIterator& out, int frame, void* context)
{
    if (frame != 1)
        return;
    auto* merge = static_cast<KesMergeContext*>(context);
    SWFParse::SWFRect const& stage = merge->header.frameSize;
    FSWFStream variables;
    auto set = [&](const char* name, float value) {
        FMySetVariable<float> tag(new FString(name), value);
        tag.WriteToSWFStream(&variables);
    };
    set("width", float((double(stage.Xmax) - stage.Xmin) / 20.0));
    set("height", float((double(stage.Ymax) - stage.Ymin) / 20.0 - merge->controllerHeight));
    set("fps", float(merge->header.frameRate * 0.00390625));
    set("styleWrapper", float(merge->styleValue));
    variables.FlushBits();
    out.AppendBytes(variables.Memory(), int(variables.Size()));

    // The player's tags are gathered first and copied only when its whole
    // movie could be read: a cut player movie adds nothing.
    SWFParse::CMemorySink playerTags;
    if (SWFParse::ParseSWF(merge->playerPath, 0, AddControllerTags, nullptr,
                           reinterpret_cast<unsigned long long>(static_cast<SWFParse::ISWFIterator*>(&playerTags)))) {
        std::vector<uint8_t> const& bytes = playerTags.Bytes();
        // Copied in slices: AppendBytes counts in int.
        constexpr size_t kSlice = size_t(1) << 30;
        for (size_t done = 0; done < bytes.size(); done += kSlice)
            out.AppendBytes(bytes.data() + done, int(std::min(kSlice, bytes.size() - done)));
    }
}

void AddControllerTags(SWFParse::ISWFIterator& in, int code, int length, unsigned long long user)
{
    if (code == kTagFileAttributes || code == kTagShowFrame || code == kTagEnd)
        return;
    auto* out = reinterpret_cast<SWFParse::ISWFIterator*>(user);
    SWFParse::CopyTagWithLongHeader(in, *out, code, length);
}
