// Clear, cyclic shift, flip and transpose of view_grid inside an edit region.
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
void flip_columns(const EditRegion& region, int g0, int g1);
void flip_rows(const EditRegion& region, int g0, int g1);
// Swaps rows and columns about the region's top-left corner; shows an error for a non-square one.
bool transpose_region(const EditRegion& region, int g0, int g1);
