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
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "ZELCapture/CaptureState.h"
#include "ZELCapture/Observer.h"
#include "ZELCapture/Recorder.h"
#include "ZELCapture/Version.h"
#include "ZELCapture/ZELException.h"
#include "core/cursor/CGSLiveCursorProperties.h"
#include "core/position/CapturePosition.h"
#include "core/screen/FullFrameCapture.h"
#include "core/foundation/ImageFormat.h"
#include "core/cursor/MouseLocationCapture.h"
#include "core/cursor/NSCursorCapture.h"
#include "core/cursor/QDCursorCapture.h"
#include "output/actors/ActorScreenInputToMOVHandler.h"
#include "output/RealTimeQTCapture.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/coregraphics/CGDisplay.h"
#include "platform/corefoundation/CFTime.h"
#include "platform/quicktime/ImageCompression.h"

using namespace ZELCapture;

namespace {

constexpr uint32_t kBGRA = 0x42475241; // 'BGRA'

// The fields of a recording's capture options this host uses.
struct Options {
    std::string outputFile = "recording.mov";
    std::string metaDataDirectory; // recovery file "screen.bif" there; none when empty
    double x = 0, y = 0;
    unsigned width = 0, height = 0; // 0: the main display's size
    unsigned fps = 30;
    unsigned long codecType = FOUR_CHAR_CODE("avc1");
    unsigned long codecQuality = codecHighQuality;
    long keyFrameRate = 60;
    int cursorCapture = 1; // 1 AppKit, 2 QuickDraw, other: none
    bool burnInCursor = true;
    double seconds = 5;           // wall-clock time from start to stop; 0: until interrupted
    std::vector<double> pauseAts; // seconds after the start, in order
    double pauseFor = 1;
};

void usage(FILE* out)
{
    std::fprintf(out,
                 "usage: zelrecord [options]\n"
                 "  --output PATH          movie to write (recording.mov)\n"
                 "  --metadata-dir DIR     write the crash-recovery file DIR/screen.bif\n"
                 "  --x X --y Y            origin of the area (0, 0)\n"
                 "  --width W --height H   size of the area (the main display's)\n"
                 "  --fps N                frames per second (30)\n"
                 "  --codec TYPE           image compressor: png, avc1, jpeg, rle, raw, mp4v (avc1)\n"
                 "  --quality Q            lossless, max, high, normal, low, min or a number (high)\n"
                 "  --key-frame-rate N     key frame at least every N frames (60)\n"
                 "  --cursor-capture N     1 AppKit, 2 QuickDraw, 0 no cursor (1)\n"
                 "  --no-burn-in-cursor    leave the cursor out of the frames\n"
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

unsigned long codecQuality(std::string const& name)
{
    struct Named {
        char const* name;
        unsigned long quality;
    };
    static const Named named[] = {{"lossless", codecLosslessQuality}, {"max", codecMaxQuality},
                                  {"high", codecHighQuality},         {"normal", codecNormalQuality},
                                  {"low", codecLowQuality},           {"min", codecMinQuality}};
    for (Named const& n : named)
        if (name == n.name)
            return n.quality;
    unsigned value = whole(name.c_str(), "--quality");
    if (value > codecLosslessQuality)
        badUsage("a quality is at most " + std::to_string(codecLosslessQuality));
    return value;
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            std::exit(0);
        }
        if (a == "--no-burn-in-cursor") {
            o.burnInCursor = false;
            continue;
        }
        if (i + 1 >= argc)
            badUsage("missing value for " + a);
        char const* v = argv[++i];
        if (a == "--output") o.outputFile = v;
        else if (a == "--metadata-dir") o.metaDataDirectory = v;
        else if (a == "--x") o.x = number(v, "--x");
        else if (a == "--y") o.y = number(v, "--y");
        else if (a == "--width") o.width = whole(v, "--width");
        else if (a == "--height") o.height = whole(v, "--height");
        else if (a == "--fps") o.fps = whole(v, "--fps");
        else if (a == "--codec") o.codecType = codecType(v);
        else if (a == "--quality") o.codecQuality = codecQuality(v);
        else if (a == "--key-frame-rate") o.keyFrameRate = static_cast<long>(whole(v, "--key-frame-rate"));
        else if (a == "--cursor-capture") o.cursorCapture = static_cast<int>(whole(v, "--cursor-capture"));
        else if (a == "--seconds") o.seconds = number(v, "--seconds");
        else if (a == "--pause-at") o.pauseAts.push_back(number(v, "--pause-at"));
        else if (a == "--pause-for") o.pauseFor = number(v, "--pause-for");
        else badUsage("unknown option " + a);
    }
    if (o.fps < 1 || o.fps > 1000)
        badUsage("--fps must be 1 to 1000");
    if (o.seconds < 0 || o.pauseFor < 0)
        badUsage("times must not be negative");
    if (o.cursorCapture < 0 || o.cursorCapture > 2)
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
            m_erroredAt.store(CFAbsoluteTimeGetCurrent());
            m_errored.store(true);
        }
    }
    bool errored() const { return m_errored.load(); }
    // When the recording failed (a CFAbsoluteTime); meaningful once errored().
    double erroredAt() const { return m_erroredAt.load(); }

