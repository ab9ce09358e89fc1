#include "support/SWFProbe.h"

#include <sstream>

#include "support/TestSupport.h"

namespace zeltest {

namespace {

// One "key=value" line per field; tags begin with "tag <name>".
const char* kDumper = R"(
import os, sys
from yaswfp import swfparser
def flat(prefix, value, out):
    if isinstance(value, swfparser.SWFObject):
        out.append((prefix + ("." if prefix else "") + "name", value.name))
        for name in value._attribs:
            flat(prefix + ("." if prefix else "") + name, getattr(value, name), out)
    elif isinstance(value, list):
        for i, item in enumerate(value):
            flat(prefix + "[%d]" % i, item, out)
    elif isinstance(value, (bytes, bytearray)):
        out.append((prefix, value.hex()))
    else:
        out.append((prefix, str(value)))
path = sys.argv[1]
try:
    with open(path, "rb") as fh:
        parser = swfparser.SWFParser(fh)
        end = fh.tell()
except Exception as e:
    print("error " + type(e).__name__ + ": " + str(e))
    sys.exit(0)
out = []
flat("", parser.header, out)
for key, value in out:
    print("header %s=%s" % (key, value))
for tag in parser.tags:
    kind = type(tag).__name__
    name = tag.name if kind not in ("FailingObject",) else "FailingObject:" + tag.name
    print("tag " + name)
    out = []
    flat("", tag, out)
    for key, value in out:
        print("field %s=%s" % (key, value))
print("end %d %d" % (end, os.path.getsize(path)))
)";

} // namespace

SWFParse parseSWFWithYaswfp(std::string const& path)
{
    SWFParse parse;
    CommandResult result = run({"/usr/bin/python3", "-c", kDumper, path});
    if (result.exitCode != 0) {
        parse.error = "python exited with " + std::to_string(result.exitCode) + ": " + result.output;
        return parse;
    }
    std::istringstream lines(result.output);
    std::string line;
    bool sawEnd = false;
    while (std::getline(lines, line)) {
        auto space = line.find(' ');
        std::string kind = line.substr(0, space);
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        auto eq = rest.find('=');
        if (kind == "error") {
            parse.error = rest;
        } else if (kind == "header" && eq != std::string::npos) {
            parse.header[rest.substr(0, eq)] = rest.substr(eq + 1);
        } else if (kind == "tag") {
            parse.tags.push_back({rest, {}});
        } else if (kind == "field" && eq != std::string::npos && !parse.tags.empty()) {
            parse.tags.back().fields[rest.substr(0, eq)] = rest.substr(eq + 1);
        } else if (kind == "end") {
            long long at = 0, size = -1;
            std::istringstream(rest) >> at >> size;
            parse.endAtFileEnd = at == size;
            sawEnd = true;
        }
    }
    if (parse.error.empty() && !sawEnd)
        parse.error = "no result from yaswfp: " + result.output;
    return parse;
}

std::string hexBytes(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        if (i)
            out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string inflateWithPython(std::vector<uint8_t> const& data)
{
    TempDir dir;
    std::string in = dir.file("deflated"), out = dir.file("inflated");
    writeFile(in, std::string(data.begin(), data.end()));
    CommandResult result = run({"/usr/bin/python3", "-c",
                                "import sys, zlib\n"
                                "open(sys.argv[2], 'wb').write(zlib.decompress(open(sys.argv[1], 'rb').read()))",
                                in, out});
    if (result.exitCode != 0)
        return "error: " + result.output;
    return readFile(out);
}

std::vector<int16_t> decodeSWFSound(std::string const& path)
{
    TempDir dir;
    std::string raw = dir.file("sound.s16");
    CommandResult result = run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:a:0", "-f", "s16le",
                                "-acodec", "pcm_s16le", "-ac", "1", raw});
    if (result.exitCode != 0)
        return {};
    std::string bytes = readFile(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
    return samples;
}

} // namespace zeltest
