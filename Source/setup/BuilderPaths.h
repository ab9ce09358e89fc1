// Where the builder puts the files of one recording: the side-file folder,
// the recovery files, the cursor-image stream and the system-sound file.
// Plain functions of the record; any thread.
#pragma once

#include <string>

#include "ZELCapture/RecorderBuilder.h"

namespace ZELCapture::BuilderPaths {

// `metaDataDirectory`, or "/tmp/" when it is empty. The side-file names
// ("/cursorlocation.dat" ...) are appended as they stand.
std::string metaDataPath(std::string const& metaDataDirectory);
// `metaDataDirectory` + "/screen.bif"; empty (no recovery file) without a directory.
std::string screenRecoveryPath(RecorderBuilder::CaptureOptions const& options);
// `metaDataDirectory` + "/camera.bif"; empty without a directory.
std::string cameraRecoveryPath(RecorderBuilder::CaptureOptions const& options);
// "cursorImageData.dat" in the side-file folder.
std::string cursorImageStreamPath(RecorderBuilder::CaptureOptions const& options);
// "audiotrack0" with `extension` in the folder of `outputFile`.
std::string createSysAudioFilename(std::string const& outputFile, std::string const& extension);

} // namespace ZELCapture::BuilderPaths
