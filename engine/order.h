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
// A chooser's answer, which its caller acts on: the cell to decide next, the value to try first
// and what the chooser's own trials of the cell already showed. Nothing of it stays in the record.
struct CellPick {
    Cell* cell = nullptr; // null: no unknown cell is left in the order
    // The value to try first, ON or OFF (0 when cell is null): the chooser's preference, or
    // first_state's when it has none. It may be the refuted value; the caller then forces the
    // other.
    uint8_t first = 0;
    // The value a trial of the chooser found contradictory at once, or 0: the other is forced.
    uint8_t refuted = 0;
    // The chooser tried cell with each value (stopping at ON when ON failed), so that refuted
    // alone tells which values are consistent.
    bool trialled = false;
    // cell already holds first, set as a free choice and propagated: the chooser's last trial,
    // left in place for a caller that allowed it (TrialUse::may_keep). The caller takes it as its
    // step or backs it up.
    bool first_set = false;
};

// Whether a chooser may leave its last trial in place (the search loop, which then does not
// repeat it) or must leave the cells as it found them (every other caller).
enum class TrialUse : uint8_t { undo, may_keep };

// The first unknown cell from the cursor on.
CellPick choose_first_unknown(Search& s, TrialUse use);
// In the cursor's column, the unknown cell farthest from the ON cells of the column before.
CellPick choose_near_previous(Search& s, TrialUse use);
// Within the impact window, the cell whose two values force the most, with the value whose trial
// forced more (or the refuted one) first when impact_prefer_on is set.
CellPick choose_greatest_impact(Search& s, TrialUse use);
// One trial of each value of an UNK cell, undone before it returns: 1 when both are consistent.
int measure_impact(Search& s, Cell* c);
// The value tried first for a chosen cell when the chooser prefers none.
uint8_t first_state(const Search& s, const Cell* cell);
// Selects s.choose_next_cell from the settings (done by the set-up).
void select_chooser(Search& s);
