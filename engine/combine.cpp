// SPDX-License-Identifier: MIT
#include "engine/combine.h"

#include "engine/cell.h"
#include "engine/checks.h"
#include "engine/search_state.h"

// Keeps the cells that held one state in every solution so far and can write them out as a grid.
// The first call takes each set cell that the initial grid left open, and later calls drop those
// that now differ, so the count never grows after the first. It reads the solution from the cells,
// so it must run before they are unset.
void update_combination(Search& search) {
    const SearchSettings& st = search.settings;
    SearchOwnState& s = search.own;
    const int R = st.row_count, C = st.col_count, G = st.gen_count;
    const bool first = !s.combining;
    if (first) {
        s.combining = 1;
        s.combine_cell_count = 0;
    }
    for (int gen = 0; gen < G; ++gen)
        for (int col = 1; col <= C; ++col)
            for (int row = 1; row <= R; ++row) {
                Cell* c = find_cell(search, row, col, gen);
                if (first) {
                    bool fixed_by_user = search.initial_grid[gen][col - 1][row - 1] <= GRID_ON;
                    if (!fixed_by_user && c->state != UNK) {
                        c->combined = c->state;
                        ++s.combine_cell_count;
                    } else {
                        c->combined = 0;
                    }
                } else if (c->combined != 0 && c->combined != c->state) {
                    // A later solution does not bring the cell back: ON, OFF, ON followed by ON,
                    // ON, ON leaves a count of 2.
                    c->combined = 0;
                    --s.combine_cell_count;
                }
            }
    // Every remaining cell now holds its combined value. With open at 0, set_watched_ring refuses
    // new rings until a cell of the combination is unset.
    s.combine_cells_known = s.combine_cell_count;
    s.combine_cells_open = 0;
    // Made from a candidate object, every cell set: what it counts is what the cells hold.
    assert(s.combine_cell_count >= 0 && combination_counts_match_cells(search));
}

void combination_to_grid(Search& s, CellGrid& grid) {
    const int R = s.settings.row_count, C = s.settings.col_count, G = s.settings.gen_count;
    if (s.own.combine_cell_count <= 0) return;
    grow_grid(grid, G, C, R, GRID_UNKNOWN); // at once for a grid smaller than the box
    for (int gen = 0; gen < G; ++gen)
        for (int col = 1; col <= C; ++col)
            for (int row = 1; row <= R; ++row) {
                uint8_t combined = find_cell(s, row, col, gen)->combined;
                grid[gen][col - 1][row - 1] = combined == ON ? GRID_ON
                                              : combined == OFF
                                                  ? GRID_OFF
                                                  : s.initial_grid[gen][col - 1][row - 1];
            }
}
