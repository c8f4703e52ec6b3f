// The order in which free cells are decided, the three choosers and the value tried first.
#pragma once

#include "engine/cell.h"

extern Cell* search_position;
extern Cell* (*choose_next_cell)();
extern uint8_t preferred_state;

extern int impact_on;
extern int impact_off;
extern int impact_gain;
extern int64_t window_sum;
extern int64_t impact_sum;
extern int impact_samples;

void build_search_order();
int compare_cells(const Cell* a, const Cell* b);
Cell* choose_first_unknown();
Cell* choose_near_previous();
Cell* choose_greatest_impact();
// One trial of each value of an UNK cell, undone before it returns: 1 when both are consistent.
int measure_impact(Cell* c);
uint8_t first_state(const Cell* cell);
// Selects choose_next_cell from the settings (done by the set-up).
void select_chooser();
