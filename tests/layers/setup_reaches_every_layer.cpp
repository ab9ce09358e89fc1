// Compiled with the set-up layer's include root: the builder assembles
// pieces of every layer below it, so a header of each must resolve.
#include "codec/Codec.h"
#include "core/foundation/Settings.h"
#include "flash/RealTimeSWFCapture.h"
#include "inputs/camera/QTCameraInput.h"
#include "output/RealTimeQTCapture.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "setup/BuilderPaths.h"