private:
    Recorder* m_recorder;
    std::atomic<double> m_erroredAt{0};
    std::atomic<bool> m_errored{false};
};

std::string fourCC(unsigned long code)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((code >> shift) & 0xff);
    return s;
}

// Keeps the host's thread serving its event loop until `until` (a
// CFAbsoluteTime), an interrupt or a failure.
void waitUntil(double until, StatePrinter const& printer)
{
    while (!g_interrupted.load() && !printer.errored() && (until <= 0 || CFAbsoluteTimeGetCurrent() < until))
        RunCurrentEventLoop(0.02);
}

CursorCapture* makeCursorCapture(int method)
{
    if (method != 1 && method != 2)
        return nullptr;
    auto* properties = new CGSLiveCursorProperties;
    CursorCapture* capture = method == 1 ? static_cast<CursorCapture*>(new NSCursorCapture(properties))
                                         : static_cast<CursorCapture*>(new QDCursorCapture(properties));
    capture->setMouseLocationCapture(MouseLocationCapture::create());
    return capture;
}

// Makes the metadata folder when it is missing, readable by its user only
// (the recovery file names what the user recorded).
void makeMetaDataDirectory(std::string const& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw ZELException("cannot create the metadata folder \"" + path + "\": " + std::strerror(errno));
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw ZELException("the metadata folder \"" + path + "\" is not a folder");
}

