// SPDX-License-Identifier: MIT
#include "ui/edit_commands.h"

#include "control/run_control.h"
#include "engine/report.h"
#include "engine/settings.h"

#include <algorithm>
#include <utility>

namespace {

// Editing stops for a paused search as well as a running one, because this test looks for
// SEARCH_NONE and not for activity. The public functions below call it before they touch
// view_grid.
bool search_exists() {
    return search_state.load() != SEARCH_NONE;
}

// The region and plane range cut to the grid's storage, so that a stale selection or a size
// loaded from a file can never reach outside view_grid.
struct Bounds {
    int left, top, right, bottom;
    int g0, g1;
    // The bounds are inclusive, so left == right is one column, not none. A region wholly off the
    // grid comes out of clip() inverted: with 10 columns, left 12 and right 15 become 12 and 9,
    // which counts as empty.
    bool empty() const { return left > right || top > bottom || g0 > g1; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    int planes() const { return g1 - g0 + 1; }
};

Bounds clip(const EditRegion& region, int g0, int g1) {
    Bounds b;
    b.left = std::max(region.left, 0);
    b.top = std::max(region.top, 0);
    b.right = std::min(region.right, view_grid.cols - 1);
    b.bottom = std::min(region.bottom, view_grid.rows - 1);
    b.g0 = std::max(g0, 0);
    b.g1 = std::min(g1, view_grid.gens - 1);
    return b;
}

// (value + step) taken cyclically in 0..count-1.
int wrap(int value, int step, int count) {
    // Adding count first keeps the dividend from going negative for a step of -1: with count 5,
    // value 0 goes to (0 - 1 + 5) % 5 = 4. A count of 0 would divide by zero, so callers test
    // empty() before.
    return (value + step + count) % count;
}

} // namespace

void clear_planes(int g0, int g1) {
    if (search_exists()) return;
    for (int g = std::max(g0, 0); g <= std::min(g1, view_grid.gens - 1); ++g)
        for (int c = 0; c < view_grid.cols; ++c)
            for (int r = 0; r < view_grid.rows; ++r) view_grid[g][c][r] = GRID_UNKNOWN;
}

void shift_region(const EditRegion& region, int g0, int g1, int dg, int dc, int dr) {
    if (search_exists()) return;
    const Bounds b = clip(region, g0, g1);
    if (b.empty()) return;
    // A copy of the grid to shift from (a command of the user's: the allocation costs nothing).
    CellGrid shift_scratch;
    // The copy has the full grid's size so that the same indices serve both grids. Shifting in
    // place would overwrite cells that are still to be read.
    resize_grid(shift_scratch, view_grid.gens, view_grid.cols, view_grid.rows, GRID_UNKNOWN);
    for (int g = b.g0; g <= b.g1; ++g)
        for (int c = b.left; c <= b.right; ++c)
            for (int r = b.top; r <= b.bottom; ++r) shift_scratch[g][c][r] = view_grid[g][c][r];
    for (int g = b.g0; g <= b.g1; ++g) {
        // The cycle runs inside the plane range, not the whole grid: with planes 2..4 and dg = 1,
        // plane 4 goes to 2 + (2 + 1 + 3) % 3 = 2.
        const int to_g = b.g0 + wrap(g - b.g0, dg, b.planes());
        for (int c = b.left; c <= b.right; ++c) {
            const int to_c = b.left + wrap(c - b.left, dc, b.width());
            for (int r = b.top; r <= b.bottom; ++r) {
                const int to_r = b.top + wrap(r - b.top, dr, b.height());
                view_grid[to_g][to_c][to_r] = shift_scratch[g][c][r];
            }
        }
    }
}

void flip_columns(const EditRegion& region, int g0, int g1) {
    if (search_exists()) return;
    const Bounds b = clip(region, g0, g1);
    if (b.empty()) return;
    // Columns are swapped in pairs from both ends inwards; with an odd width the middle one stays
    // where it is.
    for (int g = b.g0; g <= b.g1; ++g)
        for (int lo = b.left, hi = b.right; lo < hi; ++lo, --hi)
            for (int r = b.top; r <= b.bottom; ++r)
                std::swap(view_grid[g][lo][r], view_grid[g][hi][r]);
}

void flip_rows(const EditRegion& region, int g0, int g1) {
    if (search_exists()) return;
    const Bounds b = clip(region, g0, g1);
    if (b.empty()) return;
    for (int g = b.g0; g <= b.g1; ++g)
        for (int c = b.left; c <= b.right; ++c)
            for (int lo = b.top, hi = b.bottom; lo < hi; ++lo, --hi)
                std::swap(view_grid[g][c][lo], view_grid[g][c][hi]);
}

bool transpose_region(const EditRegion& region, int g0, int g1) {
    if (search_exists()) return false;
    const Bounds b = clip(region, g0, g1);
    if (b.empty()) return false;
    // The test sees the clipped bounds, so a square selection that hangs over the grid's edge can
    // be refused.
    if (b.width() != b.height()) {
        show_error("Can only transpose square regions");
        return false;
    }
    // Just the pairs with k < a are visited. Going over the whole square would swap each pair
    // twice and undo the transpose.
    for (int g = b.g0; g <= b.g1; ++g)
        for (int a = 1; a < b.width(); ++a)
            for (int k = 0; k < a; ++k)
                std::swap(view_grid[g][b.left + a][b.top + k], view_grid[g][b.left + k][b.top + a]);
    return true;
}
