// SPDX-License-Identifier: MIT
// Threads: each worker runs the search loop on its own record. The hot path is untouched: a
// worker learns of a request (for work, a pause, a stop) through its record's stop flag, which
// the loop already polls once per step, and then handles it under the pool lock between two
// steps. A worker out of work waits on the pool's condition variable; whatever changes what it
// waits for (a piece given, a worker going idle, a stop, a pause ending, the end of all work)
// notifies everyone. Lock order: the output lock before the pool lock, never the other way.
#include "control/parallel_search.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/observer.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/trail.h"
#include "files/committed_output.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto SUPERVISOR_SLICE = std::chrono::milliseconds(20);
// Calculations between two checks of the limits on each thread.
constexpr long long CHECK_INTERVAL = 1000;

struct Pool;

// A worker observes the search loop on its own record: every CHECK_INTERVAL calculations it
// publishes its counts and looks at the run's limits (should_stop below).
struct Worker final : RunObserver {
    bool should_stop(Search& s) override;

    Pool* pool = nullptr; // the run it works for
    PieceRecord record;   // built when the worker first takes a piece
    std::thread thread;
    // Guarded by Pool::mutex.
    bool has_work = false;  // the record holds a piece that is not finished
    int give_requested = 0; // pieces this worker has been asked to give away
    // Asked for pieces while it had no open choice: asked again at the next check.
    std::atomic<bool> owing{false};
    // Calculations of this worker in this run, published at each check.
    std::atomic<long long> calculations{0};
    // The columns of generation 0 its search has completed, published at each check.
    std::atomic<int> complete_columns{0};
};

struct Pool {
    explicit Pool(const ParallelConfig& c) : config(c) {}
    const ParallelConfig& config;
    std::vector<std::unique_ptr<Worker>> workers;

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex.
    std::deque<Piece> queue; // pieces no worker has taken yet
    int running = 0;         // workers neither waiting for work nor parked
    int waiting = 0;         // workers waiting for work
    bool finished = false;   // every piece searched
    bool pausing = false;    // workers park at their next step (for a save)
    bool stopping = false;
    ParallelEnd end = PARALLEL_COMPLETED;
    int next_giver = 0;
    std::atomic<bool> stop_seen{false}; // mirrors stopping, read without the lock

    std::mutex output_mutex;
    long long objects = 0; // written in this run; guarded by output_mutex
    std::atomic<long long> objects_shown{0};
    std::atomic<int> solutions_found{0}; // the whole search's, written under output_mutex

    std::atomic<bool> dump_due{false};
    std::atomic<long long> calculations_at_save{0};
};

long long total_calculations(const Pool& p) {
    long long total = 0;
    for (const auto& w : p.workers) total += w->calculations.load(std::memory_order_relaxed);
    return total;
}

// With the pool lock held.
void stop_locked(Pool& p, ParallelEnd end) {
    if (!p.stopping) {
        p.stopping = true;
        p.end = end;
        p.stop_seen = true;
    }
    for (auto& w : p.workers)
        if (w->record.search) w->record.search->stop_requested = true;
    p.changed.notify_all();
}

void request_stop(Pool& p, ParallelEnd end) {
    std::lock_guard lock(p.mutex);
    stop_locked(p, end);
}

// Every CHECK_INTERVAL calculations of the worker, on its record (adopt_worker_record). A stop of
// the whole run reaches the record through request_stop; the worker's own answer is only for the
// pieces it still owes.
bool Worker::should_stop(Search& s) {
    Pool& p = *pool;
    calculations.store(calculations_made(s), std::memory_order_relaxed);
    complete_columns.store(s.complete_columns, std::memory_order_relaxed);
    const bool owes_pieces = owing.load(std::memory_order_relaxed);
    const ParallelConfig& c = p.config;
    if (c.max_calculations == 0 && c.dump_interval == 0) return owes_pieces;
    const long long total = total_calculations(p);
    if (c.max_calculations != 0 && total >= c.max_calculations)
        request_stop(p, PARALLEL_CALCULATIONS);
    if (c.dump_interval != 0 && total - p.calculations_at_save.load() >= c.dump_interval &&
        !p.dump_due.exchange(true)) {
        std::lock_guard lock(p.mutex);
        p.changed.notify_all();
    }
    return owes_pieces;
}

