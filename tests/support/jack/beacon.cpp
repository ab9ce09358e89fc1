// An A/V beacon for the synchronisation tests: once a second it plays a
// 0.1 s 1 kHz beep into a sound device's input ports and, at the instant a
// capture device would have recorded the beep's first sample, shows a white
// square on the screen for 0.1 s (black otherwise). The beeps sit on exact frames of the JACK
// clock; the square follows that clock's time.
//
//   zel_av_beacon --device Soundflower --x X --y Y --size S --times FILE
//
// FILE receives three numbers: the JACK clock's microseconds of beep 0 (about
// a second after "ready"; beep k comes k seconds after it), and a reading of
// the JACK clock and of std::chrono::steady_clock (microseconds) taken
// together, so a test can place the beeps on its own clock.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "JackClientCommon.h"

namespace {

constexpr double kBeepSeconds = 0.1;
constexpr double kFrequency = 1000;

struct Beacon {
    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> out;
    std::atomic<bool> placed{false};
    std::atomic<jack_nframes_t> firstBeep{0}; // frame of beep 0, on the JACK clock
    jack_nframes_t rate = 44100;
};

int process(jack_nframes_t frames, void* arg)
{
    auto* b = static_cast<Beacon*>(arg);
    const jack_nframes_t cycleStart = jack_last_frame_time(b->client);
    if (!b->placed.load()) {
        b->firstBeep.store(cycleStart + b->rate); // a second from now
        b->placed.store(true);
    }
    const jack_nframes_t first = b->firstBeep.load();
    const jack_nframes_t beepFrames = jack_nframes_t(kBeepSeconds * b->rate);
    for (jack_port_t* port : b->out) {
        auto* out = static_cast<float*>(jack_port_get_buffer(port, frames));
        for (jack_nframes_t f = 0; f < frames; ++f) {
            const jack_nframes_t now = cycleStart + f;
            float value = 0;
            if (int32_t(now - first) >= 0) {
                const jack_nframes_t intoSecond = (now - first) % b->rate;
                if (intoSecond < beepFrames)
                    value = float(0.5 * std::sin(2 * M_PI * kFrequency * double(intoSecond) / double(b->rate)));
            }
            out[f] = value;
        }
    }
    return 0;
}

void show(Display* display, Window window, unsigned long colour)
{
    XSetWindowBackground(display, window, colour);
    XClearWindow(display, window);
    XSync(display, False);
}

} // namespace

int main(int argc, char** argv)
{
    zeljack::Arguments args(argc, argv);
    const std::string device = args.get("device", "Soundflower");
    const std::string timesPath = args.get("times", "");
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "zel_av_beacon: no display\n");
        return 2;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    const int size = args.getInt("size", 32);
    Window window = XCreateWindow(display, RootWindow(display, screen), args.getInt("x", 0), args.getInt("y", 0),
                                  unsigned(size), unsigned(size), 0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    XSync(display, False);

    Beacon beacon;
    beacon.client = zeljack::openClient("zel-beacon");
    beacon.rate = jack_get_sample_rate(beacon.client);
    beacon.out = zeljack::registerPorts(beacon.client, "out", 2, JackPortIsOutput);
    jack_set_process_callback(beacon.client, &process, &beacon);
    zeljack::activate(beacon.client);
    for (int c = 0; c < 2; ++c)
        jack_connect(beacon.client, jack_port_name(beacon.out[size_t(c)]),
                     (device + ":in_" + std::to_string(c + 1)).c_str());
    while (!beacon.placed.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const jack_time_t firstBeep = jack_frames_to_time(beacon.client, beacon.firstBeep.load());
    const jack_time_t jackNow = jack_get_time();
    const auto steadyNow = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    if (FILE* f = std::fopen(timesPath.c_str(), "w")) {
        std::fprintf(f, "%llu %llu %lld\n", static_cast<unsigned long long>(firstBeep),
                     static_cast<unsigned long long>(jackNow), static_cast<long long>(steadyNow));
        std::fclose(f);
    }

    // The square follows the beeps on the JACK clock (CLOCK_MONOTONIC
    // microseconds), a period early: what a client reads in the cycle at frame
    // time C a capture device recorded in the period before C, but the beep
    // written into the loop-back device in that cycle reaches the recorder in
    // the same cycle, as if it had been captured a period before its frame
    // time. The square shows at that capture instant.
    const jack_time_t period = jack_time_t(1e6 * double(jack_get_buffer_size(beacon.client)) / double(beacon.rate));
    std::atomic<bool> done{false};
    std::thread flasher([&] {
        for (jack_time_t k = 0; !done.load(); ++k) {
            const jack_time_t on = firstBeep - period + k * 1000000;
            while (!done.load() && jack_get_time() < on)
                std::this_thread::sleep_for(std::chrono::microseconds(std::min<jack_time_t>(500, on - jack_get_time())));
            show(display, window, WhitePixel(display, screen));
            const jack_time_t off = on + jack_time_t(kBeepSeconds * 1e6);
            while (!done.load() && jack_get_time() < off)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            show(display, window, BlackPixel(display, screen));
        }
    });
    zeljack::runUntilSignalled(beacon.client);
    done.store(true);
    flasher.join();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
