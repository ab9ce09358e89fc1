// The SWF reader and the merge on arbitrary bytes: the bytes are the recorded
// movie (the first byte chooses whether they are the player movie instead);
// walks and merges must end with a result, never read or copy past the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "flash/reader/KesMergeSWFs.h"

namespace {

// A folder of the fuzzer's own for the files of each input, removed at exit.
// Plain characters: they outlive every exit handler.
char g_folder[] = "/tmp/zel-swf-fuzz.XXXXXX";

void removeFolder()
{
    for (const char* name : {"/in.swf", "/out.swf", "/player.swf"})
        unlink((std::string(g_folder) + name).c_str());
    rmdir(g_folder);
}

std::string folder()
{
    static bool made = [] {
        if (!mkdtemp(g_folder))
            std::abort();
        std::atexit(removeFolder);
        return true;
    }();
    (void)made;
    return g_folder;
}

void write(std::string const& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void onTag(SWFParse::ISWFIterator& in, int, int length, unsigned long long user)
{
    // Reading a callback's whole tag must stay inside the file.
    unsigned char byte;
    if (length > 0)
        in.ReadBytes(in.GetPos() + (unsigned long long)(length - 1), &byte, 1);
    ++*reinterpret_cast<long*>(user);
}

void onAction(SWFParse::ISWFIterator&, int, int, unsigned long long user)
{
    ++*reinterpret_cast<long*>(user);
}

// A minimal valid recorded movie: header (an empty stage), one ShowFrame, End.
const uint8_t kMovie[] = {'F', 'W', 'S', 8, 17, 0, 0, 0, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool asPlayer = data[0] & 1;
    const std::string in = folder() + "/in.swf", out = folder() + "/out.swf", player = folder() + "/player.swf";
    write(asPlayer ? player : in, data + 1, size - 1);
    if (asPlayer)
        write(in, kMovie, sizeof kMovie);
    else
        unlink(player.c_str());

    long seen = 0;
    SWFParse::ParseSWF(CString(in.c_str()), 0, onTag, onAction, reinterpret_cast<unsigned long long>(&seen));
    SWFParse::GetSWFDimensions(CString(in.c_str()), 0);
    int merged = KesMergeSWFs(CString(player.c_str()), CString(in.c_str()), CString(out.c_str()), 18, false);
    if (asPlayer && !merged)
        __builtin_trap(); // a bad player movie never fails the merge of a good recorded movie
    return 0;
}
