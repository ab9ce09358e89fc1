#include "setup/BuilderPaths.h"

namespace ZELCapture::BuilderPaths {

namespace {

std::string inDirectory(std::string const& directory, char const* name)
{
    return directory.empty() ? std::string() : directory + name;
}

// The path without its last component, as path utilities of the system see
// it: trailing slashes do not count, the root stays the root, and a bare name
// has no folder.
std::string deletingLastPathComponent(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    path.resize(slash);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string appendingPathComponent(std::string const& folder, std::string const& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

std::string metaDataPath(std::string const& metaDataDirectory)
{
    return metaDataDirectory.empty() ? std::string("/tmp/") : metaDataDirectory;
}

std::string screenRecoveryPath(RecorderBuilder::CaptureOptions const& options)
{
    return inDirectory(options.metaDataDirectory, "/screen.bif");
}

std::string cameraRecoveryPath(RecorderBuilder::CaptureOptions const& options)
{
    return inDirectory(options.metaDataDirectory, "/camera.bif");
}

std::string cursorImageStreamPath(RecorderBuilder::CaptureOptions const& options)
{
    if (options.metaDataDirectory.empty())
        return "/tmp/cursorImageData.dat";
    return options.metaDataDirectory + "/cursorImageData.dat";
}

std::string createSysAudioFilename(std::string const& outputFile, std::string const& extension)
{
    return appendingPathComponent(deletingLastPathComponent(outputFile), "audiotrack0." + extension);
}

} // namespace ZELCapture::BuilderPaths
