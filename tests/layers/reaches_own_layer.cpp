// The control of reaches_core.cpp: the same compile with a header of the
// layer's own folder succeeds.
#include LAYER_HEADER
