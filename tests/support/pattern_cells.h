// SPDX-License-Identifier: MIT
// A pattern's live cells as the tests' stepper takes them: (row, column) on the plane, the
// pattern's own place (top, left) included.
#pragma once

#include "files/pattern.h"
#include "tests/support/life.h"

inline CellSet cells_of(const Pattern& p) {
    CellSet cells;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (pattern_cell(p, x, y) == PAT_ON) cells.insert({p.top + y, p.left + x});
    return cells;
}
