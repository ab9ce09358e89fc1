// How late the fixed-rate timer's ticks start, at the capture rates hosts use.
// Lateness of a tick = its start minus its place on the timer's grid.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/foundation/Timer.h"

namespace {

class LatenessTimer : public Timer {
public:
    LatenessTimer(float rate, int ticks) : Timer(rate, kDefaultPriority, kDefaultPolicy), m_ticks(ticks)
    {
        m_lateness.reserve(size_t(ticks));
    }

    double timerFunc() override
    {
        int64_t k = int64_t(m_lateness.size());
        int64_t n = int64_t(m_rate);
        double p = double(1.0f / m_rate);
        double due = m_startTime + double(k / n) + double(k % n) * p;
        m_lateness.push_back(m_tickStartTime - due);
        if (int(m_lateness.size()) >= m_ticks)
            stop();
        return m_tickStartTime;
    }
    void onMissedExecutionsCalculated() override {}

    std::vector<double>& lateness() { return m_lateness; }

private:
    int m_ticks;
    std::vector<double> m_lateness;
};

double percentile(std::vector<double>& values, double q)
{
    size_t i = std::min(values.size() - 1, size_t(q * double(values.size())));
    std::nth_element(values.begin(), values.begin() + long(i), values.end());
    return values[i];
}

// One iteration runs the timer for two seconds of ticks.
void BM_TimerTickLateness(benchmark::State& state)
{
    float rate = float(state.range(0));
    std::vector<double> all;
    for (auto _ : state) {
        LatenessTimer timer(rate, int(rate) * 2);
        timer.start();
        timer.join();
        all.insert(all.end(), timer.lateness().begin(), timer.lateness().end());
    }
    state.counters["median_us"] = percentile(all, 0.5) * 1e6;
    state.counters["p99_us"] = percentile(all, 0.99) * 1e6;
    state.counters["ticks"] = double(all.size());
}

BENCHMARK(BM_TimerTickLateness)->Arg(30)->Arg(60)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
