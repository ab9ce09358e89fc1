// MD5 (RFC 1321) under the names the framework calls, backed by libmd. A
// context belongs to one caller at a time; contexts share nothing.
#pragma once

#include <cstddef>
#include <cstdint>

enum : size_t { MD5_DIGEST_LENGTH = 16 };

// The running state of one digest. Its layout is the library's own; callers
// only pass it to the three calls.
struct MD5state_st {
    uint32_t state[4];
    uint64_t count;
    uint8_t buffer[64];
};
typedef MD5state_st MD5_CTX;

// Each returns 1; a null context or digest returns 0 and does nothing.
int MD5_Init(MD5_CTX* context);
int MD5_Update(MD5_CTX* context, const void* data, size_t length);
// Writes the 16-byte digest; the context must be initialised again before reuse.
int MD5_Final(unsigned char* digest, MD5_CTX* context);
