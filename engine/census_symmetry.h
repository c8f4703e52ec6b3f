// SPDX-License-Identifier: MIT
// The object census's names of symmetries (C1, C2_4, D8_1, ...) and the box symmetry each one
// means: the group (C1, C2, C4, D2, D4, D8; + for mirrors across rows or columns, x across
// diagonals) and what lies at its centre or on its axis, which in a box is settled by the parity
// of its rows and columns. One table for every front end that takes such a name.
#pragma once

#include <string>

enum CentreParity {
    PARITY_ANY,
    PARITY_BOTH_ODD,  // centre on a cell
    PARITY_MIXED,     // centre on the middle of a cell's edge
    PARITY_BOTH_EVEN, // centre on a corner between cells
    PARITY_AXIS_ODD,  // one mirror axis through a row or column of cells
    PARITY_AXIS_EVEN, // one mirror axis between two rows or columns
};

struct CensusSymmetry {
    const char* name;
    int symmetry; // a SYM_ value; SYM_MIRROR_X stands for either orthogonal mirror (the parity)
    CentreParity parity;
};

// The entry of a census name, or null when the text is none.
const CensusSymmetry* find_census_symmetry(const std::string& name);

// The symmetry (SYM_) a census name means in a rows x cols box; false with `why` when the box's
// parity puts something else at its centre: "C2_4 does not fit a box of 5 rows and 5 columns:
// its centre is a corner between cells: even numbers of rows and columns".
bool resolve_census_symmetry(const CensusSymmetry& census, int rows, int cols, int& symmetry,
                             std::string& why);
