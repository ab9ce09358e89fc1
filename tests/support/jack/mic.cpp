// A test microphone: a sound device with output ports only, playing a sine
// tone or a sample-counter ramp (channel 1 holds the frame number, channel 2
// its negation, both as floats, wrapping at 2^24 where floats stay exact).
//
//   zel_jack_mic --name TestMic [--mode ramp|tone] [--freq 1000] [--channels 2]
#include <cmath>
#include <cstdint>
#include <string>

#include "JackClientCommon.h"

namespace {

struct Mic {
    std::vector<jack_port_t*> out;
    bool ramp = true;
    double phaseStep = 0;
    uint64_t frame = 0;
};

int process(jack_nframes_t frames, void* arg)
{
    auto* mic = static_cast<Mic*>(arg);
    for (size_t c = 0; c < mic->out.size(); ++c) {
        auto* out = static_cast<float*>(jack_port_get_buffer(mic->out[c], frames));
        for (jack_nframes_t f = 0; f < frames; ++f) {
            uint64_t n = mic->frame + f;
            float value = mic->ramp ? float(n % 16777216u) : float(0.5 * std::sin(mic->phaseStep * double(n)));
            out[f] = c % 2 == 0 ? value : -value;
        }
    }
    mic->frame += frames;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    zeljack::Arguments args(argc, argv);
    Mic mic;
    jack_client_t* client = zeljack::openClient(args.get("name", "TestMic"));
    mic.out = zeljack::registerPorts(client, "capture", args.getInt("channels", 2), JackPortIsOutput);
    mic.ramp = args.get("mode", "ramp") == "ramp";
    mic.phaseStep = 2 * M_PI * args.getInt("freq", 1000) / double(jack_get_sample_rate(client));
    jack_set_process_callback(client, &process, &mic);
    zeljack::activate(client);
    zeljack::runUntilSignalled(client);
    return 0;
}
