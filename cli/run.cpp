// SPDX-License-Identifier: MIT
#include "cli/run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cli/cli_run.h"
#include "cli/exactly_once.h"
#include "cli/marks.h"
#include "cli/object_log.h"
#include "cli/output_checks.h"
#include "cli/parallel_run.h"
#include "cli/split_rest.h"
#include "control/error_report.h"
#include "control/run_control.h"
#include "engine/combine.h"
#include "engine/implication.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "files/committed_output.h"
#include "files/dump_file.h"
#include "files/object_output.h"

namespace {

using Clock = std::chrono::steady_clock;

// Calculations between two step boundaries, where the observer checks the limits and looks at
// the progress clock: rare enough to cost nothing, often enough to stop promptly.
constexpr int CHECK_INTERVAL = 1000;
constexpr auto PROGRESS_PERIOD = std::chrono::seconds(1);

const char* const SYMMETRY_WARNING =
    "Current symmetry requires that rows and columns be equal. Your symmetry setting has been "
    "altered.";
const char* const ROTATION_WARNING =
    "Current rotation setting requires that rows and columns be equal. Your translation "
    "setting has been altered.";

// --- Reporting -------------------------------------------------------------------------------

// The run whose reports reach standard error (start_cli_reporting). Process-wide because what
// reaches it has no context to carry it: the report sink's entries are plain functions, and
// print_line is called from every mode and from the threads of a parallel run. Null before a
// run starts reporting: lines are then printed as they come.
CliRun* reporting_run = nullptr;
// Threads of a parallel run report at once: one line at a time reaches standard error, which is
// one per process.
std::mutex stderr_mutex;

void clear_progress_line_locked() {
    if (reporting_run == nullptr || !reporting_run->progress_line_shown) return;
    std::fputs("\r\033[K", stderr);
    reporting_run->progress_line_shown = false;
}

void clear_progress_line() {
    std::lock_guard lock(stderr_mutex);
    clear_progress_line_locked();
}

void print_box(const char* caption, std::string_view text) {
    std::string line(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    if (caption != nullptr) line = std::string(caption) + ": " + line;
    print_line(line.c_str());
}

// --- Signals ---------------------------------------------------------------------------------

volatile std::sig_atomic_t caught_signal = 0;
// The stop flag of the search being run, once it is built.
std::atomic<bool>* volatile stop_flag = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

// Only the lock-free flag is touched here. The handler is reset by the first signal, so a second
// Ctrl+C ends the program at once.
void on_stop_signal(int signal_number) {
    caught_signal = signal_number;
    if (stop_flag != nullptr) stop_flag->store(true);
}

void install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signal_number : {SIGINT, SIGTERM}) {
        // A signal the caller chose to ignore (a background job of a script) stays ignored.
        struct sigaction previous {};
        sigaction(signal_number, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
}

// SIGUSR1 asks a run with --split-rest to hand on what it has left now, as at its time limit: a
// runner whose workers have nothing left to start sends it to a long run (pieces-queue.sh).
volatile std::sig_atomic_t hand_on_asked = 0;

void on_hand_on_signal(int) {
    hand_on_asked = 1;
}

// --- Limits and progress, checked by the observer ---------------------------------------------

long long total_calculations() {
    return calculations_made(active_search());
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void print_progress(const CliRun& run, long long calculations) {
    double seconds = seconds_since(run.run_start);
    long long rate = seconds > 0 ? static_cast<long long>(calculations / seconds) : 0;
    char line[200];
    const Search& s = active_search();
    const int objects = s.own.solutions_found;
    // The SAT back end counts its conflicts as calculations, and decides no column as it goes.
    const char* back_end = s.finder ? s.finder->progress_name() : nullptr;
    if (back_end != nullptr)
        std::snprintf(line, sizeof line, "%s: %lld conflicts, %lld/s, %d object%s", back_end,
                      calculations, rate, objects, objects == 1 ? "" : "s");
    else
        std::snprintf(line, sizeof line, "%lld calculations, %lld/s, %d object%s, %d of %d columns",
                      calculations, rate, objects, objects == 1 ? "" : "s", s.complete_columns,
                      s.settings.col_count);
    show_progress_line(line);
}

// --- Saved states ----------------------------------------------------------------------------

// Writes the state; write_dump itself writes a new file beside it and renames, so an interrupted
// write never destroys the previous state.
bool save_state(CliRun& run, const std::string& path) {
    note_run_calculations(total_calculations());
    if (!reported_ok(write_dump(active_search(), path))) return false;
    run.calculations_at_last_dump = total_calculations();
    run.next_save = deadline_after(Clock::now(), run.limits.save_every);
    return true;
}

// A periodic save that fails is reported once and tried again at the next interval, not at every
// check: a full disk must not flood standard error. A success ends the silence.
bool save_periodic_state(CliRun& run, const std::string& path) {
    run.reports_muted = run.periodic_save_failing;
    const bool saved = save_state(run, path);
    run.reports_muted = false;
    if (!saved) {
        run.calculations_at_last_dump = total_calculations();
        run.next_save = deadline_after(Clock::now(), run.limits.save_every);
    }
    run.periodic_save_failing = !saved;
    return saved;
}

// Clears a stop that the tool asked for itself, keeping one that a signal asked for.
void resume_after_own_stop() {
    active_search().stop_requested.store(false);
    if (caught_signal != 0) active_search().stop_requested.store(true);
}

void print_combination() {
    // Printed once, at the end of a combine search: a grid of its own costs nothing.
    CellGrid grid = active_search().initial_grid;
    combination_to_grid(active_search(), grid);
    std::string text = marks_text(grid);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Sets up the search from the command line or the state file; false after a message.
bool build_search(const CliOptions& options) {
    if (!configure_cli_settings(options)) return false;
    return reported_ok(prepare_search(!options.load_file.empty()));
}

void print_summary(const CliRun& run, int objects) {
    if (!run.progress_enabled) return;
    // What the back end did (which of the portfolio's racers was ahead).
    const Search& s = active_search();
    if (s.finder && s.finder->summary()[0] != 0) print_line(s.finder->summary());
    char line[200];
    long long calculations = total_calculations();
    double seconds = seconds_since(run.run_start);
    std::snprintf(
        line, sizeof line, "Total: %lld calculations in %.3f s (%lld/s), %d object%s in this run",
        calculations, seconds, seconds > 0 ? static_cast<long long>(calculations / seconds) : 0LL,
        objects, objects == 1 ? "" : "s");
    print_line(line);
}

} // namespace

// Runs on the search loop every screen_update_interval calculations. It only decides: stopping
// and saving happen after the loop has returned, between two steps.
bool CliObserver::should_stop(Search&) {
    CliRun& run = run_;
    const RunLimits& limits = run.limits;
    bool stop = false;
    const long long calculations = total_calculations();
    if (limits.max_calculations != 0 && calculations >= limits.max_calculations) {
        run.stop_reason = STOP_CALCULATIONS;
        stop = true;
    }
    if (limits.dump_interval != 0 &&
        calculations - run.calculations_at_last_dump >= limits.dump_interval) {
        run.dump_due = true;
        stop = true;
    }
    if (!limits.has_deadline && limits.save_every == 0) return stop;
    const Clock::time_point now = Clock::now();
    if (limits.save_every != 0 && now >= run.next_save) {
        run.dump_due = true;
        stop = true;
    }
    if (limits.has_deadline && (now >= limits.deadline || hand_on_asked != 0)) {
        run.stop_reason = STOP_TIME;
        stop = true;
    }
    return stop;
}

void CliObserver::progress(Search&) {
    print_progress(run_, total_calculations());
}

// The engine's errors are the window's message boxes; here they read as the tool's own.
void CliObserver::error(std::string_view text) {
    if (!run_.reports_muted) print_box("quorvex-cli", text);
}

void CliObserver::message(std::string_view text) {
    if (!run_.reports_muted) print_box(nullptr, text);
}

// The status line carries what the progress line shows; an object's status comes just before
// the object is written, which may be to the same terminal.
void CliObserver::status(std::string_view) {
    clear_progress_line();
}

bool configure_cli_settings(const CliOptions& options) {
    if (!options.load_file.empty()) {
        settings.state_file_name = options.load_file;
    } else {
        std::vector<std::string> notes;
        std::string error;
        const bool applied = apply_setting_changes(options, notes, error);
        for (const std::string& note : notes) print_line(("quorvex-cli: " + note).c_str());
        if (!applied) {
            print_line(("quorvex-cli: " + error).c_str());
            return false;
        }
        SquareRepair repair = repair_non_square_settings();
        if (repair.symmetry_changed) print_box("Warning", SYMMETRY_WARNING);
        if (repair.rotation_changed) print_box("Warning", ROTATION_WARNING);
        // Before the marks are drawn into a grid of the box's size.
        std::string too_large;
        if (!box_fits_memory(settings, 1, too_large)) {
            print_line(("quorvex-cli: " + too_large).c_str());
            return false;
        }
        fit_view_grid();
        if (!options.marks_file.empty()) {
            std::string error, pattern_rule;
            if (!read_marks_file(options.marks_file, options.marks_placement,
                                 options.first_placement_option, pattern_rule, error) ||
                !take_pattern_rule(options, pattern_rule, error)) {
                print_line(error.c_str());
                return false;
            }
        }
    }
    // What the tool runs itself: one object per run of the search loop, calculations counted.
    settings.output_file_name = options.output_file;
    settings.save_objects = 1;
    if (options.all_generations) settings.save_all_generations = 1;
    settings.output_format = options.output_format;
    settings.stop_on_object = 1;
    settings.stop_each_calculation = 0;
    settings.dump_interval = 0;
    long long interval = CHECK_INTERVAL;
    if (options.max_calculations != 0) interval = std::min(interval, options.max_calculations);
    if (options.dump_interval != 0) interval = std::min(interval, options.dump_interval);
    settings.screen_update_interval = static_cast<int>(interval);

    return outputs_usable(options);
}

void note_empty_ship_box(const SearchSettings& st, int objects_found) {
    if (objects_found != 0 || (st.trans_x == 0 && st.trans_y == 0)) return;
    const std::string line =
        "quorvex-cli: no object moving (" + std::to_string(st.trans_x) + ", " +
        std::to_string(st.trans_y) + ") per " + std::to_string(st.gen_count) +
        " generations was found in " + std::to_string(st.row_count) + " rows x " +
        std::to_string(st.col_count) +
        " columns; every phase of a spaceship must fit in the box, so a ship whose phases span "
        "more rows or columns than one phase does needs a larger box (quorvex-cli ships "
        "searches orthogonal ships of any length)";
    print_line(line.c_str());
}

void print_line(const char* text) {
    std::lock_guard lock(stderr_mutex);
    clear_progress_line_locked();
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

void show_progress_line(const char* text) {
    std::lock_guard lock(stderr_mutex);
    if (reporting_run != nullptr && reporting_run->progress_on_terminal) {
        std::fprintf(stderr, "\r%s\033[K", text);
        reporting_run->progress_line_shown = true;
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
    std::fflush(stderr);
}

bool progress_wanted() {
    return reporting_run != nullptr && reporting_run->progress_enabled;
}

const volatile std::sig_atomic_t* stop_signal() {
    return &caught_signal;
}

const volatile std::sig_atomic_t* hand_on_flag() {
    return &hand_on_asked;
}

void install_hand_on_signal() {
    struct sigaction action {};
    action.sa_handler = on_hand_on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
}

void start_cli_reporting(CliRun& run, bool progress_option) {
    install_report_sink(&run.observer);
    run.progress_on_terminal = isatty(STDERR_FILENO) != 0;
    run.progress_enabled = progress_option || run.progress_on_terminal;
    reporting_run = &run;
    install_stop_signals();
}

int run_cli(CliRun& run, const CliOptions& options) {
    start_cli_reporting(run, options.progress);
    use_search_runner(&run.runner);
    // Pieces and threads build records of their own.
    if (wants_parallel_run(options)) return run_parallel_cli(run, options);
    active_search().stop_requested.store(false);
    observe_active_search(&run.observer);

    if (!start_object_log(run.object_log, options) || !build_search(options)) return EXIT_FAILED;
    note_search_started();
    // A fresh search's state records its output before the first object is written to it.
    if (initial_save_wanted(run.guard) && !save_state(run, options.dump_file)) return EXIT_FAILED;
    // A load has replaced the record: the signals stop the one that runs.
    Search& search = active_search();
    stop_flag = &search.stop_requested;
    if (caught_signal != 0) stop_flag->store(true);
    if (options.threads_given)
        search.portfolio_threads = options.threads == 0 ? cores_of_machine() : options.threads;
    if (search.settings.combine_only && options.max_objects != 0) {
        print_line("quorvex-cli: --max-objects does not apply to a combine search, which always "
                   "runs to the end");
        return EXIT_USAGE;
    }

    run.limits.max_calculations = options.max_calculations;
    run.limits.dump_interval = options.dump_interval;
    run.limits.save_every = save_every_seconds(options);
    run.run_start = Clock::now();
    run.next_save = deadline_after(run.run_start, run.limits.save_every);
    if (run.progress_enabled) run.observer.progress_clock.start(PROGRESS_PERIOD, run.run_start);
    if (options.time_limit > 0) {
        run.limits.has_deadline = true;
        run.limits.deadline = deadline_after(run.run_start, options.time_limit);
    }
    const bool saving = !options.dump_file.empty();
    const long long wanted_objects =
        options.max_objects != 0 ? options.max_objects : (options.search_all ? 0 : 1);
    const int solutions_at_start = search.own.solutions_found;
    bool failed = false;
    bool completed = false;

    for (;;) {
        int written_before = objects_written + objects_left_out(run.object_log);
        search_thread_main();
        if (stopped_on_request) {
            if (caught_signal == 0 && run.stop_reason == STOP_NONE && run.dump_due) {
                run.dump_due = false;
                if (!save_periodic_state(run, options.dump_file)) failed = true;
                resume_after_own_stop();
                continue;
            }
            break; // a signal or a limit
        }
        if (search_state == SEARCH_NONE || search.own.search_result != RESULT_PENDING) {
            completed = true;
            break;
        }
        // An object was found, counted and written.
        if (objects_written + objects_left_out(run.object_log) == written_before) {
            // Its write failed (the message is out): keep it pending in the saved state, so that
            // loading the state reports it again instead of losing it.
            search.own.search_result = RESULT_FOUND;
            search.own.solutions_found -= 1;
            failed = true;
            break;
        }
        int found = search.own.solutions_found - solutions_at_start;
        if (wanted_objects != 0 && found >= wanted_objects) break;
    }

    int found = search.own.solutions_found - solutions_at_start;
    if (completed && !search.settings.combine_only)
        note_empty_ship_box(search.settings, search.own.solutions_found);
    if (completed && search.settings.combine_only) {
        if (search.own.combining) print_combination();
        if (objects_written + objects_left_out(run.object_log) < found) failed = true;
    }
    if (caught_signal != 0)
        print_line("Search interrupted.");
    else if (run.stop_reason == STOP_CALCULATIONS)
        print_line("Search stopped at the calculation limit.");
    else if (run.stop_reason == STOP_TIME) {
        print_line("Search stopped at the time limit.");
        run.ended_at_time_limit = true;
    }
    if (!finish_object_log(run.object_log)) failed = true;
    if (saving) {
        if (save_state(run, options.dump_file)) {
            std::string line = "State saved to " + options.dump_file;
            print_line(line.c_str());
        } else {
            failed = true;
        }
    }
    print_summary(run, found);
    if (caught_signal != 0) return 128 + caught_signal;
    return failed ? EXIT_FAILED : EXIT_DONE;
}
