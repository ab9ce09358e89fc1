#include "ZELCapture/CaptureHandler.h"

namespace ZELCapture {

void AudioCaptureHandler::setLevelContainer(AudioLevelContainer*) {}

AudioLevelContainer* AudioCaptureHandler::getLevelContainer() { return nullptr; }

} // namespace ZELCapture
