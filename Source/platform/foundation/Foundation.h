// Foundation, as far as the framework calls it: objects and autorelease
// pools, strings, numbers and dictionaries, errors, notifications, the
// user's temporary folder, the host's localized texts and the log.
#pragma once

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSDictionary.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSPathUtilities.h"
