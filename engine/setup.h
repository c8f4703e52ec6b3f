// Turning the settings into the web of cells: neighbours, generations, wrap, symmetry rings.
#pragma once

#include "engine/cell.h"

// 1 once set_up_search has completed; the column and distance limits apply only then.
extern int setup_done;

// Builds every cell of the area and its border in every generation. False after a message.
bool set_up_search();
void link_neighbours(Cell* cell);
// One image of an interior cell under the current symmetry, or nullptr.
Cell* symmetry_partner(Cell* cell);
// Merges the rings of p and q (nothing when q is null, p itself, or already on p's ring).
void join_rings(Cell* p, Cell* q);
// The last-generation cell whose successor the generation-0 cell is.
Cell* wrap_image(Cell* gen0_cell);
// Marks in followed[col * (row_count + 2) + row] each last-generation position of the lookup
// range whose successor is a generation-0 cell of the range; the others face dead space.
void mark_followed_last_positions(bool* followed);
// Ties all generations of a position (and their symmetry images) into one ring.
void freeze_position(int row, int col);

// Set by the set-up when the symmetry does not commute with the wrap: then the transitions of
// every ring member, not only the leader's, are examined by propagation.
extern bool check_ring_members;
