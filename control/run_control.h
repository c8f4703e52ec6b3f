// SPDX-License-Identifier: MIT
// Run states, the search thread and the commands that prepare, start, pause and reset it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "engine/error.h"
#include "engine/observer.h"
#include "engine/settings.h"

struct Search;

enum SearchState : int {
    SEARCH_NONE = 0,
    SEARCH_PAUSED = 1,
    SEARCH_RUNNING = 2,
};

// The search thread of a front end and what it hands over: the view updates it leaves for the
// GUI thread, and the stay-awake request made for it. A front end owns one (the window's
// session) and makes it current with use_search_runner while no search thread runs; without one,
// control uses its own (the command-line tool, the tests).
struct SearchRunner {
    std::thread search_thread;
    // True from the start of a search thread until its last report; guarded by thread_end_mutex.
    bool thread_active = false;
    std::mutex thread_end_mutex;
    std::condition_variable thread_ended;
    // Whether the stay-awake request of start_search is still in force (GUI thread only).
    bool awake_requested = false;
    // A view update left by the search thread: the search area of the size recorded with it.
    std::mutex pending_mutex;
    CellGrid pending_grid;
    bool grid_pending = false;
    int pending_gens = 0;
    int pending_cols = 0;
    int pending_rows = 0;

    SearchRunner() = default;
    SearchRunner(const SearchRunner&) = delete;
    SearchRunner& operator=(const SearchRunner&) = delete;
    ~SearchRunner(); // its search thread must have been joined (shutdown_search)
};
// Makes `run` the current one (null: control's own). Only while the current one has no search
// thread; the caller keeps `run` alive while it is current.
void use_search_runner(SearchRunner* run);

// Whether the active search exists and runs; written by the commands and the search thread.
extern std::atomic<int> search_state;
// 1 when the search thread last ended because a stop was asked, 0 when it ended by itself.
extern std::atomic<int> stopped_on_request;

// The record of the search the window (or the command-line tool) works on. Its settings are the
// ones the search was prepared with; the edited ones are `settings`. A successful load replaces
// it, so do not keep the reference across prepare_search(true).
Search& active_search();

// The moment `seconds` after `start`; a time beyond what the clock can count is its last moment,
// so that a huge limit means no limit instead of one already past.
std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point start,
                                                     double seconds);

// The observer of the window's and the command-line tool's search: it copies the cells into the
// view, writes the periodic dump to the settings' dump file and the partial results to their
// output file. A front end derives from it for its progress and its limits.
class ControlObserver : public RunObserver {
  public:
    void show_cells(Search& s) override;
    void periodic_save(Search& s) override;
    void partial_result(Search& s) override;
};

// Makes `observer` the one the active search reports to, now and after every load (null: none).
// The caller keeps it alive as long as a search may run.
void observe_active_search(RunObserver* observer);

// Checks the settings and builds a search (load: reads settings.state_file_name). Shows no
// error: the front end shows the one returned (a refusal as a box, what a file held as a
// message); the search state stays SEARCH_NONE then. A load's notes and status are said on the
// way, as before a failure that follows them.
Error prepare_search(bool load);
// Gives a prepared or loaded record the back end it searches on (own.back_end); the
// refusal (ERROR_SETTINGS) when that back end cannot search it.
Error install_back_end(Search& s);
// Reads a state file into a fresh record that replaces the active search only when the file
// loads completely; then the loaded settings and grid become the edited ones. On failure the
// error, with nothing changed but the active search's cells released. No search may run.
Error load_search(const std::string& file_name);
// Continues a paused search on the search thread, with the run settings edited meanwhile. The
// refusal (no paused search, no thread) is returned for the front end to show; the status line
// already says what was asked.
Error start_search();
// Stops the search thread and shows the cells; the refusal when no search runs.
Error pause_search();
// Ends the search: releases its cells and gives the drawn grid back to the view.
void reset_search();
// Writes the active search's state, with the run settings edited while it was paused; the error
// as write_dump returns it.
Error save_search_state(const std::string& file_name);
// The same to a file chosen with choose_save_file (as write_dump_chosen).
Error save_search_state();
// Copies the cells' states into view_grid (handed to the GUI thread when called by the search
// thread) and repaints.
void show_cells();
// Copies all of initial_grid into view_grid (handed over like show_cells on the search thread).
void restore_view_grid();
// Writes the combination of solutions into view_grid (when it has cells) and repaints.
void show_combination();
// Stops and joins a running search thread (program exit).
void shutdown_search();

// The view grid hand-over. The search thread never writes view_grid: it leaves its update in a
// pending grid and asks for a repaint. The GUI thread calls this at the start of painting (and
// before editing view_grid): it moves a pending update into view_grid and joins a search thread
// that has ended by itself. True when view_grid changed. Run commands call it themselves.
bool apply_pending_view_grid();
// Waits until a search thread ends by itself (without asking it to stop), joins it and applies
// its last view update. For the command-line tool and tests; returns at once without a thread.
void wait_for_search_end();

// Runs the search on the calling thread until it must report or stop (the body of the search
// thread; the command-line tool calls it directly). Leaves search_state as the thread would.
void search_thread_main();

// Called over and over by the thread that waits for the search thread to end (pause, reset,
// exit), so that a box the search thread is waiting on is still shown. Installed by the window.
extern void (*wait_pump)();
// Asks the desktop not to sleep while a search runs; installed by the window, null does nothing.
extern void (*keep_awake)(bool on);
