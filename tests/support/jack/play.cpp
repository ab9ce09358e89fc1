// Plays a WAV file into the system's current default output device (as the
// framework's Core Audio layer reports it), like any program that plays sound,
// and exits when the file has been played.
//
//   zel_jack_play FILE.wav
#include <audiofile.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "JackClientCommon.h"
#include "platform/coreaudio/CoreAudio.h"

namespace {

struct Player {
    std::vector<jack_port_t*> out;
    std::vector<float> samples; // interleaved
    size_t channels = 0;
    size_t position = 0; // in frames
    std::atomic<bool> done{false};
};

int process(jack_nframes_t frames, void* arg)
{
    auto* p = static_cast<Player*>(arg);
    size_t total = p->samples.size() / p->channels;
    for (size_t c = 0; c < p->channels; ++c) {
        auto* out = static_cast<float*>(jack_port_get_buffer(p->out[c], frames));
        for (jack_nframes_t f = 0; f < frames; ++f) {
            size_t at = p->position + f;
            out[f] = at < total ? p->samples[at * p->channels + c] : 0.0f;
        }
    }
    p->position += frames;
    if (p->position >= total + frames) // one period of silence after the end
        p->done = true;
    return 0;
}

// The JACK client behind the default output device.
std::string defaultOutputClient()
{
    AudioDeviceID device = kAudioDeviceUnknown;
    uint32_t size = sizeof device;
    if (AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &device) != 0
        || device == kAudioDeviceUnknown)
        return {};
    char name[256] = {};
    size = sizeof name;
    if (AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyDeviceName, &size, name) != 0)
        return {};
    return name;
}

std::string regexQuoted(std::string const& text)
{
    std::string quoted;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            quoted += '\\';
        quoted += c;
    }
    return quoted;
}

} // namespace

int main(int argc, char** argv)
{
    zeljack::Arguments args(argc, argv);
    if (args.plain.empty()) {
        std::fprintf(stderr, "usage: zel_jack_play FILE.wav\n");
        return 2;
    }
    AFfilehandle file = afOpenFile(args.plain[0].c_str(), "r", nullptr);
    if (file == AF_NULL_FILEHANDLE) {
        std::fprintf(stderr, "cannot read %s\n", args.plain[0].c_str());
        return 2;
    }
    afSetVirtualSampleFormat(file, AF_DEFAULT_TRACK, AF_SAMPFMT_FLOAT, 32);
    Player player;
    player.channels = size_t(afGetVirtualChannels(file, AF_DEFAULT_TRACK));
    AFframecount frames = afGetFrameCount(file, AF_DEFAULT_TRACK);
    player.samples.resize(size_t(frames) * player.channels);
    AFframecount got = afReadFrames(file, AF_DEFAULT_TRACK, player.samples.data(), int(frames));
    player.samples.resize(size_t(std::max<AFframecount>(got, 0)) * player.channels);
    afCloseFile(file);
    if (player.channels == 0 || player.samples.empty()) {
        std::fprintf(stderr, "no sound in %s\n", args.plain[0].c_str());
        return 2;
    }

    std::string device = defaultOutputClient();
    if (device.empty()) {
        std::fprintf(stderr, "there is no default output device\n");
        return 3;
    }
    jack_client_t* client = zeljack::openClient("zel-player-" + std::to_string(getpid()));
    player.out = zeljack::registerPorts(client, "out", int(player.channels), JackPortIsOutput);
    jack_set_process_callback(client, &process, &player);
    zeljack::activate(client);
    const char** targets = jack_get_ports(client, ("^" + regexQuoted(device) + ":").c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                          JackPortIsInput);
    for (size_t c = 0; targets && c < player.channels && targets[c]; ++c)
        jack_connect(client, jack_port_name(player.out[c]), targets[c]);
    if (targets)
        jack_free(targets);
    std::fprintf(stderr, "zel_jack_play: playing into %s\n", device.c_str());
    zeljack::runUntilSignalled(client, &player.done);
    return 0;
}