// With the pool lock held: makes sure that enough busy workers have been asked for pieces to
// serve every worker waiting for one.
void request_work_locked(Pool& p) {
    int outstanding = 0;
    for (const auto& w : p.workers) outstanding += w->give_requested;
    int needed = p.waiting - static_cast<int>(p.queue.size()) - outstanding;
    const int n = static_cast<int>(p.workers.size());
    while (needed > 0) {
        bool asked = false;
        for (int k = 0; k < n && needed > 0; ++k) {
            Worker& g = *p.workers[static_cast<size_t>((p.next_giver + k) % n)];
            if (!g.has_work || !g.record.search) continue;
            g.give_requested += 1;
            g.record.search->stop_requested = true;
            --needed;
            asked = true;
        }
        p.next_giver = (p.next_giver + 1) % n;
        if (!asked) break;
    }
}

// With the pool lock held, between two steps of the worker: gives away the other values of its
// oldest open choices, as many as were asked, and records those choices as forced.
void give_work_locked(Pool& p, Worker& w) {
    Search& s = *w.record.search;
    std::vector<TrailEntry> trail = trail_of(s);
    int given = 0;
    int from = 0;
    while (given < w.give_requested) {
        const int i = shallowest_choice(s, from);
        if (i < 0 || i >= static_cast<int>(trail.size())) break;
        Piece piece;
        piece.trail.assign(trail.begin(), trail.begin() + i + 1);
        TrailEntry& last = piece.trail.back();
        last.state = static_cast<uint8_t>(10 - last.state);
        last.chosen = false;
        piece.last_after_propagation = true;
        p.queue.push_back(std::move(piece));
        s.setting_stack[i]->chosen = 0;
        trail[static_cast<size_t>(i)].chosen = false;
        from = i + 1;
        ++given;
    }
    // With nothing open yet the request stays; the next check of the limits raises it again.
    w.owing = given == 0;
    if (given > 0) {
        w.give_requested = 0;
        p.changed.notify_all();
    }
}

// Handles what the stop flag was raised for; false when the run stops.
bool between_steps(Pool& p, Worker& w) {
    std::unique_lock lock(p.mutex);
    while (!p.stopping && p.pausing) {
        --p.running;
        p.changed.notify_all();
        p.changed.wait(lock, [&p] { return !p.pausing || p.stopping; });
        ++p.running;
    }
    if (p.stopping) return false;
    w.record.search->stop_requested = false;
    if (w.give_requested > 0) give_work_locked(p, w);
    return true;
}

// Writes an object unless the run is stopping or has all its objects; false leaves it pending.
bool deliver_object(Pool& p, Search& s) {
    std::lock_guard out(p.output_mutex);
    const long long wanted = p.config.max_objects;
    if (p.stop_seen.load() || (wanted != 0 && p.objects >= wanted)) return false;
    if (!p.config.observer->write_object(s)) {
        request_stop(p, PARALLEL_FAILED);
        return false;
    }
    count_solution(s);
    if (p.solutions_found.load() < INT32_MAX) p.solutions_found.fetch_add(1);
    ++p.objects;
    p.objects_shown.store(p.objects);
    if (wanted != 0 && p.objects >= wanted) request_stop(p, PARALLEL_OBJECTS);
    return true;
}

