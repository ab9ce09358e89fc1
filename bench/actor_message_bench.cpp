// Cost of one message hop between threads, and throughput into one actor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/actorlib/ActorLib.h"

using namespace ActorLib;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Sends every message straight back to its listener.
class Echo : public SimpleActor {
protected:
    void handleMessage(Message* message) override { emit(1, message); }
};

// Counts messages; tells its listener when `target` have arrived.
class Sink : public SimpleActor {
public:
    long target = 0;
    long count = 0;

protected:
    void handleMessage(Message*) override
    {
        if (++count == target)
            emit(2);
    }
};

double percentile(std::vector<double>& values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * (values.size() - 1))];
}

// Round trip caller -> actor -> receiver -> caller: two hops; the counters give one hop.
void BM_HopLatency(benchmark::State& state)
{
    Receiver back;
    Echo echo;
    echo.addListener(1, &back, 1);
    echo.start();
    std::vector<double> hops;
    hops.reserve(1 << 20);
    for (auto _ : state) {
        auto sent = SteadyClock::now();
        Message message(nullptr, 1);
        echo.receive(&message);
        Message reply;
        back.poll(&reply);
        hops.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - sent).count() / 2);
    }
    Message quit(nullptr, kQuit);
    echo.receive(&quit);
    echo.join();
    state.counters["hop_p50_us"] = percentile(hops, 0.50);
    state.counters["hop_p99_us"] = percentile(hops, 0.99);
}
BENCHMARK(BM_HopLatency)->UseRealTime();

// One producer thread queues messages as fast as it can; the actor handles them.
void BM_MessagesPerSecond(benchmark::State& state)
{
    const long batch = state.range(0);
    for (auto _ : state) {
        Receiver done;
        Sink sink;
        sink.target = batch;
        sink.addListener(2, &done, 2);
        sink.start();
        Message message(nullptr, 1);
        for (long i = 0; i < batch; ++i)
            sink.receive(&message);
        Message finished;
        done.poll(&finished);
        Message quit(nullptr, kQuit);
        sink.receive(&quit);
        sink.join();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_MessagesPerSecond)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
