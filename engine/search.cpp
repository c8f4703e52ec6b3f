#include "engine/search.h"

#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/setup.h"

std::atomic<bool> stop_requested{false};
int dump_counter = 0;
int partial_columns = 0;
SearchHooks search_hooks{};

void show_cells_hook() {
    if (search_hooks.show_cells) search_hooks.show_cells();
}

namespace {

// One trial of a value during the preparation pass: true when it is consistent.
bool trial(Cell* cell, uint8_t s) {
    return set_cell(cell, s, 1) && propagate();
}

// The transition from p to a successor in state next is possible under the rule.
bool transition_possible(const Cell* p, uint8_t next) {
    int sum = 0;
    for (const Cell* n : p->nbr) sum += n->state;
    return transition_table[10 * sum + 3 * p->state + next] != 0;
}

} // namespace

void clear_search_state() {
    clear_search_counters();
    preferred_state = 0;
    partial_columns = 0;
    dump_counter = 0;
    settings.search_result = RESULT_PENDING;
    settings.solutions_found = 0;
    settings.combining = 0;
    settings.combine_cell_count = 0;
    settings.combine_cells_known = 0;
    settings.combine_cells_open = 0;
}

bool apply_initial_grid() {
    setting_top = next_to_check = 0;
    const int R = settings.row_count, C = settings.col_count, G = settings.gen_count;
    for (int gen = 0; gen < G; ++gen) {
        for (int col = 1; col <= C; ++col) {
            for (int row = 1; row <= R; ++row) {
                int v = view_grid[gen][col - 1][row - 1];
                initial_grid[gen][col - 1][row - 1] = v;
                Cell* cell = find_cell(row, col, gen);
                switch (v) {
                case GRID_OFF:
                    if (!set_cell(cell, OFF, 0) || !propagate()) {
                        show_message(u"Inconsistent OFF state for cell (col %d,row %d,gen %d)", col,
                                     row, gen);
                        return false;
                    }
                    break;
                case GRID_ON:
                    if (!set_cell(cell, ON, 0) || !propagate()) {
                        show_message(u"Inconsistent ON state for cell (col %d,row %d,gen %d)", col,
                                     row, gen);
                        return false;
                    }
                    break;
                case GRID_EXCLUDED:
                    cell->excluded = 1;
                    break;
                case GRID_FROZEN:
                    freeze_position(row, col);
                    break;
                default:
                    break;
                }
            }
        }
    }

    near_test_paused = true;
    bool forced = true;
    while (forced) {
        forced = false;
        for (int gen = 0; gen < G; ++gen) {
            for (int col = 1; col <= C; ++col) {
                for (int row = 1; row <= R; ++row) {
                    Cell* cell = find_cell(row, col, gen);
                    if (!cell->leader || cell->state != UNK) continue;
                    int mark = setting_top;
                    if (trial(cell, OFF)) {
                        back_up();
                        mark = setting_top;
                        if (trial(cell, ON)) {
                            back_up();
                            continue;
                        }
                        if (setting_top != mark) back_up();
                        if (!trial(cell, OFF)) {
                            near_test_paused = false;
                            show_message(u"Program inconsistency found");
                            return false;
                        }
                    } else {
                        if (setting_top != mark) back_up();
                        if (!trial(cell, ON)) {
                            near_test_paused = false;
                            show_message(u"Inconsistent UNK state for cell (col %d,row %d,gen %d)",
                                         col, row, gen);
                            return false;
                        }
                    }
                    forced = true;
                }
            }
        }
    }
    near_test_paused = false;
    setting_top = next_to_check = 0;
    return true;
}

void mark_decided_grid_found() {
    if (search_position == nullptr) settings.search_result = RESULT_FOUND;
}

