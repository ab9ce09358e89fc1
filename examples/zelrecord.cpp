// The example host: records an area of the screen into a QuickTime movie, the
// way a host application assembles the framework's classes itself: a
// Recorder holding the screen input of the movie route (whole-area grabbing,
// an optional cursor source) that feeds the movie's output controller.
//
//   zelrecord [options]          (zelrecord --help lists them)
//
// SIGINT, SIGTERM or SIGHUP stops the recording and finalizes the movie. A file
// size limit (SIGXFSZ) is not fatal: the write fails and the recording ends
// through its error path with what the movie holds.
// The example host: records an area of the screen into a movie, with system
// sound, a microphone and a camera when asked, the way a host application
// does: it fills a record of capture options, has RecorderBuilder::build
// turn it into a Recorder, and drives that through prepare, start, pause,
// resume and stop. It uses the framework's public headers only.
//
//   zelrecord [options]          (zelrecord --help lists them)
//
// SIGINT, SIGTERM or SIGHUP stops the recording and finalizes the movie. A file
// size limit (SIGXFSZ) is not fatal: the write fails and the recording ends
// through its error path with what the movie holds.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <exception>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/CaptureState.h"
#include "ZELCapture/Displays.h"
#include "ZELCapture/EventLoop.h"
#include "ZELCapture/MediaInput.h"
#include "ZELCapture/Object.h"
#include "ZELCapture/Observer.h"
#include "ZELCapture/Recorder.h"
#include "ZELCapture/RecorderBuilder.h"
#include "ZELCapture/Version.h"
#include "ZELCapture/ZELException.h"

using namespace ZELCapture;

namespace {

constexpr unsigned long fourCharCode(const char (&s)[5])
{
    return static_cast<unsigned long>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[2])) << 8 |
           static_cast<unsigned long>(static_cast<unsigned char>(s[3]));
}

// The image-compression qualities of the record (the platform's scale).
constexpr unsigned long kMinQuality = 0x000, kLowQuality = 0x100, kNormalQuality = 0x200, kHighQuality = 0x300,
                        kMaxQuality = 0x3FF, kLosslessQuality = 0x400;

// The record's fields a user sets, and how this host runs the recording.
struct Options {
    RecorderBuilder::CaptureOptions record;
    double seconds = 5;           // wall-clock time from start to stop; 0: until interrupted
    std::vector<double> pauseAts; // seconds after the start, in order
    double pauseFor = 1;
};

Options defaults()
{
    Options o;
    RecorderBuilder::CaptureOptions& r = o.record;
    r.soundCaptureMethod = 0;
    r.screenCaptureMethod = 1;
    r.outputFile = "recording.mov";
    r.outputFormat = 0;
    r.codecQuality = kHighQuality;
    r.codecType = fourCharCode("avc1");
    r.pixelFormat = fourCharCode("BGRA");
    r.keyFrameRate = 60;
    r.keyFrameDataThreshold = 0.5f;
    r.reserved64 = 0;
    r.width = r.height = 0; // 0: the main display's size
    r.x = r.y = 0;
    r.fps = 30;
    r.cursorCapture = 1;
    r.burnInCursor = true;
    r.audioBitsPerSample = 32;
    r.audioChannels = 2;
    r.audioSampleRate = 44100;
    r.cameraFile = "camera.mov";
    r.cameraCodecQuality = kHighQuality;
    r.cameraCodecType = fourCharCode("avc1");
    r.cameraWidth = 640;
    r.cameraHeight = 480;
    r.cameraFps = 30;
    r.systemAudioFileType = 0;
    return o;
}

