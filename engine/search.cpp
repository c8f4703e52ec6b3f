// SPDX-License-Identifier: MIT
#include "engine/search.h"

#include <climits>

#include "engine/cell.h"
#include "engine/checks.h"
#include "engine/implication.h"
#include "engine/observer.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search_state.h"
#include "engine/setup.h"

namespace {

// One trial of a value during the preparation pass: true when it is consistent.
bool trial(Search& s, Cell* cell, uint8_t state) {
    return set_cell(s, cell, state, true) && propagate(s);
}

// The transition from p to a successor in state next is possible under the rule (from the links,
// independent of the transition bases propagation keeps).
bool transition_possible(const Search& s, const Cell* p, uint8_t next) {
    return rule_by_neighbourhood(s.rule) ? neighbourhood_entry(s.neighbourhood_table, p, next) != 0
                                         : transition_entry(s.transition_table, p, next) != 0;
}

} // namespace

void clear_search_state(Search& s) {
    clear_search_counters(s);
    s.partial_columns = 0;
    s.dump_counter = 0;
    s.calcs_since_update = 0;
    s.yield_at_calculation = -1;
    s.own = SearchOwnState{}; // RESULT_PENDING, nothing found, no combination
    s.own.back_end = s.settings.search_engine;
    s.reported_patterns.clear();
    s.carried_lines.clear();
}

namespace {

// Whether the marks alone, without the limits on generation 0, allow the cell either value.
bool marks_allow_a_value(Search& s, Cell* cell) {
    SearchSettings& st = s.settings;
    const int force_on_col = st.force_on_col, max_on_gen0 = st.max_on_gen0,
              max_on_per_col = st.max_on_per_col, max_col_width = st.max_col_width;
    st.force_on_col = st.max_on_gen0 = st.max_on_per_col = st.max_col_width = 0;
    bool allowed = false;
    for (uint8_t value : {OFF, ON}) {
        const int mark = s.setting_top;
        allowed = trial(s, cell, value);
        if (s.setting_top != mark) back_up(s);
        if (allowed) break;
    }
    st.force_on_col = force_on_col;
    st.max_on_gen0 = max_on_gen0;
    st.max_on_per_col = max_on_per_col;
    st.max_col_width = max_col_width;
    return allowed;
}

} // namespace

Error apply_initial_grid(Search& s) {
    s.setting_top = s.next_to_check = 0;
    const int R = s.settings.row_count, C = s.settings.col_count, G = s.settings.gen_count;
    grow_grid(s.initial_grid, G, C, R, GRID_UNKNOWN); // a record set up without Prepare
    for (int gen = 0; gen < G; ++gen) {
        for (int col = 1; col <= C; ++col) {
            for (int row = 1; row <= R; ++row) {
                int v = s.initial_grid[gen][col - 1][row - 1];
                Cell* cell = find_cell(s, row, col, gen);
                switch (v) {
                case GRID_OFF:
                    if (!set_cell(s, cell, OFF, false) || !propagate(s)) {
                        return make_error(
                            ERROR_MARKS,
                            fmt::format("Inconsistent OFF state for cell (col {},row {},gen {})",
                                        col, row, gen));
                    }
                    break;
                case GRID_ON:
                    if (!set_cell(s, cell, ON, false) || !propagate(s)) {
                        return make_error(
                            ERROR_MARKS,
                            fmt::format("Inconsistent ON state for cell (col {},row {},gen {})",
                                        col, row, gen));
                    }
                    break;
                case GRID_EXCLUDED:
                    cell->excluded = 1;
                    break;
                case GRID_FROZEN:
                    freeze_position(s, row, col);
                    break;
                default:
                    break;
                }
            }
        }
    }

    s.near_test_paused = true;
    bool forced = true;
    while (forced) {
        forced = false;
        for (int gen = 0; gen < G; ++gen) {
            for (int col = 1; col <= C; ++col) {
                for (int row = 1; row <= R; ++row) {
                    Cell* cell = find_cell(s, row, col, gen);
                    if (!cell->leader || cell->state != UNK) continue;
                    int mark = s.setting_top;
                    if (trial(s, cell, OFF)) {
                        back_up(s);
                        mark = s.setting_top;
                        if (trial(s, cell, ON)) {
                            back_up(s);
                            continue;
                        }
                        if (s.setting_top != mark) back_up(s);
                        if (!trial(s, cell, OFF)) {
                            s.near_test_paused = false;
                            return make_error(ERROR_MARKS, "Program inconsistency found");
                        }
                    } else {
                        if (s.setting_top != mark) back_up(s);
                        mark = s.setting_top;
                        if (!trial(s, cell, ON)) {
                            if (s.setting_top != mark) back_up(s);
                            s.near_test_paused = false;
                            // Marks the limits leave no room for are a search without objects
                            // (a forced column that no ON cell can fill); marks that contradict
                            // each other are the user's to mend.
                            if (marks_allow_a_value(s, cell)) {
                                s.holds_no_object = true;
                                s.setting_top = s.next_to_check = 0;
                                return Error{};
                            }
                            return make_error(
                                ERROR_MARKS,
                                fmt::format(
                                    "Inconsistent UNK state for cell (col {},row {},gen {})", col,
                                    row, gen));
                        }
                    }
                    forced = true;
                }
            }
        }
    }
    s.near_test_paused = false;
    s.setting_top = s.next_to_check = 0;
    assert(counts_match_cells(s));
    return Error{};
}

