// SPDX-License-Identifier: MIT
// Clear, cyclic shift, flip and transpose of view_grid inside an edit region.
// Every operation leaves the grid alone while a search exists (search_state is not SEARCH_NONE):
// the search owns view_grid then. Repainting and the selection are the caller's business.
#pragma once

// Inclusive cell bounds in view_grid coordinates (columns and rows counted from 0).
struct EditRegion {
    int left;
    int top;
    int right;
    int bottom;
};

// Sets every value of planes g0..g1 (all 132 x 80 values) to GRID_UNKNOWN.
void clear_planes(int g0, int g1);
// Moves the region of planes g0..g1 cyclically by the given steps (each -1, 0 or +1).
void shift_region(const EditRegion& region, int g0, int g1, int dg, int dc, int dr);
// Mirrors the region's columns (left to right) in planes g0..g1.
void flip_columns(const EditRegion& region, int g0, int g1);
// Mirrors the region's rows (top to bottom) in planes g0..g1.
void flip_rows(const EditRegion& region, int g0, int g1);
// Swaps rows and columns about the region's top-left corner. A region that is not square is
// refused with "Can only transpose square regions"; false when nothing was transposed.
bool transpose_region(const EditRegion& region, int g0, int g1);