void usage(FILE* out)
{
    std::fprintf(out,
                 "usage: zelrecord [options]\n"
                 "The screen:\n"
                 "  --output PATH          screen movie to write (recording.mov)\n"
                 "  --format N             0 QuickTime movie with image compression, 2 KARV stream,\n"
                 "                         3 zel2 screen codec (0)\n"
                 "  --route R              mov (format 0, whole-area grabbing), karv or zel2 (formats\n"
                 "                         2 and 3, changed-rectangle grabbing)\n"
                 "  --capture-method N     1 whole-area grabbing, 3 changed-rectangle grabbing,\n"
                 "                         0 no screen (1)\n"
                 "  --x X --y Y            origin of the area (0, 0)\n"
                 "  --width W --height H   size of the area (the main display's)\n"
                 "  --fps N                frames per second, also of the side files (30)\n"
                 "  --pixel-format F       bgra or rgba (bgra)\n"
                 "  --codec TYPE           image compressor of format 0: png, avc1, jpeg, rle, raw, mp4v (avc1)\n"
                 "  --quality Q            lossless, max, high, normal, low, min or a number (high)\n"
                 "  --key-frame-rate N     key frame at least every N frames (60)\n"
                 "  --key-frame-threshold F  data threshold of the KARV key frames (0.5)\n"
                 "  --cursor-capture N     1 AppKit, 2 QuickDraw, 0 no cursor (1)\n"
                 "  --no-burn-in-cursor    leave the cursor out of the frames\n"
                 "Side files:\n"
                 "  --metadata-dir DIR     side files there (not in /tmp/), and the crash-recovery\n"
                 "                         files DIR/screen.bif (formats 2 and 3) and DIR/camera.bif\n"
                 "Sound and camera:\n"
                 "  --system-audio KIND    record the system sound beside the movie: wav or mov\n"
                 "  --microphone ID        record the microphone with this unique ID into the camera movie\n"
                 "  --mic-channels N --mic-rate HZ --mic-bits N   its format (2, 44100, 32)\n"
                 "  --camera ID            record the camera with this unique ID into the camera movie\n"
                 "  --camera-file PATH     the camera movie (camera.mov)\n"
                 "  --camera-width W --camera-height H --camera-fps N   (640, 480, 30)\n"
                 "  --camera-codec TYPE --camera-quality Q   as --codec and --quality (avc1, high)\n"
                 "The run:\n"
                 "  --seconds S            stop after S seconds, pauses included; 0: on SIGINT only (5)\n"
                 "  --pause-at S           pause S seconds after the start (may be given again)\n"
                 "  --pause-for S          ... for S seconds each (1)\n");
}

[[noreturn]] void badUsage(std::string const& what)
{
    std::fprintf(stderr, "zelrecord: %s\n", what.c_str());
    usage(stderr);
    std::exit(2);
}

double number(char const* text, char const* option)
{
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (!*text || *end || !std::isfinite(value))
        badUsage(std::string("not a number for ") + option + ": " + text);
    return value;
}

unsigned whole(char const* text, char const* option)
{
    double value = number(text, option);
    if (value < 0 || value > 100000 || value != static_cast<double>(static_cast<unsigned>(value)))
        badUsage(std::string("not a whole number for ") + option + ": " + text);
    return static_cast<unsigned>(value);
}

unsigned long codecType(std::string name)
{
    if (name == "rle" || name == "png" || name == "raw")
        name += ' ';
    if (name.size() != 4)
        badUsage("a codec type has four characters: " + name);
    unsigned long code = 0;
    for (char c : name)
        code = code << 8 | static_cast<unsigned char>(c);
    return code;
}

unsigned long codecQuality(std::string const& name, char const* option)
{
    struct Named {
        char const* name;
        unsigned long quality;
    };
    static const Named named[] = {{"lossless", kLosslessQuality}, {"max", kMaxQuality}, {"high", kHighQuality},
                                  {"normal", kNormalQuality},     {"low", kLowQuality}, {"min", kMinQuality}};
    for (Named const& n : named)
        if (name == n.name)
            return n.quality;
    unsigned value = whole(name.c_str(), option);
    if (value > kLosslessQuality)
        badUsage("a quality is at most " + std::to_string(kLosslessQuality));
    return value;
}

