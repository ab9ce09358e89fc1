// Compiled with the include root of a layer below the set-up: the builder's
// headers must not resolve there.
#include "setup/BuilderPaths.h"
