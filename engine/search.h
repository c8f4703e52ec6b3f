// SPDX-License-Identifier: MIT
// The preparation pass, the search loop, the tests a found object must pass, and Backup.
#pragma once

#include "engine/error.h"
#include "engine/settings.h"

struct Search;

// What the search loop returned; stored in dump files as the first parameter.
enum SearchResult : int {
    RESULT_PENDING = 0,            // the loop stopped on request; it goes on where it was
    RESULT_EXHAUSTED_AT_START = 1, // nothing was left to try when the loop started
    RESULT_EXHAUSTED = 3,          // every possibility has been tried
    RESULT_FOUND = 4,              // every cell is decided: a candidate object
};

// Clears what a new search starts from: the stacks and generation-0 counters, the preferred
// value, the partial-result and dump counters, and the engine-state settings (result, solutions
// found, combination).
void clear_search_state(Search& s);

// Applies s.initial_grid to the cells, then runs the preparation pass that forces every cell
// only one value of which is consistent; the error (ERROR_MARKS) naming the cell whose marks
// contradict the rule or the other marks.
Error apply_initial_grid(Search& s);
// After the preparation pass and the search order: a grid that leaves nothing to choose is itself
// the candidate object, so it is left pending as found (the loop alone would see nothing to back
// up and report the search exhausted without it).
void mark_decided_grid_found(Search& s);
// Chooses and sets cells until every cell is decided, the search is exhausted or a stop is asked.
SearchResult search_loop(Search& s);
// One step of the search, by the back end the record has: its finder, else search_loop.
SearchResult run_search_step(Search& s);
// The forced-row, subperiod and full-evolution tests of a found object.
bool accept_object(Search& s);
// True when generation 0 comes back unmoved after a proper divisor of the period.
bool is_subperiod(Search& s);
// True when every cell obeys the rule from its past and nothing is born outside the image.
bool verify_object(Search& s);
// Counts an accepted object in solutions_found (saturating: a dump file may bring any count).
void count_solution(Search& s);
// Backs up the number of free choices the text names (Backup, Backup 20); what the command has
// to say for the message box ("Backed up over all possibilities\n"), empty when it backed up
// as asked. Shows nothing itself.
std::string back_up_cells(Search& s, const char* text);
// Reads a signed decimal number, skipping blanks around it; advances pos.
int parse_int(const char*& pos);

// Writes the states of the cells into a grid: ON 1, OFF 0, unknown its initial_grid value.
void cells_to_grid(Search& s, CellGrid& grid);