Options parse(int argc, char** argv)
{
    Options o = defaults();
    RecorderBuilder::CaptureOptions& r = o.record;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            std::exit(0);
        }
        if (a == "--no-burn-in-cursor") {
            r.burnInCursor = false;
            continue;
        }
        if (i + 1 >= argc)
            badUsage("missing value for " + a);
        char const* v = argv[++i];
        if (a == "--output") r.outputFile = v;
        else if (a == "--format") r.outputFormat = static_cast<int>(whole(v, "--format"));
        else if (a == "--capture-method") r.screenCaptureMethod = static_cast<int>(whole(v, "--capture-method"));
        else if (a == "--route") {
            const std::string name = v;
            if (name == "mov") {
                r.outputFormat = 0;
                r.screenCaptureMethod = 1;
            } else if (name == "karv" || name == "zel2") {
                r.outputFormat = name == "karv" ? 2 : 3;
                r.screenCaptureMethod = 3;
            } else {
                badUsage("a route is mov, karv or zel2: " + name);
            }
        }
        else if (a == "--metadata-dir") r.metaDataDirectory = v;
        else if (a == "--x") r.x = number(v, "--x");
        else if (a == "--y") r.y = number(v, "--y");
        else if (a == "--width") r.width = whole(v, "--width");
        else if (a == "--height") r.height = whole(v, "--height");
        else if (a == "--fps") r.fps = whole(v, "--fps");
        else if (a == "--pixel-format") {
            const std::string f = v;
            if (f != "bgra" && f != "rgba")
                badUsage("--pixel-format must be bgra or rgba");
            r.pixelFormat = f == "bgra" ? fourCharCode("BGRA") : fourCharCode("RGBA");
        }
        else if (a == "--codec") r.codecType = codecType(v);
        else if (a == "--quality") r.codecQuality = codecQuality(v, "--quality");
        else if (a == "--key-frame-rate") r.keyFrameRate = static_cast<long>(whole(v, "--key-frame-rate"));
        else if (a == "--key-frame-threshold") r.keyFrameDataThreshold = static_cast<float>(number(v, "--key-frame-threshold"));
        else if (a == "--cursor-capture") r.cursorCapture = static_cast<int>(whole(v, "--cursor-capture"));
        else if (a == "--system-audio") {
            const std::string kind = v;
            if (kind != "wav" && kind != "mov")
                badUsage("--system-audio must be wav or mov");
            r.soundCaptureMethod |= 2;
            r.systemAudioFileType = kind == "wav" ? 0 : 1;
        }
        else if (a == "--microphone") {
            r.audioInput = v;
            r.soundCaptureMethod |= 1;
        }
        else if (a == "--mic-channels") r.audioChannels = whole(v, "--mic-channels");
        else if (a == "--mic-rate") r.audioSampleRate = whole(v, "--mic-rate");
        else if (a == "--mic-bits") r.audioBitsPerSample = whole(v, "--mic-bits");
        else if (a == "--camera") r.cameraInput = v;
        else if (a == "--camera-file") r.cameraFile = v;
        else if (a == "--camera-width") r.cameraWidth = whole(v, "--camera-width");
        else if (a == "--camera-height") r.cameraHeight = whole(v, "--camera-height");
        else if (a == "--camera-fps") r.cameraFps = whole(v, "--camera-fps");
        else if (a == "--camera-codec") r.cameraCodecType = codecType(v);
        else if (a == "--camera-quality") r.cameraCodecQuality = codecQuality(v, "--camera-quality");
        else if (a == "--seconds") o.seconds = number(v, "--seconds");
        else if (a == "--pause-at") o.pauseAts.push_back(number(v, "--pause-at"));
        else if (a == "--pause-for") o.pauseFor = number(v, "--pause-for");
        else badUsage("unknown option " + a);
    }
    if (r.fps < 1 || r.fps > 1000)
        badUsage("--fps must be 1 to 1000");
    if (o.seconds < 0 || o.pauseFor < 0)
        badUsage("times must not be negative");
    if (r.cursorCapture < 0 || r.cursorCapture > 2)
        badUsage("--cursor-capture must be 0, 1 or 2");
    for (double at : o.pauseAts) {
        if (at < 0)
            badUsage("times must not be negative");
        if (o.seconds > 0 && at >= o.seconds)
            badUsage("--pause-at must come before --seconds ends the recording");
    }
    std::sort(o.pauseAts.begin(), o.pauseAts.end());
    return o;
}