int record(Options o)
{
    if (o.width == 0 || o.height == 0) {
        CGRect bounds = CGDisplayBounds(CGMainDisplayID());
        if (o.width == 0)
            o.width = static_cast<unsigned>(bounds.size.width);
        if (o.height == 0)
            o.height = static_cast<unsigned>(bounds.size.height);
        if (o.width == 0 || o.height == 0)
            throw ZELException("no display to record (is DISPLAY set?)");
    }
    // An area on no display would record black frames: refuse it before any
    // file is made.
    uint32_t displays = 0;
    const CGRect area = CGRectMake(CGFloat(o.x), CGFloat(o.y), CGFloat(o.width), CGFloat(o.height));
    if (CGGetDisplaysWithRect(area, 0, nullptr, &displays) != kCGErrorSuccess || displays == 0) {
        std::fprintf(stderr, "zelrecord: the area %g,%g %ux%u lies on no display\n", o.x, o.y, o.width, o.height);
        return 2;
    }
    if (!o.metaDataDirectory.empty())
        makeMetaDataDirectory(o.metaDataDirectory);
    std::printf("ZELCapture %s\n", versionString());
    std::printf("output: %s\narea: %g,%g %ux%u\nfps: %u\ncodec type: '%s'\ncodec quality: %lu\n"
                "key frame rate: %ld\ncursor capture: %d\nburn in cursor: %s\n",
                o.outputFile.c_str(), o.x, o.y, o.width, o.height, o.fps, fourCC(o.codecType).c_str(),
                o.codecQuality, o.keyFrameRate, o.cursorCapture, o.burnInCursor ? "yes" : "no");

    const bool recoverable = !o.metaDataDirectory.empty();
    const std::string recoveryPath = recoverable ? o.metaDataDirectory + "/screen.bif" : std::string();
    if (recoverable)
        std::printf("recovery file: %s\n", recoveryPath.c_str());
    std::fflush(stdout);

    // The controller belongs to this host; the Recorder owns the input, the
    // input's actors the grabber and the cursor source.
    auto* movie = new RealTimeQTCapture(o.outputFile, o.width, o.height, o.codecType, o.codecQuality,
                                        o.keyFrameRate, kBGRA, recoverable, recoveryPath, FOUR_CHAR_CODE("aacl"));
    movie->retain();
    auto* recorder = new Recorder;
    recorder->retain();
    StatePrinter printer(recorder);
    recorder->attachObserver(&printer);
    int status = 0;
    try {
        tagZELImageFormat format{o.width, o.height, kBGRA, 4};
        auto* origin = new CapturePosition(o.x, o.y);
        origin->retain();
        auto* grabber = new FullFrameCapture(&format, origin);
        origin->release(); // the grabber holds it
        auto* input = new ActorScreenInputToMOVHandler(
            grabber, makeCursorCapture(o.cursorCapture),
            ZELRectCreate(static_cast<int>(o.x), static_cast<int>(o.y), static_cast<int>(o.width),
                          static_cast<int>(o.height)),
            o.fps, kBGRA, 4, o.burnInCursor);
        recorder->addInput(input, static_cast<VideoCaptureHandler*>(movie));

        recorder->prepareRecording();
        // Each segment runs from the return of the start or resume to the call
        // of the pause or stop: the span the movie holds (the framework ends a
        // segment as the call begins).
        std::vector<double> segments;
        const double start = CFAbsoluteTimeGetCurrent();
        recorder->startRecording();
        double runningSince = CFAbsoluteTimeGetCurrent();
        bool segmentOpen = true; // running since runningSince
        for (double at : o.pauseAts) {
            waitUntil(start + at, printer);
            if (g_interrupted.load() || printer.errored())
                break;
            const double pausing = CFAbsoluteTimeGetCurrent();
            recorder->pauseRecording();
            segments.push_back(pausing - runningSince);
            segmentOpen = false;
            waitUntil(CFAbsoluteTimeGetCurrent() + o.pauseFor, printer);
            if (g_interrupted.load() || printer.errored())
                break; // stopped while paused
            recorder->unpauseRecording();
            runningSince = CFAbsoluteTimeGetCurrent();
            segmentOpen = true;
        }
        waitUntil(o.seconds > 0 ? start + o.seconds : 0, printer);
        if (g_interrupted.load())
            std::printf("interrupted: stopping\n");
        const bool running = recorder->state() == Running;
        const double stopping = CFAbsoluteTimeGetCurrent();
        recorder->stopRecording();
        if (running)
            segments.push_back(stopping - runningSince);
        else if (printer.errored() && segmentOpen)
            segments.push_back(std::max(0.0, printer.erroredAt() - runningSince)); // recorded up to the failure
        double recorded = 0;
        long expected = 0;
        for (double segment : segments) {
            recorded += segment;
            expected += std::lround(segment * o.fps); // each segment holds its periods to the nearest one
        }
        const int written = movie->getNumScreenFramesWritten();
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
            if (recorder->state() == Running || recorder->state() == Paused)
                recorder->stopRecording();
        } catch (std::exception const& again) {
            std::fprintf(stderr, "zelrecord: stopping: %s\n", again.what());
        }
    }
    // Whatever happened, the movie on disk is closed and playable.
    try {
        movie->stopCapture();
    } catch (std::exception const& e) {
        std::fprintf(stderr, "zelrecord: finalizing the movie: %s\n", e.what());
        status = 1;
    }
    recorder->detachObserver(&printer);
    recorder->release();
    movie->release();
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