void mark_decided_grid_found(Search& s) {
    if (s.search_position == nullptr) s.own.search_result = RESULT_FOUND;
}

namespace {

// The value to try for a chosen cell. A value the chooser's trial has already refuted is not
// tried again: the other one is forced, as try_state would find after repeating the trial. A
// first value the chooser left set is found set by try_state, which then only propagates.
void pick_first_state([[maybe_unused]] const Search& s, const CellPick& pick, uint8_t& state,
                      bool& chosen) {
    assert(pick_sound(s, pick, TrialUse::may_keep));
    QRV_EXPENSIVE_ASSERT(trail_well_formed(s) && order_before_cursor_set(s) &&
                         counts_match_cells(s));
    state = pick.first;
    chosen = true;
    if (state == pick.refuted) {
        state = static_cast<uint8_t>(10 - state);
        chosen = false;
    }
    QRV_LOG("%p choose (row %d, col %d, gen %d) %s%s at depth %d", static_cast<const void*>(&s),
            pick.cell->row, pick.cell->col, pick.cell->gen, state == ON ? "ON" : "OFF",
            !chosen          ? ", forced"
            : pick.first_set ? ", trial kept"
                             : "",
            s.setting_top);
}

// Undoes a winning trial the chooser kept, when the loop stops before trying it: the search then
// stands exactly where the chooser found it.
void drop_kept_trial(Search& s, const CellPick& pick) {
    if (pick.first_set) back_up(s);
}

// A stop, or a caller's request to return between two steps.
bool stop_or_yield(const Search& s) {
    return s.stop_requested.load(std::memory_order_relaxed) ||
           s.yield_requested.load(std::memory_order_relaxed) ||
           (s.yield_at_calculation >= 0 && calculations_made(s) >= s.yield_at_calculation);
}

} // namespace

SearchResult search_loop(Search& search) {
    const SearchSettings& s = search.settings;
    if (stop_or_yield(search)) return RESULT_PENDING;
    if (search.holds_no_object) return RESULT_EXHAUSTED_AT_START;
    CellPick pick = search.choose_next_cell(search, TrialUse::may_keep);
    Cell* cell = pick.cell;
    uint8_t state;
    bool chosen;
    if (!cell) {
        cell = back_up(search);
        if (!cell) return RESULT_EXHAUSTED_AT_START;
        state = static_cast<uint8_t>(10 - search.backed_up_state);
        chosen = false;
        QRV_LOG("%p back up from an object to (row %d, col %d, gen %d), now %s",
                static_cast<void*>(&search), cell->row, cell->col, cell->gen,
                state == ON ? "ON" : "OFF");
    } else {
        pick_first_state(search, pick, state, chosen);
    }
    for (;;) {
        if (!try_state(search, state, cell, chosen)) {
            QRV_LOG("%p exhausted", static_cast<void*>(&search));
            update_title(search);
            observe_step(search);
            return RESULT_EXHAUSTED;
        }
        // Negative intervals (only a dump file can hold them) count as never.
        if (s.dump_interval > 0 && ++search.dump_counter >= s.dump_interval) {
            search.dump_counter = 0;
            observe_periodic_save(search);
        }
        // Compared as a difference: the interval may be any value a dump file holds.
        if (s.partial_results_interval > 0 &&
            search.complete_columns - search.partial_columns >= s.partial_results_interval) {
            search.partial_columns = search.complete_columns;
            update_title(search);
            observe_step(search);
            observe_partial_result(search);
        } else {
            if (search.partial_columns > search.complete_columns)
                search.partial_columns = search.complete_columns;
            // The interval counts calculations of the run: objects do not restart it, so the
            // limits and saves the observer checks come round however often objects come.
            if (s.screen_update_interval > 0) {
                ++search.calc_count;
                if (++search.calcs_since_update >= s.screen_update_interval) {
                    search.calcs_since_update = 0;
                    update_title(search);
                    observe_step(search);
                }
            }
        }
        pick = search.choose_next_cell(search, TrialUse::may_keep);
        cell = pick.cell;
        if (!cell) {
            // Every cell of the order is set: the counters must say what the cells hold.
            assert(counts_match_cells(search) && trail_well_formed(search) &&
                   order_before_cursor_set(search));
            QRV_LOG("%p object at depth %d", static_cast<void*>(&search), search.setting_top);
            return RESULT_FOUND;
        }
        if (s.stop_each_calculation) {
            drop_kept_trial(search, pick);
            update_title(search);
            observe_step(search);
            search.stop_requested.store(true);
            return RESULT_PENDING;
        }
        if (stop_or_yield(search)) {
            drop_kept_trial(search, pick);
            return RESULT_PENDING;
        }
        pick_first_state(search, pick, state, chosen);
    }
}

