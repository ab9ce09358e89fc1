// Reads movies back with ffprobe and ffmpeg: packets as the sample tables
// give them, streams, the edit lists ffprobe traces, and per-frame MD5s.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zeltest {

struct ProbePacket {
    int stream = -1;
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;
    int64_t size = 0;
    int64_t pos = -1;
    bool key = false;
    std::string data; // the packet's bytes, when asked for
};

// ffprobe -ignore_editlist 1 -show_packets: every sample in the tables.
std::vector<ProbePacket> probePackets(std::string const& path, bool withData = false);

// ffprobe -show_streams: one key -> value map per stream.
std::vector<std::map<std::string, std::string>> probeStreams(std::string const& path);

struct ProbeEdit {
    int64_t duration; // movie units
    int64_t mediaTime;
    double rate;
};
// The edit list entries of each track, in track order, from ffprobe -v trace.
std::vector<std::vector<ProbeEdit>> probeEditLists(std::string const& path);

// ffmpeg -f framemd5 of the first video stream decoded to `pixelFormat`
// (an ffmpeg pixel-format name), one MD5 per frame, in order. Edits are
// ignored so every stored frame is listed.
std::vector<std::string> frameMD5s(std::string const& path, std::string const& pixelFormat);

// MD5 of a byte block, as lowercase hex.
std::string md5Hex(const void* data, size_t size);

} // namespace zeltest
