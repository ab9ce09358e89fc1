// The merge of a recorded movie with the player movie: the recorded movie is
// copied tag by tag, its stage made taller by the player's controller band,
// and frame 1 gets the variables "width", "height", "fps" and "styleWrapper"
// and all of the player movie's tags. Runs on the caller's thread, on its own
// files only.
#pragma once

#include "flash/reader/SWFParse.h"

// The context of one merge.
struct KesMergeContext {
    int controllerHeight = 0; // pixels
    SWFParse::SWFHeader header; // the output header, as ModHeader made it
    CString playerPath;
    int styleValue = 6; // 0 with branding, 6 without
};

// 1 when the output movie was written in full; 0 when the recorded movie does
// not open, is not FWS, is cut short, or a write fails. A player movie that is
// missing or unreadable in any part adds none of its tags, and the merge still
// succeeds.
int KesMergeSWFs(CString const& player, CString const& in, CString const& out, int controllerHeight, bool branding);

// Version 8; the stage grows by the controller band; the context keeps a copy.
void ModHeader(SWFParse::SWFHeader& header, void* context);
// In frame 1: the four variables, then the player movie's tags.
void AddCodeToFrame(SWFParse::ISWFIterator& out, int frame, void* context);
// Copies one player tag to the cursor given as `user`, except FileAttributes,
// ShowFrame and End.
void AddControllerTags(SWFParse::ISWFIterator& in, int code, int length, unsigned long long user);