bool is_subperiod(Search& s) {
    const int R = s.settings.row_count, C = s.settings.col_count, G = s.settings.gen_count;
    for (int p = 1; p < G; ++p) {
        if (G % p != 0) continue;
        bool same = true;
        for (int col = 1; col <= C && same; ++col)
            for (int row = 1; row <= R && same; ++row)
                same = find_cell(s, row, col, 0)->state == find_cell(s, row, col, p)->state;
        if (same) return true;
    }
    return false;
}

SearchResult run_search_step(Search& s) {
    return s.finder ? s.finder->find_next(s) : search_loop(s);
}

bool verify_object(Search& s) {
    const int R = s.settings.row_count, C = s.settings.col_count, G = s.settings.gen_count;
    const bool parents = s.settings.parents_only != 0;
    for (int gen = 0; gen < G; ++gen) {
        if (gen == 0 && parents) continue;
        for (int col = 0; col <= C + 1; ++col)
            for (int row = 0; row <= R + 1; ++row) {
                const Cell* x = find_cell(s, row, col, gen);
                if (!transition_possible(s, x->past, x->state)) return false;
            }
    }
    // A parent's last generation has no successor to obey: what follows it, the wrapped
    // generation 0 or the dead space beside it, is generation 0, which a parents search leaves
    // free.
    if (parents) return true;
    // Last-generation positions that no generation-0 cell follows have dead space as successor.
    bool* named = s.followed;
    mark_followed_last_positions(s, named);
    for (int col = 0; col <= C + 1; ++col)
        for (int row = 0; row <= R + 1; ++row)
            if (!named[col * (R + 2) + row] &&
                !transition_possible(s, find_cell(s, row, col, G - 1), OFF))
                return false;
    return true;
}

void count_solution(Search& s) {
    if (s.own.solutions_found < INT_MAX) s.own.solutions_found += 1;
}

bool accept_object(Search& s) {
    const SearchSettings& st = s.settings;
    const int row = st.force_on_row;
    if (row != 0 && (row < 1 || row > st.row_count || s.row_on_counts[row] == 0)) return false;
    // The forced column refuses settings only once it is complete; when it is the last part of
    // generation 0 to be decided, nothing has refused the object yet.
    const int col = st.force_on_col;
    if (col >= 1 && col <= st.col_count && s.column_counts[col].on_count == 0) return false;
    // Cells forced ON by the preparation pass were not held to the distance rule.
    if (st.near_distance != 0) {
        for (int c = 2; c <= st.col_count; ++c) {
            for (int r = 1; r <= st.row_count; ++r) {
                const Cell* x = find_cell(s, r, c, 0);
                if (x->state == ON && x->near_count <= 0) return false;
            }
        }
    }
    if (!st.find_subperiods && !st.parents_only && is_subperiod(s)) return false;
    return verify_object(s);
}

int parse_int(const char*& pos) {
    while (*pos == ' ' || *pos == '\t') ++pos;
    bool negative = false;
    if (*pos == '-') {
        negative = true;
        ++pos;
    }
    if (*pos < '0' || *pos > '9') return 0;
    uint32_t value = 0; // accumulates modulo 2^32, never overflowing a signed integer
    while (*pos >= '0' && *pos <= '9') value = value * 10 + static_cast<uint32_t>(*pos++ - '0');
    if (negative) value = 0u - value;
    while (*pos == ' ' || *pos == '\t') ++pos;
    return static_cast<int>(value);
}

std::string back_up_cells(Search& s, const char* text) {
    const char* pos = text;
    int n = parse_int(pos);
    if (n < 1 || *pos != 0) return "Must back up at least one cell\n";
    for (;;) {
        Cell* cell = back_up(s);
        if (!cell) {
            observe_cells(s);
            return "Backed up over all possibilities\n";
        }
        --n;
        if (!try_state(s, static_cast<uint8_t>(10 - s.backed_up_state), cell, false)) {
            observe_cells(s);
            return "Backed up over all possibilities\n";
        }
        if (n < 1) {
            observe_cells(s);
            return "";
        }
    }
}

void cells_to_grid(Search& s, CellGrid& grid) {
    const int R = s.settings.row_count, C = s.settings.col_count, G = s.settings.gen_count;
    grow_grid(grid, G, C, R, GRID_UNKNOWN); // at once for a grid smaller than the box
    for (int gen = 0; gen < G; ++gen)
        for (int col = 1; col <= C; ++col)
            for (int row = 1; row <= R; ++row) {
                uint8_t state = find_cell(s, row, col, gen)->state;
                grid[gen][col - 1][row - 1] = state == ON ? GRID_ON
                                              : state == OFF
                                                  ? GRID_OFF
                                                  : s.initial_grid[gen][col - 1][row - 1];
            }
}
