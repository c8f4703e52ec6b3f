// SPDX-License-Identifier: MIT
// One search on several threads. Each thread owns a record and searches a piece; a thread that
// runs out of work asks a busy one, which gives away the other value of its oldest open choice
// (and records that choice as forced), so the work stays balanced to the end without a fixed
// split. Objects are written as found, each once, under one lock; the limits apply to the whole
// run; a save writes every thread's piece into one multi-piece state file.
#pragma once

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include "control/pieces.h"
#include "engine/observer.h"

// What a run on threads shows as it goes, as a search on one thread shows it.
struct ParallelProgress {
    long long calculations; // of this run, all threads together
    int solutions_found;    // of the whole search, earlier runs included
    int complete_columns;   // of generation 0, in the deepest search of a busy thread
    int col_count;
};

// What a run on threads tells its caller and asks of it. The caller derives its observer from
// this class and keeps what the calls need (its run, its output) in it, so every call carries its
// context as `this`. Its write_object (of ObjectWriter) is called on the thread of the worker
// that found the object, under the run's output lock; false stops the run.
class ParallelObserver : public ObjectWriter {
  public:
    // The run's progress, on the thread that called run_parallel, whenever progress_clock is due
    // (a stopped clock: never). The period is the observer's; the run starts the clock when it
    // starts its threads.
    virtual void progress(const ParallelProgress&) {}
    // Polled by the thread that called run_parallel between its waits: true stops the run (as a
    // stop signal does).
    virtual bool should_stop() { return false; }
    // With no dump_file: whether each save's text goes to saved_text, and the text (every piece,
    // as its state file would hold), on the thread that called run_parallel. There is no save
    // at the end then: pieces_left has what is left.
    virtual bool keeps_saves() const { return false; }
    virtual void saved_text(const std::string&) {}
    // On the thread that called run_parallel once the threads have ended, just before the save
    // that ends the run: what the front end must have on disk before a state that a run
    // continued from it would take as done (the command-line tool's --collect file).
    virtual void before_final_save() {}

    ProgressClock progress_clock;
};

struct ParallelConfig {
    int threads = 1;
    long long max_objects = 0;      // 0: no limit
    long long max_calculations = 0; // 0: no limit
    double time_limit = 0;          // seconds; 0: no limit
    std::string dump_file;          // empty: no saves
    long long dump_interval = 0;    // calculations between saves; 0: only at the end
    double save_every = 0;          // seconds of wall time between saves; 0: none
    // Saves before the threads start, so that the state records the output before its first
    // object (a fresh search whose run is killed before its first periodic save stays exact).
    bool save_at_start = false;
    // The caller's observer (required: it writes the objects); not owned.
    ParallelObserver* observer = nullptr;
    // Non-zero once a stop signal has come; read by the thread that called run_parallel.
    const volatile std::sig_atomic_t* signal_flag = nullptr;
    // Set (by a signal handler) when the time limit is to count as reached now.
    const volatile std::sig_atomic_t* time_up_flag = nullptr;
    // The same for a caller that stops the run from another thread, read by the thread that
    // called run_parallel between its waits.
    const std::atomic<bool>* stop_flag = nullptr;
    // The pieces to search, and the objects they had found, in place of the source's own (a
    // caller that keeps a search's pieces in memory); null: the source's.
    const std::vector<Piece>* pieces = nullptr;
    int solutions_before = 0;
    // Gets the pieces left when the run ends (those of a save), when given.
    std::vector<Piece>* pieces_left = nullptr;
};

enum ParallelEnd {
    PARALLEL_COMPLETED,    // every piece searched to its end
    PARALLEL_OBJECTS,      // max_objects written
    PARALLEL_CALCULATIONS, // max_calculations reached
    PARALLEL_TIME,         // time_limit reached
    PARALLEL_SIGNAL,       // a stop signal
    PARALLEL_FAILED,       // a record could not be built or an object not written (message shown)
};

struct ParallelOutcome {
    ParallelEnd end = PARALLEL_FAILED;
    long long calculations = 0;
    long long objects = 0;        // written in this run
    int solutions_found = 0;      // of the whole search, earlier runs included
    bool combine_refused = false; // a combine search: not run (message shown)
    bool save_failed = false;
    int pieces_saved = 0; // in the last save
};

// Runs the search of the source on config.threads threads until it completes or a limit, a
// signal or a failure stops it; saves to config.dump_file every dump_interval calculations and at
// the end. Stopped and saved, it continues exactly from the saved file with any number of threads.
ParallelOutcome run_parallel(const SearchSource& source, const ParallelConfig& config);
