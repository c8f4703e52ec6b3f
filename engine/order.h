// SPDX-License-Identifier: MIT
// The order in which free cells are decided, the three choosers and the value tried first.
#pragma once

#include <cstdint>

#include "engine/cell.h"

struct Search;

// Sorts the unknown, not excluded leaders into the search order and puts the cursor on the first.
void build_search_order(Search& s);
// The order of two cells under the sort settings: negative when a comes first, 0 when equal.
int compare_cells(const Search& s, const Cell* a, const Cell* b);
// The first unknown cell from the cursor on.
Cell* choose_first_unknown(Search& s);
// In the cursor's column, the unknown cell farthest from the ON cells of the column before.
Cell* choose_near_previous(Search& s);
// Within the impact window, the cell whose two values force the most; sets preferred_state.
Cell* choose_greatest_impact(Search& s);
// One trial of each value of an UNK cell, undone before it returns: 1 when both are consistent.
int measure_impact(Search& s, Cell* c);
// The value tried first for a chosen cell.
uint8_t first_state(const Search& s, const Cell* cell);
// Selects s.choose_next_cell from the settings (done by the set-up).
void select_chooser(Search& s);
