#include "flash/reader/SWFParse.h"

#include <algorithm>
#include <vector>

#include "flash/reader/SWFTagCopy.h"

namespace SWFParse {

namespace {

constexpr unsigned kOpenRead = CFile::modeRead | CFile::shareDenyWrite;                    // 0x20
constexpr unsigned kOpenReadWrite = CFile::modeReadWrite | CFile::shareDenyWrite;          // 0x22
constexpr unsigned kOpenCreate = CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite; // 0x1022

struct FrameContext {
    ISWFIterator* out;
    int frame;
    SWFFrameProc frameProc;
    void* context;
};

// Copies every input tag; before a ShowFrame, the frame callback adds its code.
void AddCodeToFrames(ISWFIterator& in, int code, int length, unsigned long long user)
{
    auto* frames = reinterpret_cast<FrameContext*>(user);
    if (code == 1) {
        if (frames->frameProc)
            frames->frameProc(*frames->out, frames->frame, frames->context);
        ++frames->frame;
    }
    CopyTagWithLongHeader(in, *frames->out, code, length);
}

// Walks tags up to the End tag; a failed write to `out` (when given) ends the walk.
void WalkTags(ISWFIterator& in, SWFTagCallback& step, ISWFIterator* out)
{
    do {
        step.Read(in);
        if (out && out->Failed())
            CFileException::ThrowErrno(0);
    } while (step.code != 0);
}

} // namespace

void LoopThroughTags(ISWFIterator& in, SWFTagProc tagProc, SWFActionProc actionProc, unsigned long long user)
{
    SWFTagCallback step;
    step.tagProc = tagProc;
    step.actionProc = actionProc;
    step.user = user;
    WalkTags(in, step, nullptr);
}

int ParseSWF(CString const& path, int writeMode, SWFTagProc tagProc, SWFActionProc actionProc,
             unsigned long long user)
{
    CFileSource source;
    if (!source.OpenExisting(path, writeMode ? kOpenReadWrite : kOpenRead))
        return 0;
    source.SetWriteMode(writeMode != 0);
    try {
        SWFHeader header;
        header.Read(source);
        if (header.signature != kSignatureFWS)
            return 0;
        LoopThroughTags(source, tagProc, actionProc, user);
        source.Close();
    } catch (CFileException const&) {
        return 0;
    }
    return source.Failed() ? 0 : 1;
}

CSize GetSWFDimensions(CString const& path, int)
{
    CFileSource source;
    if (!source.OpenExisting(path, kOpenRead))
        return CSize();
    try {
        SWFHeader header;
        header.Read(source);
        if (header.signature != kSignatureFWS)
            return CSize();
        SWFRect const& r = header.frameSize;
        return CSize(long((int64_t(r.Xmax) - r.Xmin) / 20), long((int64_t(r.Ymax) - r.Ymin) / 20));
    } catch (CFileException const&) {
        return CSize();
    }
}

int InjectSWFCode(CString const& in, CString const& out, SWFFrameProc frameProc, void* context,
                  SWFHeaderProc headerProc)
{
    CFileSource input;
    if (!input.OpenExisting(in, kOpenRead))
        return 0;
    CFileSource output;
    if (!output.Open(out, kOpenCreate))
        return 0;
    output.SetWriteMode(true);
    try {
        SWFHeader header;
        header.Read(input);
        if (headerProc)
            headerProc(header, context);
        if (header.signature != kSignatureFWS)
            return 0;
        header.Write(output);

        FrameContext frames{&output, 1, frameProc, context};
        SWFTagCallback step;
        step.tagProc = AddCodeToFrames;
        step.user = reinterpret_cast<unsigned long long>(&frames);
        WalkTags(input, step, &output);

        output.UpdateFileLength();
        input.Close();
        output.Close();
    } catch (CFileException const&) {
        return 0;
    }
    return output.Failed() ? 0 : 1;
}

} // namespace SWFParse
