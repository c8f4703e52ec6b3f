// SPDX-License-Identifier: MIT
// A pattern read from a file turned into cell marks of the search area (--marks with
// --marks-at, --marks-gen, --marks-dead), as plain values the caller draws into its grid.
#pragma once

#include <string>
#include <vector>

#include "files/pattern.h"

// Where and how the pattern is placed.
struct MarksPlacement {
    int row = 1;                   // area row (1-based) of the pattern box's first row
    int col = 1;                   // area column (1-based) of its first column
    int generation = 0;            // generation marked, 0-based
    bool every_generation = false; // mark every generation instead ("all")
    bool dead_free = false;        // leave its dead cells free instead of OFF
};

// One mark: area row and column (1-based), generation, and the GridValue (GRID_ON, GRID_OFF).
struct PlacedMark {
    int row;
    int col;
    int gen;
    int value;
};

// The marks of the pattern's whole box (as the file declares or draws it): ON cells ON, dead
// cells OFF (or none with dead_free), unknown cells none. Fails, saying why, when the box does
// not fit inside rows x cols or the generation is not below gens.
bool place_pattern_marks(const Pattern& p, const MarksPlacement& at, int rows, int cols, int gens,
                         std::vector<PlacedMark>& marks, std::string& error);
