// SPDX-License-Identifier: MIT
// The combination of solutions: the cells that have the same state in every solution.
#pragma once

#include "engine/settings.h"

struct Search;

// Starts the combination at the first solution, narrows it at each later one.
void update_combination(Search& s);
// Writes the combination into a grid (the initial_grid value where a cell is not part of it);
// does nothing when the combination is empty.
void combination_to_grid(Search& s, CellGrid& grid);
