// The quantiser record of one Q: scalar factors for the plain transforms and
// replicated 16-bit lane vectors for the SIMD ones. Immutable once built; each
// session owns its records and nobody shares them across threads.
#pragma once

#include <cstdint>
#include <memory>

struct alignas(16) ZelDCT4x4Settings {
    uint16_t aLanes0[8];  // a0 a0 a1 a1 a0 a0 a1 a1
    uint16_t aLanes1[8];  // a1 a1 a2 a2 a1 a1 a2 a2
    uint16_t qLanes0[8];  // q0 q1 q0 q1 ...
    uint16_t qLanes1[8];  // q1 q2 q1 q2 ...
    uint16_t dqLanes0[8]; // dq0 dq1 dq0 dq1 ...
    uint16_t dqLanes1[8]; // dq1 dq2 dq1 dq2 ...
    int32_t q[3];         // by coefficient class (h mod 2) + (v mod 2)
    int32_t dq[3];
    int32_t Q;
    void* m_block;        // the malloc block the record lies in
};

extern "C" {
// A new record for Q (Q >= 1), 16-byte aligned inside its own malloc block;
// null when memory runs out. The lane vectors are filled only when the SSE2
// variants may run. Release with deleteZelDCT4x4Settings.
ZelDCT4x4Settings* createZelDCT4x4Settings(int Q);
void deleteZelDCT4x4Settings(ZelDCT4x4Settings* settings);
}

namespace ZELCapture::codec {

// Lowest and highest Q that have code tables; the coder takes no other.
constexpr int kMinQuantiser = 2;
constexpr int kMaxQuantiser = 14;

struct ZelDCT4x4SettingsDeleter {
    void operator()(ZelDCT4x4Settings* s) const { deleteZelDCT4x4Settings(s); }
};
using SettingsPtr = std::unique_ptr<ZelDCT4x4Settings, ZelDCT4x4SettingsDeleter>;

// createZelDCT4x4Settings that throws std::bad_alloc instead of returning null.
SettingsPtr makeSettings(int Q);

// Tests only: the next `count` records, made on any thread, come back null
// as if memory had run out (0 ends it).
void failNextSettingsForTesting(int count);

} // namespace ZELCapture::codec