std::atomic<bool> g_interrupted{false};

void onSignal(int) { g_interrupted.store(true); }

char const* stateName(int state)
{
    switch (state) {
    case Prepared: return "prepared";
    case Running: return "running";
    case Paused: return "paused";
    case Stopped: return "stopped";
    case Errored: return "errored";
    default: return "unknown";
    }
}

using Clock = std::chrono::steady_clock;

// Prints every state change; notes a failure so the main loop ends.
class StatePrinter : public ZELCapture::Observer {
public:
    explicit StatePrinter(Recorder* recorder) : m_recorder(recorder) {}
    void stateChanged() override
    {
        int state = m_recorder->state();
        std::printf("state: %s\n", stateName(state));
        std::fflush(stdout);
        if (state == Errored && !m_errored.load()) {
            m_erroredAt.store(Clock::now());
            m_errored.store(true);
        }
    }
    bool errored() const { return m_errored.load(); }
    // When the recording failed; meaningful once errored().
    Clock::time_point erroredAt() const { return m_erroredAt.load(); }

private:
    Recorder* m_recorder;
    std::atomic<Clock::time_point> m_erroredAt{Clock::time_point()};
    std::atomic<bool> m_errored{false};
};

std::string fourCC(unsigned long code)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((code >> shift) & 0xff);
    return s;
}

// Keeps the host's thread serving its event loop until `until`, an interrupt
// or a failure; a default `until` waits for the interrupt or the failure.
void waitUntil(Clock::time_point until, StatePrinter const& printer)
{
    while (!g_interrupted.load() && !printer.errored() && (until == Clock::time_point() || Clock::now() < until))
        runEventLoop(0.02);
}

