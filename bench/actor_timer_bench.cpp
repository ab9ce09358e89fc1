// How late the timer actor's ticks come after their deadlines, at screen rates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "platform/actorlib/ActorLib.h"

using namespace ActorLib;

namespace {

class LatenessTimer : public Timer {
public:
    using Timer::Timer;
    std::mutex mutex;
    std::vector<double> lateness; // microseconds

protected:
    void tick(Clock::time_point deadline) override
    {
        double late = std::chrono::duration<double, std::micro>(Clock::now() - deadline).count();
        {
            std::lock_guard<std::mutex> lock(mutex);
            lateness.push_back(late);
        }
        Timer::tick(deadline);
    }
};

// One second of ticks at `hz` per iteration.
void BM_TimerLateness(benchmark::State& state)
{
    const int hz = static_cast<int>(state.range(0));
    std::vector<double> all;
    for (auto _ : state) {
        LatenessTimer timer(1000000 / hz);
        Receiver ticks;
        timer.addListener(kTimer, &ticks, 1);
        timer.start();
        Message start(nullptr, kStart);
        timer.receive(&start);
        for (int i = 0; i < hz; ++i) {
            Message tick;
            ticks.poll(&tick);
        }
        Message quit(nullptr, kQuit);
        timer.receive(&quit);
        timer.join();
        std::lock_guard<std::mutex> lock(timer.mutex);
        all.insert(all.end(), timer.lateness.begin(), timer.lateness.end());
    }
    std::sort(all.begin(), all.end());
    state.counters["late_p50_us"] = all[all.size() / 2];
    state.counters["late_p99_us"] = all[static_cast<size_t>(0.99 * (all.size() - 1))];
    state.counters["late_max_us"] = all.back();
}
BENCHMARK(BM_TimerLateness)->Arg(30)->Arg(60)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
