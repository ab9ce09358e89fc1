// Runs tests/tools/swf_check.py, the SWF reader and renderer written from the
// public SWF format for the tests, and gives back what it found.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zeltest {

struct SWFCheckTag {
    int index = 0;
    int code = 0;
    int length = 0;
    int id = -1;        // a defined character's ID
    int depth = -1;     // PlaceObject2 / RemoveObject2
    int character = -1; // PlaceObject2
    int frame = 0;      // the movie frame (from 1) the tag belongs to
};

struct SWFCheck {
    std::string error; // empty when the movie was read in full
    std::map<std::string, std::string> header; // signature, version, fileLength, actualLength, stage, frameRate, frameCount, trailing
    std::vector<SWFCheckTag> tags;
    std::vector<std::pair<std::string, std::string>> variables; // SetVariable, in order
    std::vector<std::pair<std::string, std::string>> members;   // SetMember ("Stage.scaleMode", "noScale")
    std::vector<std::string> soundHeads;                        // bodies in hex
    std::vector<int> blocksPerFrame;                            // [frame - 1]
    int comparedFrames = 0;
    int matchedFrames = 0;
    std::vector<std::string> mismatches;
    std::vector<bool> frameMatched; // [frame - 1], for the frames compared

    int headerInt(std::string const& key) const;
    std::vector<int> codes() const;
    int count(int code) const;
    // Tags of the frame (from 1), in order.
    std::vector<SWFCheckTag> frame(int number) const;
};

// Reads `movie`; with `expectedFrames` (a file of frames of width x height
// B, G, R, A pixels, top row first, one after another) it also renders every
// frame and compares it with them.
SWFCheck checkSWF(std::string const& movie, std::string const& expectedFrames = "", int width = 0, int height = 0);

} // namespace zeltest
