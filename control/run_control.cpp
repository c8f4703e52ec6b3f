// SPDX-License-Identifier: MIT
// The search thread, the run commands (Continue, Pause, Reset, exit) and the hand-over of view
// updates from the search thread to the GUI thread.
//
// Threads: the GUI thread runs every command; at most one search thread runs search_thread_main.
// The GUI thread touches search data only after joining the thread. The search thread never
// writes view_grid: it fills pending_grid under pending_mutex and asks for a repaint, and the GUI
// thread moves the update into view_grid (apply_pending_view_grid). A thread that waits for the
// search thread to end never blocks for long: it waits in short slices and calls wait_pump in
// between, so that a box the search thread is waiting on can still be shown.
#include "control/run_control.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "control/error_report.h"
#include "control/pattern_capture.h"
#include "engine/cell.h"
#include "engine/combine.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "files/dump_file.h"
#include "files/object_output.h"

std::atomic<int> search_state{SEARCH_NONE};
std::atomic<int> stopped_on_request{0};
void (*wait_pump)() = nullptr;
void (*keep_awake)(bool on) = nullptr;

namespace {

constexpr auto WAIT_SLICE = std::chrono::milliseconds(10);

// Set on the search thread itself; the command-line tool runs the search on its own thread and
// then writes view_grid directly.
thread_local bool on_search_thread = false;

// Control's own run, for a front end that brings none; and the current one. The current one
// changes only while no search thread runs, so the thread reads it without a lock.
SearchRunner own_run;
SearchRunner* current_run = &own_run;

SearchRunner& rc() {
    return *current_run;
}

void drop_pending_grid() {
    std::lock_guard lock(rc().pending_mutex);
    rc().grid_pending = false;
}

// Called on the search thread, under pending_mutex, with the search area of the grid filled.
void mark_area_pending() {
    const SearchSettings& st = active_search().settings;
    rc().pending_gens = st.gen_count;
    rc().pending_cols = st.col_count;
    rc().pending_rows = st.row_count;
    rc().grid_pending = true;
}

int clamp_to(int value, int limit) {
    return value < 0 ? 0 : (value > limit ? limit : value);
}

// Copies the search area of one grid into another (the planes outside it belong to the user),
// growing the target to the area first.
void copy_search_area(CellGrid& to, const CellGrid& from, int gens, int cols, int rows) {
    gens = clamp_to(gens, MAX_GENS);
    cols = clamp_to(cols, MAX_COLS);
    rows = clamp_to(rows, MAX_ROWS);
    grow_grid(to, gens, cols, rows, GRID_UNKNOWN);
    copy_grid_area(to, from, gens, cols, rows);
}

// GUI thread. Moves a pending update into view_grid; true when there was one.
bool move_pending_grid() {
    std::lock_guard lock(rc().pending_mutex);
    if (!rc().grid_pending) return false;
    copy_search_area(view_grid, rc().pending_grid, rc().pending_gens, rc().pending_cols,
                     rc().pending_rows);
    rc().grid_pending = false;
    return true;
}

void request_keep_awake() {
    if (rc().awake_requested) return;
    rc().awake_requested = true;
    if (keep_awake) keep_awake(true);
}

void withdraw_keep_awake() {
    if (!rc().awake_requested) return;
    rc().awake_requested = false;
    if (keep_awake) keep_awake(false);
}

bool search_thread_is_active() {
    std::lock_guard lock(rc().thread_end_mutex);
    return rc().thread_active;
}

// Joins a thread that has made its last report. A search that completed without results left no
// search behind; its cells are released now rather than at the next Prepare.
void join_finished_thread() {
    rc().search_thread.join();
    if (search_state == SEARCH_NONE) release_cells(active_search());
}

// Waits until the search thread has made its last report, then joins it. Between short waits
// the pump shows a box the thread may be waiting on; no lock is held while it runs.
void wait_and_join() {
    std::unique_lock lock(rc().thread_end_mutex);
    while (rc().thread_active) {
        lock.unlock();
        if (wait_pump) wait_pump();
        lock.lock();
        rc().thread_ended.wait_for(lock, WAIT_SLICE, [] { return !rc().thread_active; });
    }
    lock.unlock();
    // The pump may have let a nested command join the thread already.
    if (rc().search_thread.joinable()) join_finished_thread();
}

// Brings a GUI-thread command up to date: joins a thread that has ended by itself (it has
// published a state other than RUNNING and has nothing left to do but return), withdraws its
// stay-awake request and applies its last view update.
void catch_up_with_ended_thread() {
    if (rc().search_thread.joinable() && search_state != SEARCH_RUNNING) wait_and_join();
    if (!rc().search_thread.joinable()) withdraw_keep_awake();
    move_pending_grid();
}

// The thread's last report tells the window to repaint, which joins the ended thread.
void search_thread_entry() {
    on_search_thread = true;
    // A batch thread never preempts the GUI thread when it wakes, so the window stays
    // responsive, yet keeps the full share of the processor a lower priority (niceness) would
    // give away to every other program on a busy machine (five times slower at niceness 10).
    sched_param batch{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    search_thread_main();
    // The window waits now (an object shown, a pause, the end): nothing searches on behind it.
    if (active_search().finder) active_search().finder->idle();
    {
        std::lock_guard lock(rc().thread_end_mutex);
        rc().thread_active = false;
    }
    rc().thread_ended.notify_all();
    invalidate_view(false);
}

const char* plural_suffix(int n) {
    return n == 1 ? "" : "s";
}

// Reports the end of the search; returns true when it leaves something to inspect.
bool report_completion() {
    Search& s = active_search();
    if (s.settings.combine_only) {
        show_combination();
        if (!s.own.combining) {
            show_message("Search completed: no solution");
            set_status("");
            return false;
        }
        int n = s.own.combine_cell_count;
        show_message("Search completed: {} cell{} found", n, plural_suffix(n));
        set_status("{}", n == 0 ? "" : "Search complete.");
        return n != 0;
    }
    update_title(s);
    show_cells();
    int n = s.own.solutions_found;
    show_message("Search completed:  {} object{} found", n, plural_suffix(n));
    set_status("{}", n == 0 ? "" : "Search complete.");
    return n != 0;
}

} // namespace

SearchRunner::~SearchRunner() {
    assert(!search_thread.joinable());
}

void use_search_runner(SearchRunner* run) {
    assert(!rc().search_thread.joinable());
    current_run = run != nullptr ? run : &own_run;
}

void search_thread_main() {
    Search& s = active_search();
    for (;;) {
        // A stop that arrives while an object is being reported ends the thread before the loop
        // backs up from the object, so that Continue takes the other value of the last choice.
        if (s.own.search_result == RESULT_PENDING && !s.stop_requested)
            s.own.search_result = run_search_step(s);
        if (s.stop_requested) {
            stopped_on_request = 1;
            search_state = SEARCH_PAUSED;
            return;
        }
        if (s.own.search_result == RESULT_FOUND && !accept_object(s)) {
            s.own.search_result = RESULT_PENDING;
            continue;
        }
        if (s.settings.dump_interval != 0) {
            s.dump_counter = 0;
            report_error_value(write_dump(s, s.settings.dump_file_name));
        }
        if (s.own.search_result == RESULT_FOUND) {
            s.own.search_result = RESULT_PENDING;
            if (s.settings.combine_only) {
                count_solution(s);
                update_combination(s);
                write_object_reported(s, s.settings.output_file_name);
                set_status("Combine: {} cells remaining from {} solutions",
                           s.own.combine_cell_count, s.own.solutions_found);
                continue;
            }
            update_title(s);
            show_cells();
            count_solution(s);
            // Before the status, so that a window that shows the status has the object too.
            if (s.observer != nullptr) s.observer->object_found(s);
            set_status("Object {} found.\n", s.own.solutions_found);
            write_object_reported(s, s.settings.output_file_name);
            if (s.settings.stop_on_object) {
                stopped_on_request = 0;
                search_state = SEARCH_PAUSED;
                return;
            }
            continue;
        }
        bool something_found = report_completion();
        stopped_on_request = 0;
        if (something_found) {
            search_state = SEARCH_PAUSED;
            return;
        }
        restore_view_grid();
        search_state = SEARCH_NONE;
        invalidate_view(false);
        return;
    }
}

Error start_search() {
    catch_up_with_ended_thread();
    Search& s = active_search();
    // What the user changed while the search was paused applies from here on.
    if (search_state == SEARCH_PAUSED) adopt_run_settings(s, settings);
    set_title("Quorvex");
    // Without a paused search there is nothing to continue: the status tells what was asked.
    const bool paused = search_state == SEARCH_PAUSED;
    const SearchSettings& shown = paused ? s.settings : settings;
    if (!shown.combine_only)
        set_status("Searching…");
    else if (paused && s.own.combining)
        set_status("Combine: {} cells remaining", s.own.combine_cell_count);
    else
        set_status("Combining…");
    if (search_state != SEARCH_PAUSED) return make_error(ERROR_SETTINGS, "No search is paused");
    s.stop_requested = false;
    search_state = SEARCH_RUNNING;
    request_keep_awake();
    {
        std::lock_guard lock(rc().thread_end_mutex);
        rc().thread_active = true;
    }
    // The only exception in the program: std::thread reports a failed start by throwing.
    try {
        rc().search_thread = std::thread(search_thread_entry);
    } catch (const std::system_error&) {
        {
            std::lock_guard lock(rc().thread_end_mutex);
            rc().thread_active = false;
        }
        withdraw_keep_awake();
        search_state = SEARCH_PAUSED;
        return make_error(ERROR_SETTINGS, "Unable to create search thread");
    }
    return Error{};
}

Error pause_search() {
    catch_up_with_ended_thread();
    if (search_state != SEARCH_RUNNING) return make_error(ERROR_SETTINGS, "No search is running");
    if (rc().search_thread.joinable()) {
        active_search().stop_requested = true;
        wait_and_join();
        // A search that completed without results while we waited has already restored the
        // drawn grid and ended; showing the cells now would overwrite the grid the user edits.
        if (search_state == SEARCH_NONE) {
            withdraw_keep_awake();
            move_pending_grid();
            return Error{};
        }
        search_state = SEARCH_PAUSED;
    }
    withdraw_keep_awake();
    show_cells();
    set_title("Quorvex - Paused");
    if (stopped_on_request == 1) set_status("Search paused.");
    return Error{};
}

void reset_search() {
    catch_up_with_ended_thread();
    if (search_state == SEARCH_NONE) {
        show_error("No search in progress");
    } else {
        if (search_state == SEARCH_RUNNING) pause_search();
        search_state = SEARCH_NONE;
        release_cells(active_search());
        restore_view_grid();
    }
    invalidate_view(false);
    set_title("Quorvex");
    set_status("");
}

void shutdown_search() {
    if (rc().search_thread.joinable()) {
        active_search().stop_requested = true;
        wait_and_join();
        if (search_state == SEARCH_RUNNING) search_state = SEARCH_PAUSED;
    }
    withdraw_keep_awake();
    move_pending_grid();
}

void wait_for_search_end() {
    if (rc().search_thread.joinable()) wait_and_join();
    withdraw_keep_awake();
    move_pending_grid();
}

bool apply_pending_view_grid() {
    // Joining here never waits for long: the thread has made its last report.
    if (rc().search_thread.joinable() && !search_thread_is_active()) join_finished_thread();
    if (!rc().search_thread.joinable()) withdraw_keep_awake();
    return move_pending_grid();
}

void show_cells() {
    if (on_search_thread) {
        {
            std::lock_guard lock(rc().pending_mutex);
            cells_to_grid(active_search(), rc().pending_grid);
            mark_area_pending();
        }
        invalidate_view(false);
        return;
    }
    drop_pending_grid();
    cells_to_grid(active_search(), view_grid);
    invalidate_view(false);
}

// Only the search area comes back: initial_grid holds nothing else of the user's, and the planes
// outside the area keep what the user drew there.
void restore_view_grid() {
    const Search& s = active_search();
    const SearchSettings& st = s.settings;
    if (on_search_thread) {
        std::lock_guard lock(rc().pending_mutex);
        copy_search_area(rc().pending_grid, s.initial_grid, st.gen_count, st.col_count,
                         st.row_count);
        mark_area_pending();
        return;
    }
    drop_pending_grid();
    copy_search_area(view_grid, s.initial_grid, st.gen_count, st.col_count, st.row_count);
}

void show_combination() {
    Search& s = active_search();
    if (s.own.combine_cell_count > 0) {
        if (on_search_thread) {
            std::lock_guard lock(rc().pending_mutex);
            combination_to_grid(s, rc().pending_grid);
            mark_area_pending();
        } else {
            drop_pending_grid();
            combination_to_grid(s, view_grid);
        }
    }
    invalidate_view(false);
}

std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point start,
                                                     double seconds) {
    using Clock = std::chrono::steady_clock;
    const double room = std::chrono::duration<double>(Clock::time_point::max() - start).count();
    // A second short of the end leaves room for the rounding of the conversion below.
    if (!(seconds < room - 1)) return Clock::time_point::max();
    if (seconds <= 0) return start;
    return start +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}
