// SPDX-License-Identifier: MIT
#include "files/clipboard_text.h"

#include "engine/rules.h"
#include "engine/settings.h"

namespace {

// Clamps a setting that only a dump file or a tool could have put out of the grid's bounds, so
// that a copy never reads outside view_grid.
int clamp_index(int value, int limit) {
    if (value < 0) return 0;
    if (value > limit) return limit;
    return value;
}

} // namespace

std::string clipboard_text(const RuleRecord* searched_rule) {
    std::string text = "#P 0 0\r\n";
    if (searched_rule) {
        // The rule the search was built with, not the text the user may have edited since.
        text += "#R ";
        text += rule_to_text(*searched_rule, RULE_SURVIVAL_FIRST);
        text += "\r\n";
    }

    const int rows = clamp_index(settings.row_count, view_grid.rows);
    const int cols = clamp_index(settings.col_count, view_grid.cols);
    const int gen = clamp_index(settings.view_gen, view_grid.gens - 1);
    text.reserve(text.size() + static_cast<size_t>(rows) * (cols + 2));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) text.push_back(view_grid[gen][c][r] == GRID_ON ? '*' : '.');
        text += "\r\n";
    }
    return text;
}
