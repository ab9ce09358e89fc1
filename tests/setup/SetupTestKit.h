// What the set-up tests share: a complete record of capture options for a
// private folder, a look at the process's threads and the folder's files,
// and the Recorder's inputs and handlers by type.
#pragma once

#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/MediaInput.h"
#include "ZELCapture/Recorder.h"
#include "ZELCapture/RecorderBuilder.h"

namespace setuptest {

constexpr unsigned long fourCC(const char (&s)[5])
{
    return (static_cast<unsigned long>(static_cast<unsigned char>(s[0])) << 24) |
           (static_cast<unsigned long>(static_cast<unsigned char>(s[1])) << 16) |
           (static_cast<unsigned long>(static_cast<unsigned char>(s[2])) << 8) |
           static_cast<unsigned long>(static_cast<unsigned char>(s[3]));
}

// A screen recording of a 320 x 240 area at 20 fps into `dir`, the side files
// and recovery files there too; no sound, no camera.
inline ZELCapture::RecorderBuilder::CaptureOptions screenRecord(std::string const& dir)
{
    ZELCapture::RecorderBuilder::CaptureOptions o{};
    o.soundCaptureMethod = 0;
    o.screenCaptureMethod = 1;
    o.outputFile = dir + "/screen.mov";
    o.outputFormat = 0;
    o.codecQuality = 0x300;
    o.codecType = fourCC("png ");
    o.pixelFormat = fourCC("BGRA");
    o.keyFrameRate = 20;
    o.keyFrameDataThreshold = 0.5f;
    o.reserved64 = 0;
    o.width = 320;
    o.height = 240;
    o.x = 10.5;
    o.y = 20;
    o.fps = 20;
    o.cursorCapture = 0;
    o.burnInCursor = false;
    o.metaDataDirectory = dir;
    o.audioBitsPerSample = 16;
    o.audioChannels = 2;
    o.audioSampleRate = 44100;
    o.cameraFile = dir + "/camera.mov";
    o.cameraCodecQuality = 0x300;
    o.cameraCodecType = fourCC("png ");
    o.cameraWidth = 320;
    o.cameraHeight = 240;
    o.cameraFps = 15;
    o.systemAudioFileType = 0;
    return o;
}

// The threads of this process now.
inline int threadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(tasks);
    }
    return count;
}

// The names in a folder.
inline std::set<std::string> filesIn(std::string const& dir)
{
    std::set<std::string> names;
    if (DIR* folder = opendir(dir.c_str())) {
        while (dirent* entry = readdir(folder))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.insert(entry->d_name);
        closedir(folder);
    }
    return names;
}

// The inputs of `recorder` that are of type T.
template <class T>
std::vector<T*> inputsOf(ZELCapture::Recorder* recorder)
{
    std::vector<T*> found;
    for (ZELCapture::MediaInput* input : recorder->inputs())
        if (auto* typed = dynamic_cast<T*>(input))
            found.push_back(typed);
    return found;
}

// The handlers `input` feeds that are of type T.
template <class T>
std::vector<T*> handlersOf(ZELCapture::MediaInput* input)
{
    std::set<ZELCapture::CaptureHandler*> handlers;
    input->getCaptureHandlers(&handlers);
    std::vector<T*> found;
    for (ZELCapture::CaptureHandler* handler : handlers)
        if (auto* typed = dynamic_cast<T*>(handler))
            found.push_back(typed);
    return found;
}

} // namespace setuptest
