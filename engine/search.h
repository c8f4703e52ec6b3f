// The preparation pass, the search loop, the tests a found object must pass, and Backup.
#pragma once

#include <atomic>

#include "engine/settings.h"

enum SearchResult : int {
    RESULT_PENDING = 0,
    RESULT_EXHAUSTED_AT_START = 1,
    RESULT_EXHAUSTED = 3,
    RESULT_FOUND = 4,
};

// Asks the search loop to return after its current step.
extern std::atomic<bool> stop_requested;
extern int dump_counter;
extern int partial_columns;

// What the loop asks of the layers above it; null entries do nothing.
struct SearchHooks {
    void (*show_cells)();    // copy the cells' states into the view and repaint
    void (*periodic_dump)(); // write the dump file dump_file_name
    void (*write_partial)(); // append the current cells to output_file_name
};
extern SearchHooks search_hooks;
void show_cells_hook();

// Clears what a new search starts from: the stacks and generation-0 counters, the preferred
// value, the partial-result and dump counters, and the engine-state settings (result, solutions
// found, combination).
void clear_search_state();

bool apply_initial_grid();
// After the preparation pass and the search order: a grid that leaves nothing to choose is itself
// the candidate object, so it is left pending as found (the loop alone would see nothing to back
// up and report the search exhausted without it).
void mark_decided_grid_found();
int search_loop();
// The forced-row, subperiod and full-evolution tests of a found object.
bool accept_object();
bool is_subperiod();
// True when every cell obeys the rule from its past and nothing is born outside the image.
bool verify_object();
// Backs up the number of free choices the text names (Backup, Backup 20).
void back_up_cells(const char* text);
// Reads a signed decimal number, skipping blanks around it; advances pos.
int parse_int(const char*& pos);

// Writes the states of the cells into a grid: ON 1, OFF 0, unknown its initial_grid value.
void cells_to_grid(CellGrid& grid);
