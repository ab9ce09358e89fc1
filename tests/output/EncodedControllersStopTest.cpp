// What the encoded-route controllers (KARV and zel2) leave on disk when a
// recording stops: a movie with every frame written and its recovery file, or
// nothing at all when the stop came before the first frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "output/PembleHandler.h"
#include "output/RealTimeKARVCapture.h"
#include "support/MovieProbe.h"
#include "support/TestSupport.h"

#include "EncodedControllerKit.h"

using namespace controllertest;

namespace {

// One recording of `frames` frames of `payload` into a controller of the
// route, stopped twice, then released. Checks the files between stop and release.
template <class Controller>
void recordAndStop(Controller* controller, std::string const& movie, std::string const& recovery, int frames,
                   std::string const& payload)
{
    ScreenSource source;
    controller->retain();
    testing::internal::CaptureStdout(); // the controllers' statistics
    controller->addInput(static_cast<VideoEventIssuer*>(&source));
    controller->startCapture();
    for (int n = 0; n < frames; ++n) {
        auto frame = encodedFrame(payload, 1, 30, n == 0);
        controller->videoEvent(&source, frame.get());
    }
    EXPECT_TRUE(std::filesystem::exists(movie)) << "the movie is there while it is recorded";
    controller->stoppingCapture();
    controller->stopCapture();
    controller->stopCapture(); // a second stop changes nothing
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(frames > 0, std::filesystem::exists(movie));
    EXPECT_EQ(frames > 0, std::filesystem::exists(recovery));
    controller->release();
}

struct Route {
    const char* name;
    std::function<void(std::string const& movie, std::string const& recovery, int frames)> record;
};

TEST(EncodedControllers, AStopBeforeTheFirstFrameLeavesNoFilesAndOneAfterItKeepsEveryFrame)
{
    const Route routes[] = {
        {"KARV",
         [](std::string const& movie, std::string const& recovery, int frames) {
             recordAndStop(new RealTimeKARVCapture(movie, kWidth, kHeight, 30, 0, kBGRA, nullptr, recovery), movie,
                           recovery, frames, "");
         }},
        {"zel2",
         [](std::string const& movie, std::string const& recovery, int frames) {
             recordAndStop(new PembleHandler(movie, "", kWidth, kHeight, 90, kBGRA, recovery, FOUR_CHAR_CODE("aacl")),
                           movie, recovery, frames, "zel2 frame");
         }},
    };
    for (Route const& route : routes) {
        for (int frames : {0, 1, 3}) {
            SCOPED_TRACE(std::string(route.name) + ", frames " + std::to_string(frames));
            zeltest::TempDir dir;
            const std::string movie = dir.file("screen.mov"), recovery = dir.file("screen.bif");
            route.record(movie, recovery, frames);
            EXPECT_EQ(frames > 0, std::filesystem::exists(movie)) << "the release changes nothing";
            if (frames > 0) {
                size_t video = 0;
                for (auto const& p : zeltest::probePackets(movie))
                    video += p.stream == 0;
                EXPECT_EQ(size_t(frames), video);
            }
        }
    }
}

} // namespace