int search_loop() {
    const SearchSettings& s = settings;
    if (stop_requested.load(std::memory_order_relaxed)) return RESULT_PENDING;
    Cell* cell = choose_next_cell();
    uint8_t state;
    int flag;
    if (!cell) {
        cell = back_up();
        if (!cell) return RESULT_EXHAUSTED_AT_START;
        state = static_cast<uint8_t>(10 - backed_up_state);
        flag = 0;
    } else {
        state = first_state(cell);
        flag = 1;
    }
    for (;;) {
        if (!try_state(state, cell, flag)) {
            update_title();
            show_cells_hook();
            return RESULT_EXHAUSTED;
        }
        // Negative intervals (only a dump file can hold them) count as never.
        if (s.dump_interval > 0 && ++dump_counter >= s.dump_interval) {
            dump_counter = 0;
            if (search_hooks.periodic_dump) search_hooks.periodic_dump();
        }
        if (s.partial_results_interval > 0 &&
            complete_columns >= partial_columns + s.partial_results_interval) {
            partial_columns = complete_columns;
            update_title();
            show_cells_hook();
            if (search_hooks.write_partial) search_hooks.write_partial();
        } else {
            if (partial_columns > complete_columns) partial_columns = complete_columns;
            if (s.screen_update_interval > 0 && ++calc_count >= s.screen_update_interval) {
                update_title();
                show_cells_hook();
            }
        }
        cell = choose_next_cell();
        if (!cell) return RESULT_FOUND;
        if (s.stop_each_calculation) {
            update_title();
            show_cells_hook();
            stop_requested.store(true);
            return RESULT_PENDING;
        }
        if (stop_requested.load(std::memory_order_relaxed)) return RESULT_PENDING;
        state = first_state(cell);
        flag = 1;
    }
}

bool is_subperiod() {
    const int R = settings.row_count, C = settings.col_count, G = settings.gen_count;
    for (int p = 1; p < G; ++p) {
        if (G % p != 0) continue;
        bool same = true;
        for (int col = 1; col <= C && same; ++col)
            for (int row = 1; row <= R && same; ++row)
                same = find_cell(row, col, 0)->state == find_cell(row, col, p)->state;
        if (same) return true;
    }
    return false;
}

bool verify_object() {
    const int R = settings.row_count, C = settings.col_count, G = settings.gen_count;
    for (int gen = 0; gen < G; ++gen) {
        if (gen == 0 && settings.parents_only) continue;
        for (int col = 0; col <= C + 1; ++col)
            for (int row = 0; row <= R + 1; ++row) {
                const Cell* x = find_cell(row, col, gen);
                if (!transition_possible(x->past, x->state)) return false;
            }
    }
    // Last-generation positions that no generation-0 cell follows have dead space as successor.
    static bool named[(MAX_ROWS + 2) * (MAX_COLS + 2)];
    mark_followed_last_positions(named);
    for (int col = 0; col <= C + 1; ++col)
        for (int row = 0; row <= R + 1; ++row)
            if (!named[col * (R + 2) + row] &&
                !transition_possible(find_cell(row, col, G - 1), OFF))
                return false;
    return true;
}

bool accept_object() {
    const int row = settings.force_on_row;
    if (row != 0 && (row < 1 || row > settings.row_count || row_on_counts[row] == 0)) return false;
    // The forced column refuses settings only once it is complete; when it is the last part of
    // generation 0 to be decided, nothing has refused the object yet.
    const int col = settings.force_on_col;
    if (col >= 1 && col <= settings.col_count && column_counts[col].on_count == 0) return false;
    // Cells forced ON by the preparation pass were not held to the distance rule.
    if (settings.near_distance != 0) {
        for (int c = 2; c <= settings.col_count; ++c) {
            for (int r = 1; r <= settings.row_count; ++r) {
                const Cell* x = find_cell(r, c, 0);
                if (x->state == ON && x->near_count <= 0) return false;
            }
        }
    }
    if (!settings.find_subperiods && !settings.parents_only && is_subperiod()) return false;
    return verify_object();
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

void back_up_cells(const char* text) {
    const char* pos = text;
    int n = parse_int(pos);
    if (n < 1 || *pos != 0) {
        show_message(u"Must back up at least one cell\n");
        return;
    }
    for (;;) {
        Cell* cell = back_up();
        if (!cell) {
            show_cells_hook();
            show_message(u"Backed up over all possibilities\n");
            return;
        }
        --n;
        if (!try_state(static_cast<uint8_t>(10 - backed_up_state), cell, 0)) {
            show_cells_hook();
            show_message(u"Backed up over all possibilities\n");
            return;
        }
        if (n < 1) {
            show_cells_hook();
            return;
        }
    }
}

void cells_to_grid(CellGrid& grid) {
    const int R = settings.row_count, C = settings.col_count, G = settings.gen_count;
    for (int gen = 0; gen < G; ++gen)
        for (int col = 1; col <= C; ++col)
            for (int row = 1; row <= R; ++row) {
                uint8_t state = find_cell(row, col, gen)->state;
                grid[gen][col - 1][row - 1] = state == ON    ? GRID_ON
                                              : state == OFF ? GRID_OFF
                                                             : initial_grid[gen][col - 1][row - 1];
            }
}
