// Compiled with a lower layer's include root only: an include of the capture
// core's headers from the platform layer or the codec must not resolve.
#include "core/foundation/Settings.h"
