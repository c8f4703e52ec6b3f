// SPDX-License-Identifier: MIT
// The observer of a search: what the search loop and the other back ends tell the layer that runs
// them, and what they ask of it. Whoever runs a search (the window's session, the command-line
// tool's run, a worker thread of a threaded run, a run of the library) derives its observer from
// RunObserver, keeps what it needs in the derived object and hands the record a pointer to it, so
// every call carries its context as `this`; nothing reaches its owner through a global.
//
// The loop calls the observer only between two steps: every screen_update_interval calculations
// and at the few events named below, so the hot path pays nothing for it. Repainting and progress
// are separate: show_cells is for a view of the cells, progress comes on the observer's own clock,
// looked at on those same step boundaries.
#pragma once

#include <chrono>

struct Search;

// A clock of its own for the progress calls: due once a period has passed since the last, as
// seen at a step boundary.
struct ProgressClock {
    using Clock = std::chrono::steady_clock;
    Clock::duration period{}; // zero: no progress calls
    Clock::time_point next{};

    // The first call comes a period after `from`.
    void start(Clock::duration every, Clock::time_point from) {
        period = every;
        next = later(from, every);
    }
    void stop() { period = Clock::duration::zero(); }
    // True at most once a period; then counts the next period from now. A stopped clock never
    // reads the time.
    bool due() {
        if (period <= Clock::duration::zero()) return false;
        const Clock::time_point now = Clock::now();
        if (now < next) return false;
        next = later(now, period);
        return true;
    }
    // A period too long for the clock ends at its last moment instead of wrapping round.
    static Clock::time_point later(Clock::time_point from, Clock::duration by) {
        return by < Clock::time_point::max() - from ? from + by : Clock::time_point::max();
    }
};

class RunObserver {
  public:
    virtual ~RunObserver() = default;

    // Every step boundary (every screen_update_interval calculations, a partial result, a single
    // step, the end of the loop): true asks the search to stop as a user's stop does, and the
    // observer remembers why. Where limits, deadlines, owed work and due saves are looked at.
    virtual bool should_stop(Search&) { return false; }
    // The cells have changed in a way a view shows (at the same boundaries, and after a back-up):
    // copy them into the view.
    virtual void show_cells(Search&) {}
    // dump_interval calculations have passed since the last: save the state to its dump file.
    virtual void periodic_save(Search&) {}
    // partial_results_interval more columns of generation 0 are complete: write the cells.
    virtual void partial_result(Search&) {}
    // The progress clock is due (looked at on the step boundaries).
    virtual void progress(Search&) {}
    // An object the runner has accepted and counted, before it is written (not a combined
    // solution). On the thread that runs the search; the record holds the object's cells.
    virtual void object_found(Search&) {}

    ProgressClock progress_clock;
};

// A step boundary: the observer's stop poll, its progress when its clock is due, then the view.
void observe_step(Search& s);
// The view alone (after a back-up: the cells changed, but no step was taken).
void observe_cells(Search& s);
// The periodic save and the partial result, through the record's observer when it has one.
void observe_periodic_save(Search& s);
void observe_partial_result(Search& s);
