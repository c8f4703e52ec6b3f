// SPDX-License-Identifier: MIT
#include "engine/search_state.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/implication.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/setup.h"

uint64_t search_memory_bytes(const SearchSettings& st) {
    const uint64_t R = uint64_t(std::max(st.row_count, 0)), C = uint64_t(std::max(st.col_count, 0)),
                   G = uint64_t(std::max(st.gen_count, 0));
    const uint64_t positions = (R + 2) * (C + 2) * G;
    const uint64_t blocks = (positions + CELL_BLOCK - 1) / CELL_BLOCK + 1;
    uint64_t bytes = sizeof(Search);
    bytes += blocks * CELL_BLOCK * sizeof(Cell);                     // the cells
    bytes += positions * (4 * sizeof(Cell*) + sizeof(uint16_t));     // lookup, stacks, order, bases
    bytes += (R + 2) * (C + 2) + (R + C + 2) * sizeof(ColumnCounts); // followed, counters
    bytes += 2 * R * C * G * sizeof(int); // the record's marks and the front end's grid
    return bytes;
}

uint64_t memory_budget() {
    const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
    uint64_t budget =
        pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : UINT64_MAX;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        budget = std::min<uint64_t>(budget, limit.rlim_cur);
    return budget;
}

std::string memory_text(uint64_t bytes) {
    static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 6) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

bool box_fits_memory(const SearchSettings& st, int records, std::string& error) {
    const uint64_t R = uint64_t(std::max(st.row_count, 0)), C = uint64_t(std::max(st.col_count, 0)),
                   G = uint64_t(std::max(st.gen_count, 0));
    const uint64_t one = search_memory_bytes(st), budget = memory_budget();
    const uint64_t count = uint64_t(std::max(records, 1));
    // Positions are indexed by int; a box past that is past any machine's memory as well.
    const bool indexable = (R + 2) * (C + 2) * G <= uint64_t(INT_MAX);
    if (indexable && one <= budget / count) return true;
    const uint64_t need = one > UINT64_MAX / count ? UINT64_MAX : one * count;
    error = "A search of " + std::to_string(R) + " x " + std::to_string(C) + " cells over " +
            std::to_string(G) + (G == 1 ? " generation" : " generations") +
            (count > 1 ? " on " + std::to_string(count) + " threads" : std::string()) + " needs " +
            memory_text(need) + " of memory; " + memory_text(budget) + " are available.";
    return false;
}

bool near_counts_fit(const SearchSettings& st) {
    const int64_t n = st.near_distance;
    if (n <= 0) return true;
    const int64_t cols = std::min<int64_t>(n, std::max(st.col_count - 1, 0));
    const int64_t rows = std::min<int64_t>(2 * n + 1, std::max(st.row_count, 0));
    return cols * rows <= INT16_MAX;
}

std::unique_ptr<Search> make_search() {
    // Default-initialised: the members with initialisers start at zero, the big arrays are
    // not touched until the set-up writes them.
    std::unique_ptr<Search> s(new Search);
    s->choose_next_cell = choose_first_unknown;
    return s;
}

void set_initial_grid(Search& s, const CellGrid& drawn) {
    const SearchSettings& st = s.settings;
    // Sized for the box alone; positions the drawn grid lacks are free.
    resize_grid(s.initial_grid, st.gen_count, st.col_count, st.row_count, GRID_UNKNOWN);
    std::fill(s.initial_grid.values.begin(), s.initial_grid.values.end(), int(GRID_UNKNOWN));
    copy_grid_area(s.initial_grid, drawn, st.gen_count, st.col_count, st.row_count);
}

void adopt_run_settings(Search& s, const SearchSettings& edited) {
    // What the cells were built from, and what the search itself counts, stays the record's.
    const SearchSettings kept = s.settings;
    s.settings = edited;
    SearchSettings& t = s.settings;
    t.row_count = kept.row_count;
    t.col_count = kept.col_count;
    t.gen_count = kept.gen_count;
    t.mirror_rows_from_col = kept.mirror_rows_from_col;
    t.symmetry = kept.symmetry;
    t.trans_rotation = kept.trans_rotation;
    t.trans_flip = kept.trans_flip;
    t.trans_x = kept.trans_x;
    t.trans_y = kept.trans_y;
    // The back end was chosen at Prepare (the one that searches now is the search's own state).
    t.search_engine = kept.search_engine;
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
    s.derived = derive_settings(s.settings);
    clear_search_state(s);
    if (quiet) {
        s.calc_count = 0;
        s.calc_total = 0;
    } else {
        s.calc_count = -1;
        update_title(s);
    }
    if (Error refused = set_up_search(s); refused.failed()) return refused;
    set_initial_grid(s, drawn);
    if (Error inconsistent = apply_initial_grid(s); inconsistent.failed()) {
        release_cells(s);
        return inconsistent;
    }
    build_search_order(s);
    mark_decided_grid_found(s);
    return Error{};
}
