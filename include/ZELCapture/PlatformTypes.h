// Opaque platform types that appear in the framework's public signatures only
// as pointers. The platform layer defines the complete types; a host compiles
// against these declarations alone.
#pragma once

#include <cstdint>

struct __CVBuffer;
typedef struct __CVBuffer* CVBufferRef; // a CoreVideo pixel buffer

struct OpaqueICMCompressionFrameOptions;
typedef struct OpaqueICMCompressionFrameOptions* ICMCompressionFrameOptionsRef;

struct SoundDescription; // a QuickTime sound description record, passed as a handle
