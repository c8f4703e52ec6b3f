// SPDX-License-Identifier: MIT
// Turning the settings into the web of cells: neighbours, generations, wrap, symmetry rings.
#pragma once

#include "engine/cell.h"
#include "engine/error.h"

struct Search;

// Builds every cell of the area and its border in every generation from the record's settings;
// the error (ERROR_SETTINGS) when the settings cannot be built.
Error set_up_search(Search& s);
// Sizes the record's position arrays (lookup table, stacks, order, bases, counters) for its
// settings' box and points the record's array pointers into them; set_up_search calls it.
void size_search_storage(Search& s);
// Links the cell and its eight neighbours of the same generation both ways.
void link_neighbours(Search& s, Cell* cell);
// One image of an interior cell under the current symmetry, or nullptr.
Cell* symmetry_partner(Search& s, Cell* cell);
// Merges the rings of p and q (nothing when q is null, p itself, or already on p's ring).
void join_rings(Cell* p, Cell* q);
// Sets Cell::counted of every member of p's ring from the generations of its members.
void mark_counted_ring(Cell* p);
// The last-generation cell whose successor the generation-0 cell is.
Cell* wrap_image(Search& s, Cell* gen0_cell);
// Marks in followed[col * (row_count + 2) + row] each last-generation position of the lookup
// range whose successor is a generation-0 cell of the range; the others face dead space.
void mark_followed_last_positions(Search& s, bool* followed);
// Ties all generations of a position (and their symmetry images) into one ring.
void freeze_position(Search& s, int row, int col);