// Searches the piece the worker has entered; true when it is used up, false when the run stops
// (the record then keeps what is left of the piece, a pending object included).
bool run_piece(Pool& p, Worker& w) {
    Search& s = *w.record.search;
    int& result = s.own.search_result;
    for (;;) {
        if (result == RESULT_PENDING && !s.stop_requested) result = search_loop(s);
        if (s.stop_requested) {
            if (!between_steps(p, w)) return false;
            continue;
        }
        if (result == RESULT_FOUND) {
            if (accept_object(s) && !deliver_object(p, s)) return false;
            result = RESULT_PENDING;
            continue;
        }
        return true;
    }
}

// Waits for a piece; false when the run is over (finished or stopping).
bool take_work(Pool& p, Worker& w, Piece& piece) {
    std::unique_lock lock(p.mutex);
    w.has_work = false;
    w.give_requested = 0;
    w.owing = false;
    --p.running;
    ++p.waiting;
    p.changed.notify_all();
    const int n = static_cast<int>(p.workers.size());
    for (;;) {
        if (p.stopping || p.finished) break;
        if (!p.pausing && !p.queue.empty()) {
            piece = std::move(p.queue.front());
            p.queue.pop_front();
            --p.waiting;
            ++p.running;
            w.has_work = true;
            return true;
        }
        if (p.waiting == n && p.queue.empty()) {
            p.finished = true;
            p.changed.notify_all();
            break;
        }
        request_work_locked(p);
        p.changed.wait(lock);
    }
    return false;
}

// The run's settings on a worker's record: the loop checks the limits through the worker.
void adopt_worker_record(Worker& w, long long interval) {
    Search& s = *w.record.search;
    s.observer = &w;
    s.settings.screen_update_interval = static_cast<int>(interval);
    s.settings.dump_interval = 0;
    s.settings.stop_each_calculation = 0;
    s.calc_count = 0;
    s.calc_total = 0;
}

void worker_main(Pool& p, Worker& w, const SearchSource& source, long long interval) {
    Piece piece;
    while (take_work(p, w, piece)) {
        if (!w.record.search) {
            PieceRecord built;
            if (!build_piece_record(source, built)) {
                // The piece goes back, so that a save still holds it.
                std::lock_guard lock(p.mutex);
                p.queue.push_front(std::move(piece));
                w.has_work = false;
                stop_locked(p, PARALLEL_FAILED);
                break;
            }
            std::lock_guard lock(p.mutex);
            w.record = std::move(built);
            adopt_worker_record(w, interval);
            if (p.stopping || p.pausing) w.record.search->stop_requested = true;
            // Workers waiting for work could not ask this one before it had a record.
            p.changed.notify_all();
        }
        if (!enter_piece(w.record, piece)) continue;
        if (!run_piece(p, w)) break;
    }
    if (w.record.search) w.calculations.store(calculations_made(*w.record.search));
}

// A save: the pieces of the workers that hold one, then the pieces nobody has taken yet. Runs
// while every worker is parked or waiting, or after all have ended.
struct Snapshot {
    Pool* pool;
    const SearchSource* source;
    std::vector<Search*> records;
    std::vector<const Piece*> pieces;
    PieceRecord* scratch;
};

Search* snapshot_piece(int index, void* context) {
    Snapshot& snap = *static_cast<Snapshot*>(context);
    if (index < static_cast<int>(snap.records.size()))
        return snap.records[static_cast<size_t>(index)];
    const Piece& piece = *snap.pieces[static_cast<size_t>(index) - snap.records.size()];
    if (!snap.scratch->search && !build_piece_record(*snap.source, *snap.scratch)) return nullptr;
    if (!enter_piece(*snap.scratch, piece)) return nullptr;
    return snap.scratch->search.get();
}

// A search with nothing left is saved as completed, so that loading it says so again.
Search* completed_piece(int, void* context) {
    Search& first = *static_cast<Search*>(context);
    undo_trail_to(first, 0);
    first.own.search_result = RESULT_EXHAUSTED;
    return &first;
}

