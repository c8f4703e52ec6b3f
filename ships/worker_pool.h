// SPDX-License-Identifier: MIT
// Workers kept for the whole of a ship search, so that each of the many short parallel phases of
// a step (finding children, looking them up, settling their slots, deepening) hands its parts to
// threads that are already there rather than starting threads of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct WorkerPool {
    std::mutex mutex;
    std::condition_variable wake; // a new round, or closing
    std::condition_variable done; // the last worker of a round finished
    std::vector<std::thread> threads;
    void (*job)(void* context, int worker) = nullptr;
    void* context = nullptr;
    uint64_t round = 0; // bumped for each job
    int busy = 0;       // workers not yet through the round
    bool closing = false;
};

// Starts count - 1 threads (the caller of run_on_workers is worker 0); stops any there were.
void start_workers(WorkerPool& pool, int count);
// Lets the threads finish and joins them.
void stop_workers(WorkerPool& pool);
// Runs job(context, w) for w = 0 .. the pool's threads, worker 0 on the calling thread, and
// returns when every one has returned.
void run_job(WorkerPool& pool, void (*job)(void* context, int worker), void* context);

template <typename Part> void run_on_workers(WorkerPool& pool, Part& part) {
    run_job(
        pool, [](void* context, int worker) { (*static_cast<Part*>(context))(worker); }, &part);
}
