// SPDX-License-Identifier: MIT
// Placing a pattern file's cells as marks.
#include "files/pattern_marks.h"

#include "engine/settings.h"

// Marks are cleared before the checks and filled only after both pass, so a failure leaves the
// list empty. They come out by generation, then row, then column.
bool place_pattern_marks(const Pattern& p, const MarksPlacement& at, int rows, int cols, int gens,
                         std::vector<PlacedMark>& marks, std::string& error) {
    marks.clear();
    if (!at.every_generation && (at.generation < 0 || at.generation >= gens)) {
        error = "generation " + std::to_string(at.generation) + " is outside the period " +
                std::to_string(gens) + " (generations 0 to " + std::to_string(gens - 1) + ")";
        return false;
    }
    // Widened to long long so that a large row plus the height cannot overflow int. The first row
    // counts too: 4 rows placed at row 3 end at row 6.
    const long long last_row = (long long)at.row + p.height - 1;
    const long long last_col = (long long)at.col + p.width - 1;
    if (at.row < 1 || at.col < 1 || last_row > rows || last_col > cols) {
        error = "the pattern of " + std::to_string(p.height) + " rows and " +
                std::to_string(p.width) + " columns placed at row " + std::to_string(at.row) +
                ", column " + std::to_string(at.col) + " does not fit the search area of " +
                std::to_string(rows) + " rows and " + std::to_string(cols) + " columns";
        return false;
    }
    // A half-open range: generation 2 alone gives 2 to 3, every generation gives 0 to gens.
    const int first_gen = at.every_generation ? 0 : at.generation;
    const int end_gen = at.every_generation ? gens : at.generation + 1;
    for (int g = first_gen; g < end_gen; ++g) {
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const uint8_t v = pattern_cell(p, x, y);
                if (v == PAT_UNKNOWN || (v == PAT_OFF && at.dead_free)) continue;
                // Box coordinates start at 0 and at.row at 1, so the sum is already a 1-based area
                // row.
                marks.push_back({at.row + y, at.col + x, g, v == PAT_ON ? GRID_ON : GRID_OFF});
            }
        }
    }
    return true;
}
