// A few threads that the compression sessions share to spread one frame's work
// (pixel conversion in bands, PNG stripes, Animation bands) over several
// cores, so that the frame is still finished, and its callback made, inside
// the encode call; and a few more for the screen grabs' pixel passes.
#pragma once

#include <cstddef>
#include <functional>

namespace platform::quicktime {

class WorkerPool {
public:
    // The process's pool: one thread per core beside the caller, at most 7;
    // started on first use, ended at exit.
    static WorkerPool& shared();
    // Three workers of their own for the screen grabs' pixel passes, so that
    // a grab never takes the encoders' workers (nor they a grab's).
    static WorkerPool& screenGrabs();

    // How many tasks run at once at most (the workers and the caller).
    size_t width() const { return m_workers + 1; }

    // Runs task(0) ... task(count - 1) and returns when all have: on the
    // workers and on the calling thread. A task must not throw and must not
    // call run. While another caller's tasks run, the caller runs its own
    // alone, so two sessions never wait for each other. The workers run the
    // tasks at the caller's scheduling policy and priority (where the system
    // lets them). Any thread.
    void run(size_t count, std::function<void(size_t)> const& task);

    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;

private:
    WorkerPool(size_t workers, const char* name);
    ~WorkerPool();
    struct State;

    size_t m_workers;
    State* m_state;
};

} // namespace platform::quicktime
