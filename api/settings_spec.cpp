// SPDX-License-Identifier: MIT
#include "api/settings_spec.h"

#include <algorithm>

#include "engine/report.h"

namespace {

// Turns edited settings and a drawn grid into a public SearchSpec. The members the spec names are
// copied first, then the other user settings that differ from their defaults go into a name and
// value list, and the marks come last, once the box is known to fit the grid. Each cell's mark
// goes through a switch that takes any value it does not know as FREE.
quorvex::Mark mark_of(int value) {
    switch (value) {
    case GRID_ON:
        return quorvex::Mark::ON;
    case GRID_OFF:
        return quorvex::Mark::OFF;
    case GRID_EXCLUDED:
        return quorvex::Mark::EXCLUDED;
    case GRID_FROZEN:
        return quorvex::Mark::FROZEN;
    default:
        return quorvex::Mark::FREE;
    }
}

// The fields the spec has members of its own for.
bool spec_member(int SearchSettings::*field) {
    // Must match the members spec_from_settings copies directly: one missing here would also land
    // in the settings list when it differs from its default.
    static int SearchSettings::*const OWN[] = {
        &SearchSettings::row_count,  &SearchSettings::col_count, &SearchSettings::gen_count,
        &SearchSettings::trans_x,    &SearchSettings::trans_y,   &SearchSettings::trans_rotation,
        &SearchSettings::trans_flip, &SearchSettings::symmetry,  &SearchSettings::search_engine,
    };
    return std::find(std::begin(OWN), std::end(OWN), field) != std::end(OWN);
}

} // namespace

quorvex::SearchSpec spec_from_settings(const SearchSettings& st, const CellGrid& grid,
                                       int threads) {
    quorvex::SearchSpec spec;
    spec.rows = st.row_count;
    spec.cols = st.col_count;
    spec.period = st.gen_count;
    spec.dx = st.trans_x;
    spec.dy = st.trans_y;
    // The masks keep the result in 0..7: rotation 3 with flip 1 gives 3 + 4 = 7.
    spec.transform =
        static_cast<quorvex::Transform>((st.trans_rotation & 3) + 4 * (st.trans_flip & 1));
    spec.symmetry = static_cast<quorvex::Symmetry>(st.symmetry);
    spec.engine = static_cast<quorvex::Engine>(st.search_engine);
    spec.rule = st.rule_string;
    spec.threads = threads;
    const SearchSettings defaults = default_search_settings();
    for (int i = 0; i < SETTING_COUNT; ++i) {
        const SettingInfo& info = setting_table[i];
        if (info.access != ACCESS_USER || spec_member(info.field)) continue;
        if (st.*info.field != defaults.*info.field)
            spec.settings.push_back({info.name, st.*info.field});
    }
    // Only a box the grid can hold has marks to copy; validate() refuses the others.
    if (spec.rows < 1 || spec.rows > MAX_ROWS || spec.cols < 1 || spec.cols > MAX_COLS ||
        spec.period < 1 || spec.period > MAX_GENS)
        return spec;
    // Marks run by generation, row, column, while the grid is indexed generation, column, row.
    // With 3 rows, 4 columns and period 2, g 1, r 2, c 3 gives (1 * 3 + 2) * 4 + 3 = 23, the last
    // of 24.
    spec.marks.resize(static_cast<size_t>(spec.rows) * spec.cols * spec.period);
    for (int g = 0; g < spec.period; ++g)
        for (int r = 0; r < spec.rows; ++r)
            for (int c = 0; c < spec.cols; ++c)
                spec.marks[(static_cast<size_t>(g) * spec.rows + r) * spec.cols + c] =
                    mark_of(grid[g][c][r]);
    return spec;
}
