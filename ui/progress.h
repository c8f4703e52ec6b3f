// SPDX-License-Identifier: MIT
// Live numbers of a running search in the status fields. The search thread only leaves them in
// atomics; a timer of the GUI thread formats them a few times a second.
#pragma once

#include "control/run_control.h"
#include "ui/window_reports.h"
#include <atomic>
#include <cstdint>
#include <memory>

class QString;
class QTimer;

// What the status line shows of a search.
struct ProgressNumbers {
    int64_t calculations;
    int objects;
    int complete_columns;
    int columns;
    // The back end that counts conflicts instead ("SAT solver"), null for the backtracker.
    const char* back_end = nullptr;
};

// Samples the search's numbers into the atomics. Only on the thread that owns the search: the
// search thread while it runs, the GUI thread while none runs.
void sample_search_progress();
// The window's observer of its search: control's (the view, the periodic dump, the partial
// results), with the numbers sampled on a clock of their own, a few times for each update of the
// status fields, and the objects handed to the dock. It is the window's report sink as well.
class WindowObserver final : public ControlObserver, public WindowReports {
  public:
    WindowObserver();
    ~WindowObserver() override;
    void progress(Search& s) override;
    void object_found(Search& s) override;

    // The mailbox: written by whichever thread owns the search, read by the GUI thread's timer.
    // The fields need not agree with each other to the calculation; each is a whole number.
    struct Mailbox {
        std::atomic<int64_t> calculations{0};
        std::atomic<int64_t> sampled_at{0}; // steady-clock ticks of the sample
        std::atomic<int> objects{0};
        std::atomic<int> complete_columns{0};
        std::atomic<int> columns{0};
        std::atomic<const char*> back_end{nullptr}; // a static text, or null
    };
    Mailbox mailbox;
    // The GUI thread's: the timer of the status fields while a search runs, and the rate, which
    // counts from the first sample after Continue (a loaded or long-paused search starts afresh).
    std::unique_ptr<QTimer> timer;
    int64_t base_calculations = 0;
    int64_t base_time = 0;
    int64_t last_rate = 0; // the rate of the last run, shown while paused
};
// Starts the status-field updates when a search runs, stops them when none runs and shows the
// last numbers (zero without a search); GUI thread, the run commands call it.
void follow_search_progress();
// The number with its digits in groups of three.
QString group_digits(int64_t value);
