#include "support/MovieProbe.h"

#include <md5.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "support/TestSupport.h"

namespace zeltest {
namespace {

std::map<std::string, std::string> fields(std::string const& line)
{
    std::map<std::string, std::string> out;
    std::stringstream ss(line);
    std::string item;
    while (std::getline(ss, item, '|')) {
        auto eq = item.find('=');
        if (eq != std::string::npos)
            out[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return out;
}

int64_t number(std::map<std::string, std::string> const& f, std::string const& key, int64_t fallback = -1)
{
    auto it = f.find(key);
    if (it == f.end() || it->second == "N/A" || it->second.empty())
        return fallback;
    return std::stoll(it->second);
}

// ffprobe's hex dump: "00000000: 0102 0304 ...  text" lines.
std::string parseHexDump(std::string const& dump)
{
    std::string bytes;
    std::stringstream ss(dump);
    std::string line;
    while (std::getline(ss, line)) {
        auto colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        std::string hex = line.substr(colon + 2, 40);
        for (size_t i = 0; i + 1 < hex.size();) {
            if (hex[i] == ' ') {
                ++i;
                continue;
            }
            bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return bytes;
}

} // namespace

std::vector<ProbePacket> probePackets(std::string const& path, bool withData)
{
    std::vector<std::string> args = {"ffprobe", "-v", "error", "-ignore_editlist", "1", "-show_packets"};
    if (withData)
        args.push_back("-show_data");
    args.insert(args.end(), {"-of", "default", path});
    CommandResult r = run(args);
    if (r.exitCode != 0)
        throw std::runtime_error("ffprobe failed: " + r.output);
    std::vector<ProbePacket> packets;
    std::stringstream ss(r.output);
    std::string line;
    std::map<std::string, std::string> f;
    std::string dump;
    bool inData = false;
    while (std::getline(ss, line)) {
        if (line == "[PACKET]") {
            f.clear();
            dump.clear();
            continue;
        }
        if (line == "[/PACKET]") {
            ProbePacket p;
            p.stream = int(number(f, "stream_index"));
            p.pts = number(f, "pts");
            p.dts = number(f, "dts");
            p.duration = number(f, "duration", 0);
            p.size = number(f, "size");
            p.pos = number(f, "pos");
            p.key = f["flags"].find('K') != std::string::npos;
            p.data = parseHexDump(dump);
            packets.push_back(std::move(p));
            inData = false;
            continue;
        }
        if (line == "data=") {
            inData = true;
            continue;
        }
        if (inData && line.find(": ") == 8) {
            dump += line + "\n";
            continue;
        }
        inData = false;
        auto eq = line.find('=');
        if (eq != std::string::npos)
            f[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return packets;
}

std::vector<std::map<std::string, std::string>> probeStreams(std::string const& path)
{
    CommandResult r = run({"ffprobe", "-v", "error", "-show_streams", "-of", "compact", path});
    if (r.exitCode != 0)
        throw std::runtime_error("ffprobe failed: " + r.output);
    std::vector<std::map<std::string, std::string>> streams;
    std::stringstream ss(r.output);
    std::string line;
    while (std::getline(ss, line))
        if (line.rfind("stream|", 0) == 0)
            streams.push_back(fields(line));
    return streams;
}

std::vector<std::vector<ProbeEdit>> probeEditLists(std::string const& path)
{
    CommandResult r = run({"ffprobe", "-v", "trace", path});
    std::vector<std::vector<ProbeEdit>> lists;
    std::stringstream ss(r.output);
    std::string line;
    while (std::getline(ss, line)) {
        if (line.find("type:'trak'") != std::string::npos)
            lists.emplace_back();
        auto d = line.find("duration=");
        auto t = line.find(" time=");
        auto rate = line.find(" rate=");
        if (d == std::string::npos || t == std::string::npos || rate == std::string::npos || lists.empty())
            continue;
        ProbeEdit e;
        e.duration = std::stoll(line.substr(d + 9));
        e.mediaTime = std::stoll(line.substr(t + 6));
        e.rate = std::stod(line.substr(rate + 6));
        lists.back().push_back(e);
    }
    return lists;
}

std::vector<std::string> frameMD5s(std::string const& path, std::string const& pixelFormat)
{
    CommandResult r = run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", path, "-map", "0:v:0",
                           "-fps_mode", "passthrough", "-pix_fmt", pixelFormat, "-f", "framemd5", "-"});
    if (r.exitCode != 0)
        throw std::runtime_error("ffmpeg failed: " + r.output);
    std::vector<std::string> sums;
    std::stringstream ss(r.output);
    std::string line;
    while (std::getline(ss, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto comma = line.rfind(',');
        if (comma == std::string::npos)
            continue;
        std::string sum = line.substr(comma + 1);
        sum.erase(0, sum.find_first_not_of(' '));
        sums.push_back(sum);
    }
    return sums;
}

std::string md5Hex(const void* data, size_t size)
{
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, static_cast<const uint8_t*>(data), size);
    uint8_t digest[16];
    MD5Final(digest, &ctx);
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

} // namespace zeltest
