// SPDX-License-Identifier: MIT
#include "engine/census_symmetry.h"

#include "engine/settings.h"

namespace {

// Turns a census name into a symmetry for a given box in two steps: find_census_symmetry picks the
// row of this constant table, then resolve_census_symmetry tests that row's parity against the
// box's rows and columns. Names such as C2_1, C2_2 and C2_4 share one symmetry and differ only in
// parity, so a 5 x 5 box accepts the first and refuses the other two. Nothing is modified between
// calls.
const CensusSymmetry CENSUS_SYMMETRIES[] = {
    {"C1", SYM_NONE, PARITY_ANY},
    {"C2_1", SYM_ORIGIN, PARITY_BOTH_ODD},
    {"C2_2", SYM_ORIGIN, PARITY_MIXED},
    {"C2_4", SYM_ORIGIN, PARITY_BOTH_EVEN},
    {"C4_1", SYM_ROTATE_90, PARITY_BOTH_ODD},
    {"C4_4", SYM_ROTATE_90, PARITY_BOTH_EVEN},
    {"D2_+1", SYM_MIRROR_X, PARITY_AXIS_ODD},
    {"D2_+2", SYM_MIRROR_X, PARITY_AXIS_EVEN},
    {"D2_x", SYM_DIAG_FORWARD, PARITY_ANY},
    {"D4_+1", SYM_MIRROR_BOTH, PARITY_BOTH_ODD},
    {"D4_+2", SYM_MIRROR_BOTH, PARITY_MIXED},
    {"D4_+4", SYM_MIRROR_BOTH, PARITY_BOTH_EVEN},
    {"D4_x1", SYM_DIAG_BOTH, PARITY_BOTH_ODD},
    {"D4_x4", SYM_DIAG_BOTH, PARITY_BOTH_EVEN},
    {"D8_1", SYM_EIGHT_FOLD, PARITY_BOTH_ODD},
    {"D8_4", SYM_EIGHT_FOLD, PARITY_BOTH_EVEN},
};

} // namespace

// The match is exact, case included. The pointer leads into the static table, so the caller never
// frees it.
const CensusSymmetry* find_census_symmetry(const std::string& name) {
    for (const CensusSymmetry& census : CENSUS_SYMMETRIES)
        if (name == census.name) return &census;
    return nullptr;
}

// `symmetry` is written even when the result is false, while `why` is touched only on a refusal.
bool resolve_census_symmetry(const CensusSymmetry& census, int rows, int cols, int& symmetry,
                             std::string& why) {
    const bool rows_odd = rows % 2 != 0, cols_odd = cols % 2 != 0;
    symmetry = census.symmetry;
    const char* need = nullptr;
    switch (census.parity) {
    case PARITY_ANY:
        return true;
    case PARITY_BOTH_ODD:
        if (!(rows_odd && cols_odd)) need = "its centre is a cell: odd numbers of rows and columns";
        break;
    case PARITY_MIXED:
        // Equal parities mean both odd or both even; either puts the centre elsewhere.
        if (rows_odd == cols_odd)
            need = "its centre is the middle of a cell's side: one of rows and columns odd, the "
                   "other even";
        break;
    case PARITY_BOTH_EVEN:
        if (rows_odd || cols_odd)
            need = "its centre is a corner between cells: even numbers of rows and columns";
        break;
    case PARITY_AXIS_ODD:
        // A mirror of columns (an axis down the middle column) when the columns are odd, else
        // of rows.
        symmetry = cols_odd ? SYM_MIRROR_X : SYM_MIRROR_Y;
        if (!cols_odd && !rows_odd)
            need = "its axis runs through a row or column of cells: an odd number of rows or "
                   "columns";
        break;
    case PARITY_AXIS_EVEN:
        // The choice is the reverse of the odd case: 5 rows and 4 columns give SYM_MIRROR_X.
        symmetry = !cols_odd ? SYM_MIRROR_X : SYM_MIRROR_Y;
        if (cols_odd && rows_odd)
            need = "its axis runs between two rows or columns: an even number of rows or columns";
        break;
    }
    // `need` doubles as the verdict: still null means that no case objected.
    if (need == nullptr) return true;
    why = std::string(census.name) + " does not fit a box of " + std::to_string(rows) +
          " rows and " + std::to_string(cols) + " columns: " + need;
    return false;
}
