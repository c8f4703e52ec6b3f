// SPDX-License-Identifier: MIT
#include "engine/search_state.h"

#include <cstring>

#include "engine/implication.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/setup.h"

std::unique_ptr<Search> make_search() {
    // Default-initialised: the members with initialisers start at zero, the big arrays are
    // not touched until the set-up writes them.
    std::unique_ptr<Search> s(new Search);
    s->choose_next_cell = choose_first_unknown;
    return s;
}

void adopt_run_settings(Search& s, const SearchSettings& edited) {
    // What the cells were built from, and what the search itself counts, stays the record's.
    const SearchSettings kept = s.settings;
    s.settings = edited;
    SearchSettings& t = s.settings;
    t.search_result = kept.search_result;
    t.row_count = kept.row_count;
    t.col_count = kept.col_count;
    t.gen_count = kept.gen_count;
    t.wrap_row_shift = kept.wrap_row_shift;
    t.wrap_col_shift = kept.wrap_col_shift;
    t.mirror_rows_from_col = kept.mirror_rows_from_col;
    t.wrap_flip_rows = kept.wrap_flip_rows;
    t.wrap_flip_cols = kept.wrap_flip_cols;
    t.wrap_quarter_turn = kept.wrap_quarter_turn;
    t.symmetry = kept.symmetry;
    t.trans_rotation = kept.trans_rotation;
    t.trans_flip = kept.trans_flip;
    t.trans_x = kept.trans_x;
    t.trans_y = kept.trans_y;
    // The back end was installed for the search (and the portfolio's race records its winner).
    t.search_engine = kept.search_engine;
    t.solutions_found = kept.solutions_found;
    t.combining = kept.combining;
    t.combine_cell_count = kept.combine_cell_count;
    t.combine_cells_known = kept.combine_cells_known;
    t.combine_cells_open = kept.combine_cells_open;
    t.impact_window_avg = kept.impact_window_avg;
    t.impact_avg = kept.impact_avg;
    t.rule_string = kept.rule_string;
}

Error prepare_search_record(Search& s, const SearchSettings& edited, const CellGrid& drawn,
                            bool quiet) {
    // A record is prepared again only after its search has ended; its old cells go first.
    release_cells(s);
    s.settings = edited;
    std::string error, note;
    if (!parse_rule(s, s.settings.rule_string, error, note))
        return make_error(ERROR_RULE, "Cannot set Life rules!\n" + error);
    if (Error refused = rule_allows_settings(s.rule, s.settings); refused.failed()) return refused;
    derive_wrap_settings(s.settings);
    clear_search_state(s);
    if (quiet) {
        s.calc_count = 0;
        s.calc_total = 0;
    } else {
        s.calc_count = -1;
        update_title(s);
    }
    if (Error refused = set_up_search(s); refused.failed()) return refused;
    std::memcpy(s.initial_grid, drawn, sizeof(CellGrid));
    if (Error inconsistent = apply_initial_grid(s); inconsistent.failed()) {
        release_cells(s);
        return inconsistent;
    }
    build_search_order(s);
    mark_decided_grid_found(s);
    return Error{};
}
