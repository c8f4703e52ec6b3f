// SPDX-License-Identifier: MIT
// What one run of the tool keeps while it runs: how standard error is being written, the limits
// it checks from the search loop, the clocks of its progress line and saves, and how it ended.
// main() owns the one record of a run and hands it to the steps that need it; the search loop
// reaches it through the run's observer, a member of the record.
#pragma once

#include <chrono>

#include "cli/exactly_once.h"
#include "cli/object_log.h"
#include "control/run_control.h"
#include "engine/report.h"

struct CliRun;

// The observer of the tool's search on one thread: control's periodic dumps and partial results,
// the run's limits and saves looked at on every step boundary, and the progress line on its own
// clock. The tool has no view of the cells. It is the tool's report sink as well (standard
// error), from start_cli_reporting on.
class CliObserver final : public ControlObserver, public ReportSink {
  public:
    explicit CliObserver(CliRun& run) : run_(run) {}
    bool should_stop(Search& s) override;
    void progress(Search& s) override;
    void show_cells(Search&) override {}
    void error(std::string_view text) override;
    void message(std::string_view text) override;
    void status(std::string_view text) override;

  private:
    CliRun& run_;
};

enum StopReason { STOP_NONE, STOP_CALCULATIONS, STOP_TIME };

struct RunLimits {
    long long max_calculations = 0;
    long long dump_interval = 0;
    double save_every = 0; // seconds of wall time between saves; 0: none
    bool has_deadline = false;
    std::chrono::steady_clock::time_point deadline;
};

struct CliRun {
    // Standard error.
    bool progress_enabled = false;     // the progress line is shown (a terminal or --progress)
    bool progress_on_terminal = false; // the progress line is rewritten in place
    bool progress_line_shown = false;  // a progress line is on screen without its line end
    bool reports_muted = false;        // a failing periodic save was reported once already

    // Limits and saves, checked by the observer on the search loop's step boundaries.
    RunLimits limits;
    StopReason stop_reason = STOP_NONE;
    bool dump_due = false;
    long long calculations_at_last_dump = 0;
    bool periodic_save_failing = false; // reported once; silent until a save succeeds again
    // When the search itself started (on one thread or on several).
    std::chrono::steady_clock::time_point run_start;
    std::chrono::steady_clock::time_point next_save;
    // The active search's, from run_cli on (its progress clock times the progress line), and the
    // report sink of every mode.
    CliObserver observer{*this};

    // The objects written or left out (--unique, --summary, --collect).
    ObjectLog object_log;

    // The state's lock and the committing of the output (--dump, --split).
    GuardedRun guard;

    // What control keeps for the search it runs (the search's end, the pending view), the run's
    // own rather than control's: made current by run_cli, given back by main.
    SearchRunner runner;

    // How it ended: the time limit ended it (a piece run in rounds then hands on the rest).
    bool ended_at_time_limit = false;
};
