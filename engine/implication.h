// Setting and unsetting rings, implication through the transition table, backing up.
#pragma once

#include "engine/cell.h"

// Leaders of the rings set so far, oldest first; doubles as the propagation queue.
extern Cell* setting_stack[LOOKUP_SIZE];
extern Cell* position_stack[LOOKUP_SIZE];
extern int setting_top;
extern int next_to_check;
extern uint8_t backed_up_state;

extern int gen0_on_count;
extern int complete_columns;
extern int rings_set;
// Set by the preparation pass: an ON trial there is not refused for lack of ON cells to its left,
// because cells of that window still unknown may yet become ON (accept_object checks the rule).
extern bool near_test_paused;

// Sets the cell's whole ring to s; false on a contradiction (see back_up for the undo).
bool set_cell(Cell* cell, uint8_t s, int free_flag);
// Reverses what set_cell did for the ring of a recorded leader.
void unset_cell(Cell* leader);
// Tests the transition from x.past to x, forcing what the table forces.
bool check_cell(Cell* x);
// Tests every transition the cell takes part in.
bool check_successors(Cell* c);
// Examines the recorded entries not yet examined; false on a contradiction.
bool propagate();
// Undoes entries down to the most recent free choice and returns it (now UNK), or nullptr.
Cell* back_up();
// Sets and propagates, backing up and reversing choices on contradictions; false when exhausted.
bool try_state(uint8_t s, Cell* cell, int free_flag);
void update_near_counts(Cell* m, int delta);
bool column_too_wide(const Cell* m);
// Clears the stacks and the generation-0 counters (Prepare does this before a set-up).
void clear_search_counters();
