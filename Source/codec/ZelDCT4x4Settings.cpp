#include "codec/ZelDCT4x4Settings.h"

#include "codec/CPUFeatures.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> s_failuresToSimulate{0};

// Takes one simulated failure, if any is due.
bool simulatedFailure()
{
    int due = s_failuresToSimulate.load();
    while (due > 0 && !s_failuresToSimulate.compare_exchange_weak(due, due - 1)) {
    }
    return due > 0;
}

int halvedRound(double x) { return static_cast<int>(std::floor(x + 0.5)) / 2; }
int rounded(double x) { return static_cast<int>(std::floor(x + 0.5)); }

void fillPair(uint16_t* lanes, int even, int odd)
{
    for (int i = 0; i < 8; i += 2) {
        lanes[i] = static_cast<uint16_t>(even);
        lanes[i + 1] = static_cast<uint16_t>(odd);
    }
}

void fillDoubled(uint16_t* lanes, int first, int second)
{
    for (int i = 0; i < 8; i += 4) {
        lanes[i] = lanes[i + 1] = static_cast<uint16_t>(first);
        lanes[i + 2] = lanes[i + 3] = static_cast<uint16_t>(second);
    }
}

} // namespace

extern "C" {

ZelDCT4x4Settings* createZelDCT4x4Settings(int Q)
{
    if (simulatedFailure())
        return nullptr;
    void* block = std::malloc(sizeof(ZelDCT4x4Settings) + 15);
    if (!block)
        return nullptr;
    auto address = (reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t(15);
    auto* s = new (reinterpret_cast<void*>(address)) ZelDCT4x4Settings;

    const double scale = 0.5 / Q * 65536.0;
    const double k = 1.0 / std::sqrt(58.0);
    const int a[3] = {halvedRound(scale / 4), halvedRound(scale * k / 2), halvedRound(scale * k * k)};
    const int b[3] = {rounded(Q / 50.0 * 16384), rounded(Q / 5.0 * k * 16384),
                      rounded(2.0 * Q * k * k * 16384)};
    for (int c = 0; c < 3; ++c) {
        s->q[c] = 4 * a[c];
        s->dq[c] = 4 * b[c];
    }
    s->Q = Q;
    s->m_block = block;
    if (ZELCapture::codec::chooseVariant() != ZELCapture::codec::Variant::Plain) {
        fillDoubled(s->aLanes0, a[0], a[1]);
        fillDoubled(s->aLanes1, a[1], a[2]);
        fillPair(s->qLanes0, s->q[0], s->q[1]);
        fillPair(s->qLanes1, s->q[1], s->q[2]);
        fillPair(s->dqLanes0, s->dq[0], s->dq[1]);
        fillPair(s->dqLanes1, s->dq[1], s->dq[2]);
    }
    return s;
}

void deleteZelDCT4x4Settings(ZelDCT4x4Settings* settings)
{
    if (settings)
        std::free(settings->m_block);
}

} // extern "C"

namespace ZELCapture::codec {

void failNextSettingsForTesting(int count) { s_failuresToSimulate.store(count > 0 ? count : 0); }

SettingsPtr makeSettings(int Q)
{
    ZelDCT4x4Settings* s = createZelDCT4x4Settings(Q);
    if (!s)
        throw std::bad_alloc();
    return SettingsPtr(s);
}

} // namespace ZELCapture::codec
