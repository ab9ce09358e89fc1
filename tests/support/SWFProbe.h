// Reads SWF movies with tools nobody here wrote: Debian's python3-yaswfp
// (run with the system Python) for the tags and their fields, ffprobe and
// ffmpeg for the streams and the decoded sound.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zeltest {

struct SWFTag {
    std::string name;                          // yaswfp's name ("DefineShape3", "UnknownObject" ...)
    std::map<std::string, std::string> fields; // flattened: "Shapes.ShapeRecords[0].MoveDeltaX" -> "220";
                                               // every record's yaswfp name as "....name"
    std::string field(std::string const& key) const
    {
        auto it = fields.find(key);
        return it == fields.end() ? "<none>" : it->second;
    }
};

struct SWFParse {
    std::string error;                          // empty when yaswfp parsed the movie
    std::map<std::string, std::string> header;  // "Signature", "Version", "FileLength", "FrameSize" ("(Xmin, Xmax, Ymin, Ymax)") ...
    std::vector<SWFTag> tags;                   // every tag before the End tag
    bool endAtFileEnd = false;                  // the End tag was the file's last two bytes
};

// Parses `path` with yaswfp. A tag yaswfp could not read in full is named
// "FailingObject:<tag>"; a tag it does not decode keeps its raw payload in
// the field "raw_payload" as hex.
SWFParse parseSWFWithYaswfp(std::string const& path);

// "0A 1B ..." (upper-case hex, one space between bytes), for golden-byte tables.
std::string hexBytes(const uint8_t* data, size_t size);
inline std::string hexBytes(std::vector<uint8_t> const& bytes) { return hexBytes(bytes.data(), bytes.size()); }

// Python's zlib.decompress of `data`, as bytes; "error: ..." when zlib rejects it.
std::string inflateWithPython(std::vector<uint8_t> const& data);

// ffmpeg's decode of the first audio stream as 16-bit mono samples.
std::vector<int16_t> decodeSWFSound(std::string const& path);

} // namespace zeltest
