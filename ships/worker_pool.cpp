// SPDX-License-Identifier: MIT
#include "ships/worker_pool.h"

namespace {

// `seen` is the round the pool was at when the worker was started: a pool started again (the
// threads of a search changed) must not run its last round's job once more, whose context is
// gone.
void work(WorkerPool& pool, int index, uint64_t seen) {
    for (;;) {
        void (*job)(void*, int) = nullptr;
        void* context = nullptr;
        {
            std::unique_lock<std::mutex> hold(pool.mutex);
            pool.wake.wait(hold, [&] { return pool.closing || pool.round != seen; });
            if (pool.closing) return;
            seen = pool.round;
            job = pool.job;
            context = pool.context;
        }
        job(context, index);
        std::lock_guard<std::mutex> hold(pool.mutex);
        if (--pool.busy == 0) pool.done.notify_one();
    }
}

} // namespace

void start_workers(WorkerPool& pool, int count) {
    stop_workers(pool);
    pool.closing = false;
    for (int i = 1; i < count; ++i) pool.threads.emplace_back(work, std::ref(pool), i, pool.round);
}

void stop_workers(WorkerPool& pool) {
    {
        std::lock_guard<std::mutex> hold(pool.mutex);
        pool.closing = true;
    }
    pool.wake.notify_all();
    for (std::thread& thread : pool.threads) thread.join();
    pool.threads.clear();
}

void run_job(WorkerPool& pool, void (*job)(void* context, int worker), void* context) {
    if (!pool.threads.empty()) {
        std::lock_guard<std::mutex> hold(pool.mutex);
        pool.job = job;
        pool.context = context;
        pool.busy = int(pool.threads.size());
        ++pool.round;
    }
    pool.wake.notify_all();
    job(context, 0);
    std::unique_lock<std::mutex> hold(pool.mutex);
    pool.done.wait(hold, [&] { return pool.busy == 0; });
}