bool save_pieces(Pool& p, const SearchSource& source, PieceRecord& scratch, int& saved) {
    Snapshot snap{&p, &source, {}, {}, &scratch};
    for (auto& w : p.workers)
        if (w->has_work && w->record.search) snap.records.push_back(w->record.search.get());
    for (const Piece& piece : p.queue) snap.pieces.push_back(&piece);
    const int count = static_cast<int>(snap.records.size() + snap.pieces.size());
    const int solutions = p.solutions_found.load();
    note_run_calculations(total_calculations(p));
    // A caller that keeps its states in memory gets the text the file would hold.
    auto write = [&p, solutions](int pieces, Search* (*put)(int, void*), void* context) {
        if (!p.config.dump_file.empty())
            return write_multi_piece_file(p.config.dump_file, pieces, put, context, solutions);
        char* buffer = nullptr;
        size_t length = 0;
        FILE* out = open_memstream(&buffer, &length);
        if (out == nullptr) return -1;
        const int written = write_pieces_to(out, pieces, put, context, solutions);
        std::fclose(out);
        if (written > 0) p.config.observer->saved_text(std::string(buffer, length));
        std::free(buffer);
        return written;
    };
    saved = count > 0 ? write(count, snapshot_piece, &snap) : 0;
    // Every piece left turned out empty: the search is complete.
    if (saved == 0 && (scratch.search || build_piece_record(source, scratch)))
        saved = write(1, completed_piece, scratch.search.get());
    p.calculations_at_save = total_calculations(p);
    return saved > 0;
}

// Parks every worker between two steps, saves, and lets them go on.
bool pause_and_save(Pool& p, const SearchSource& source, PieceRecord& scratch, int& saved) {
    std::unique_lock lock(p.mutex);
    p.pausing = true;
    for (auto& w : p.workers)
        if (w->record.search) w->record.search->stop_requested = true;
    p.changed.wait(lock, [&p] { return p.running == 0 || p.finished || p.stopping; });
    bool ok = true;
    if (!p.finished && !p.stopping) ok = save_pieces(p, source, scratch, saved);
    p.pausing = false;
    p.changed.notify_all();
    return ok;
}

} // namespace

