// SPDX-License-Identifier: MIT
// Setting and unsetting rings, implication through the transition table, backing up.
#pragma once

#include <cstdint>

#include "engine/cell.h"

struct Search;

// Sets the cell's whole ring to state (chosen: a free choice, recorded as one); false on a
// contradiction, with nothing of the ring changed (see back_up for the undo of a success).
bool set_cell(Search& s, Cell* cell, uint8_t state, bool chosen);
// Reverses what set_cell did for the entries from the top of the stack down to index (that one
// too) and pops them; the search position goes back to where it was when entry index was pushed,
// and next_to_check no further than index. Nothing when index is at or above the top.
void unset_entries_to(Search& s, int index);
// Tests every transition the cell takes part in, forcing what the table forces.
bool check_successors(Search& s, Cell* c);
// Examines the recorded entries not yet examined; false on a contradiction.
bool propagate(Search& s);
// Undoes entries down to the most recent free choice and returns it (now UNK), or nullptr.
Cell* back_up(Search& s);
// back_up when entry index is known to be the most recent free choice (a trial just made).
Cell* back_up_to(Search& s, int index);
// Sets and propagates, backing up and reversing choices on contradictions; false when exhausted.
bool try_state(Search& s, uint8_t state, Cell* cell, bool chosen);
// Adds delta to the near counts of the generation-0 cells within near_distance right of m.
void update_near_counts(Search& s, Cell* m, int delta);
// True when setting m ON would make the ON cells of its column span max_col_width rows or more.
bool column_too_wide(const Search& s, const Cell* m);
// Clears the stacks and the generation-0 counters (Prepare does this before a set-up).
void clear_search_counters(Search& s);