Clock::time_point after(Clock::time_point from, double seconds)
{
    return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Makes the metadata folder when it is missing, readable by its user only
// (the side and recovery files tell what the user recorded).
void makeMetaDataDirectory(std::string const& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw ZELException("cannot create the metadata folder \"" + path + "\": " + std::strerror(errno));
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw ZELException("the metadata folder \"" + path + "\" is not a folder");
}

// Every handler of the recording; the screen movie's first when there is a screen.
std::set<CaptureHandler*> handlersOf(Recorder* recorder)
{
    std::set<CaptureHandler*> handlers;
    for (MediaInput* input : recorder->inputs())
        input->getCaptureHandlers(&handlers);
    return handlers;
}

CaptureHandler* screenMovieOf(Recorder* recorder, RecorderBuilder::CaptureOptions const& r)
{
    if (r.screenCaptureMethod == 0 || recorder->inputs().empty())
        return nullptr;
    std::set<CaptureHandler*> handlers;
    recorder->inputs().front()->getCaptureHandlers(&handlers); // build adds the screen input first
    return handlers.empty() ? nullptr : *handlers.begin();
}

int record(Options o)
{
    RecorderBuilder::CaptureOptions& r = o.record;
    if (r.screenCaptureMethod != 0) {
        if (r.width == 0 || r.height == 0) {
            unsigned width = 0, height = 0;
            if (!mainDisplaySize(&width, &height))
                throw ZELException("no display to record (is DISPLAY set?)");
            if (r.width == 0)
                r.width = width;
            if (r.height == 0)
                r.height = height;
        }
        // An area on no display would record black frames: refuse it before any
        // file is made.
        if (!areaIsOnADisplay(r.x, r.y, r.width, r.height)) {
            std::fprintf(stderr, "zelrecord: the area %g,%g %ux%u lies on no display\n", r.x, r.y, r.width, r.height);
            return 2;
        }
    }
    // A record the builder refuses makes no folder either.
    RecorderBuilder::validate(r);
    if (!r.metaDataDirectory.empty())
        makeMetaDataDirectory(r.metaDataDirectory);
    std::printf("ZELCapture %s\n", versionString());
    std::cout << r;
    std::printf("output: %s\ncodec type: '%s'\nkey frame rate: %ld\nburn in cursor: %s\n", r.outputFile.c_str(),
                fourCC(r.codecType).c_str(), r.keyFrameRate, r.burnInCursor ? "yes" : "no");
    if (!r.metaDataDirectory.empty())
        std::printf("metadata folder: %s\n", r.metaDataDirectory.c_str());
    std::fflush(stdout);

    Recorder* recorder = RecorderBuilder::build(r); // count 0: this host takes it
    recorder->retain();
    StatePrinter printer(recorder);
    recorder->attachObserver(&printer);
    CaptureHandler* screenMovie = screenMovieOf(recorder, r);
    int status = 0;
    bool stopped = false;
    try {
        recorder->prepareRecording();
        // Each segment runs from the return of the start or resume to the call
        // of the pause or stop: the span the movie holds (the framework ends a
        // segment as the call begins).
        std::vector<double> segments;
        const Clock::time_point start = Clock::now();
        recorder->startRecording();
        Clock::time_point runningSince = Clock::now();
        bool segmentOpen = true; // running since runningSince
        for (double at : o.pauseAts) {
            waitUntil(after(start, at), printer);
            if (g_interrupted.load() || printer.errored())
                break;
            const Clock::time_point pausing = Clock::now();
            recorder->pauseRecording();
            segments.push_back(std::chrono::duration<double>(pausing - runningSince).count());
            segmentOpen = false;
            waitUntil(after(Clock::now(), o.pauseFor), printer);
            if (g_interrupted.load() || printer.errored())
                break; // stopped while paused
            recorder->unpauseRecording();
            runningSince = Clock::now();
            segmentOpen = true;
        }
        waitUntil(o.seconds > 0 ? after(start, o.seconds) : Clock::time_point(), printer);
        if (g_interrupted.load())
            std::printf("interrupted: stopping\n");
        const bool running = recorder->state() == Running;
        const Clock::time_point stopping = Clock::now();
        recorder->stopRecording();
        stopped = true;
        if (running)
            segments.push_back(std::chrono::duration<double>(stopping - runningSince).count());
        else if (printer.errored() && segmentOpen) // recorded up to the failure
            segments.push_back(std::max(0.0, std::chrono::duration<double>(printer.erroredAt() - runningSince).count()));
        double recorded = 0;
        long expected = 0;
        for (double segment : segments) {
            recorded += segment;
            expected += std::lround(segment * r.fps); // each segment holds its periods to the nearest one
        }
        const int written = screenMovie ? screenMovie->getNumScreenFramesWritten() : 0;
        std::printf("recorded seconds: %.3f\nframes written: %d of %ld expected (%ld dropped)\n", recorded, written,
                    expected, std::max(0L, expected - long(written)));
        if (printer.errored()) {
            std::fprintf(stderr, "zelrecord: the recording failed\n");
            status = 1;
        }
    } catch (std::exception const& e) {
        std::fprintf(stderr, "zelrecord: %s\n", e.what());
        status = 1;
        try {
            if (recorder->state() == Running || recorder->state() == Paused) {
                recorder->stopRecording();
                stopped = true;
            }
        } catch (std::exception const& again) {
            std::fprintf(stderr, "zelrecord: stopping: %s\n", again.what());
        }
    }
    // Whatever happened, the files on disk are closed and playable.
    if (!stopped) {
        for (CaptureHandler* handler : handlersOf(recorder)) {
            try {
                handler->stopCapture();
            } catch (std::exception const& e) {
                std::fprintf(stderr, "zelrecord: finalizing the files: %s\n", e.what());
                status = 1;
            }
        }
    }
    recorder->detachObserver(&printer);
    recorder->release();
    std::fflush(stdout);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    Options options = parse(argc, argv);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGXFSZ, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        return record(options);
    } catch (std::exception const& e) {
        std::fprintf(stderr, "zelrecord: %s\n", e.what());
        return 1;
    }
}