ParallelOutcome run_parallel(const SearchSource& source, const ParallelConfig& config) {
    assert(config.observer != nullptr);
    ParallelOutcome outcome;
    Pool p(config);
    const int n = std::max(config.threads, 1);
    long long interval = CHECK_INTERVAL;
    if (config.max_calculations != 0) interval = std::min(interval, config.max_calculations);
    if (config.dump_interval != 0) interval = std::min(interval, config.dump_interval);
    // The first record is built here: it checks the source, and reads its pieces.
    p.workers.push_back(std::make_unique<Worker>());
    p.workers.back()->pool = &p;
    Worker& first = *p.workers.front();
    if (!build_piece_record(source, first.record)) return outcome;
    // Every thread holds a record of the box: the threads are as many as memory holds.
    std::string too_large;
    if (!box_fits_memory(first.record.search->settings, n, too_large)) {
        show_error("{}", too_large);
        return outcome;
    }
    for (int i = 1; i < n; ++i) {
        p.workers.push_back(std::make_unique<Worker>());
        p.workers.back()->pool = &p;
    }
    if (first.record.search->settings.combine_only) {
        show_message("--split and --threads do not apply to a combine search (combine_only): its "
                     "combination is narrowed by every solution in turn");
        outcome.combine_refused = true;
        return outcome;
    }
    adopt_worker_record(first, interval);
    std::vector<Piece> pieces;
    int solutions_before = 0;
    if (config.pieces != nullptr) {
        pieces = *config.pieces;
        solutions_before = config.solutions_before;
    } else if (!read_source_pieces(source, first.record, pieces, solutions_before)) {
        return outcome;
    }
    p.solutions_found = solutions_before;
    for (Piece& piece : pieces) p.queue.push_back(std::move(piece));

    PieceRecord scratch;
    const Clock::time_point start = Clock::now();
    ParallelObserver& observer = *config.observer;
    observer.progress_clock.start(observer.progress_clock.period, start);
    const bool has_deadline = config.time_limit > 0;
    const Clock::time_point deadline = deadline_after(start, has_deadline ? config.time_limit : 0);
    Clock::time_point next_save = deadline_after(start, config.save_every);

    if (config.save_at_start && !config.dump_file.empty() &&
        !save_pieces(p, source, scratch, outcome.pieces_saved)) {
        outcome.save_failed = true;
        return outcome;
    }

    p.running = n;
    int started = 0;
    // The only exception in the program besides the window's search thread: std::thread reports
    // a failed start by throwing.
    try {
        for (auto& w : p.workers) {
            Worker* worker = w.get();
            worker->thread =
                std::thread([&p, worker, &source, interval, sink = thread_report_sink()] {
                    install_thread_report_sink(sink);
                    worker_main(p, *worker, source, interval);
                });
            ++started;
        }
    } catch (const std::system_error&) {
        show_error("Unable to create search thread");
        std::lock_guard lock(p.mutex);
        p.running -= n - started;
        // Workers that never started are neither running nor waiting: the others finish alone.
        stop_locked(p, PARALLEL_FAILED);
    }

    for (;;) {
        {
            std::unique_lock lock(p.mutex);
            p.changed.wait_for(lock, SUPERVISOR_SLICE,
                               [&p] { return p.finished || p.stopping || p.dump_due; });
            if (p.finished || p.stopping) break;
            if ((config.signal_flag != nullptr && *config.signal_flag != 0) ||
                (config.stop_flag != nullptr && config.stop_flag->load()) ||
                observer.should_stop()) {
                stop_locked(p, PARALLEL_SIGNAL);
                break;
            }
            if (has_deadline && (Clock::now() >= deadline ||
                                 (config.time_up_flag != nullptr && *config.time_up_flag != 0))) {
                stop_locked(p, PARALLEL_TIME);
                break;
            }
        }
        // Saves by wall time, whatever the machine's speed.
        if (config.save_every > 0 && Clock::now() >= next_save) p.dump_due = true;
        if (p.dump_due.exchange(false) && (!config.dump_file.empty() || observer.keeps_saves())) {
            next_save = deadline_after(Clock::now(), config.save_every);
            if (!pause_and_save(p, source, scratch, outcome.pieces_saved)) {
                outcome.save_failed = true;
                request_stop(p, PARALLEL_FAILED);
            }
        }
        if (observer.progress_clock.due()) {
            // The deepest search of any thread stands for the run, as a single search's does.
            ParallelProgress shown{total_calculations(p), p.solutions_found.load(), 0, 0};
            {
                std::lock_guard lock(p.mutex);
                for (auto& w : p.workers) {
                    if (!w->record.search) continue;
                    shown.col_count = w->record.search->settings.col_count;
                    if (w->has_work)
                        shown.complete_columns =
                            std::max(shown.complete_columns, w->complete_columns.load());
                }
            }
            observer.progress(shown);
        }
    }
    for (auto& w : p.workers)
        if (w->thread.joinable()) w->thread.join();

    outcome.end = p.finished && !p.stopping ? PARALLEL_COMPLETED : p.end;
    outcome.calculations = total_calculations(p);
    outcome.objects = p.objects;
    outcome.solutions_found = p.solutions_found;
    observer.before_final_save();
    if (!config.dump_file.empty() && !outcome.save_failed) {
        if (!save_pieces(p, source, scratch, outcome.pieces_saved)) outcome.save_failed = true;
    }
    if (config.pieces_left != nullptr) {
        // What a save holds: the workers' pieces, then those nobody took.
        config.pieces_left->clear();
        for (auto& w : p.workers)
            if (w->has_work && w->record.search)
                config.pieces_left->push_back(piece_of(*w->record.search));
        for (Piece& piece : p.queue) config.pieces_left->push_back(std::move(piece));
    }
    return outcome;
}
