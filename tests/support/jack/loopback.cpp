// A loop-back sound device: whatever is played into its input ports comes out
// of its output ports. With --record FILE it also writes what it is given, as
// interleaved 32-bit float frames, to FILE (the test's ear on "the user's output").
//
//   zel_jack_loopback --name Soundflower [--inputs 2] [--outputs 2] [--record FILE]
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "JackClientCommon.h"

namespace {

struct LoopBack {
    std::vector<jack_port_t*> in;
    std::vector<jack_port_t*> out;
    jack_ringbuffer_t* record = nullptr;
    std::vector<float> frame;
};

int process(jack_nframes_t frames, void* arg)
{
    auto* lb = static_cast<LoopBack*>(arg);
    for (size_t i = 0; i < lb->out.size(); ++i) {
        auto* out = static_cast<float*>(jack_port_get_buffer(lb->out[i], frames));
        if (i < lb->in.size())
            std::memcpy(out, jack_port_get_buffer(lb->in[i], frames), frames * sizeof(float));
        else
            std::memset(out, 0, frames * sizeof(float));
    }
    if (lb->record) {
        size_t channels = lb->in.size();
        std::vector<float*> in(channels);
        for (size_t c = 0; c < channels; ++c)
            in[c] = static_cast<float*>(jack_port_get_buffer(lb->in[c], frames));
        for (jack_nframes_t f = 0; f < frames; ++f) {
            if (jack_ringbuffer_write_space(lb->record) < channels * sizeof(float))
                break;
            for (size_t c = 0; c < channels; ++c)
                lb->frame[c] = in[c][f];
            jack_ringbuffer_write(lb->record, reinterpret_cast<const char*>(lb->frame.data()),
                                  channels * sizeof(float));
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    zeljack::Arguments args(argc, argv);
    LoopBack lb;
    jack_client_t* client = zeljack::openClient(args.get("name", "Soundflower"));
    lb.in = zeljack::registerPorts(client, "in", args.getInt("inputs", 2), JackPortIsInput);
    lb.out = zeljack::registerPorts(client, "out", args.getInt("outputs", 2), JackPortIsOutput);
    lb.frame.resize(lb.in.size());
    std::string path = args.get("record", "");
    FILE* file = nullptr;
    if (!path.empty()) {
        file = std::fopen(path.c_str(), "wb");
        if (!file) {
            std::perror(path.c_str());
            return 2;
        }
        lb.record = jack_ringbuffer_create(size_t(jack_get_sample_rate(client)) * 10 * lb.in.size() * sizeof(float));
    }
    jack_set_process_callback(client, &process, &lb);
    std::atomic<bool> stop{false};
    std::thread writer;
    if (file)
        writer = std::thread([&] {
            std::vector<char> chunk(1 << 16);
            for (;;) {
                bool last = stop;
                size_t n;
                while ((n = jack_ringbuffer_read(lb.record, chunk.data(), chunk.size())) > 0)
                    std::fwrite(chunk.data(), 1, n, file);
                std::fflush(file);
                if (last)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    zeljack::activate(client);
    zeljack::runUntilSignalled(client);
    if (file) {
        stop = true;
        writer.join();
        std::fclose(file);
    }
    return 0;
}
