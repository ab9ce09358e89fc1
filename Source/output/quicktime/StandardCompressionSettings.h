// The user's settings from the standard compression dialog, as the video and
// sound tracks ask for them. Any thread; the dialog's component lives only
// inside the call.
#pragma once

#include "platform/quicktime/ImageCompression.h"

// Opens the standard compression component of `subType` ('imag', 'audi'),
// runs `request` on it (it puts the dialog up and returns a result code) and
// returns the settings the component then holds as a new atom container, which
// the caller disposes of. Null when there is no such component or a step fails.
QTAtomContainer newStandardCompressionSettings(OSType subType, ComponentResult (*request)(ComponentInstance));
