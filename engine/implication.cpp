#include "engine/implication.h"

#include <cstring>

#include "engine/order.h"
#include "engine/rules.h"
#include "engine/setup.h"

Cell* setting_stack[LOOKUP_SIZE];
Cell* position_stack[LOOKUP_SIZE];
int setting_top = 0;
int next_to_check = 0;
uint8_t backed_up_state = 0;
int gen0_on_count = 0;
int complete_columns = 0;
int rings_set = 0;
bool near_test_paused = false;

namespace {

// The column that must hold an ON cell is complete in generation 0 without one.
inline bool forced_column_closed() {
    const int col = settings.force_on_col;
    if (col < 1 || col > settings.col_count || !setup_done) return false;
    const ColumnCounts& cc = column_counts[col];
    return cc.on_count == 0 && cc.set_count == settings.row_count;
}

// Reverses what setting one ring member to s did (its state, flag and counters).
inline void undo_member(Cell* m, uint8_t s) {
    m->state = UNK;
    m->free = 1;
    if (m->gen == 0) {
        ColumnCounts& cc = *m->col_counts;
        if (s == ON) {
            *m->row_on_count -= 1;
            cc.on_count -= 1;
            cc.on_row_sum -= m->row;
            if (settings.near_distance != 0) update_near_counts(m, -1);
            gen0_on_count -= 1;
        }
        if (cc.set_count == settings.row_count) complete_columns -= 1;
        cc.set_count -= 1;
    }
    if (settings.combining && m->combined != 0) {
        if (m->combined == s) settings.combine_cells_open += 1;
        settings.combine_cells_known -= 1;
    }
}

// A set_cell that fails part-way through a ring undoes the members it changed (from start up to
// and including last, none when last is null) and the entries it pushed, so nothing remains.
void roll_back_ring(Cell* start, Cell* last, uint8_t s, int pushed) {
    if (last) {
        Cell* m = start;
        for (;;) {
            undo_member(m, s);
            if (m == last) break;
            m = m->loop;
        }
    }
    if (pushed > 0) {
        setting_top -= pushed;
        search_position = position_stack[setting_top];
    }
}

inline bool on_limits_allow(const Cell* m) {
    const SearchSettings& st = settings;
    if (forced_column_closed()) return false;
    if (st.max_on_gen0 != 0 && gen0_on_count >= st.max_on_gen0) return false;
    if (!setup_done) return true;
    if (st.near_distance != 0 && !near_test_paused && m->near_count <= 0 && m->col > 1)
        return false;
    if (st.max_on_per_col != 0 && m->col_counts->on_count >= st.max_on_per_col) return false;
    if (st.max_col_width != 0 && column_too_wide(m)) return false;
    return true;
}

inline int neighbour_sum(const Cell* p) {
    return p->nbr[0]->state + p->nbr[1]->state + p->nbr[2]->state + p->nbr[3]->state +
           p->nbr[4]->state + p->nbr[5]->state + p->nbr[6]->state + p->nbr[7]->state;
}

// Clockwise from the upper left: NW, N, NE, E, SE, S, SW, W.
constexpr int CLOCKWISE[8] = {0, 1, 2, 4, 7, 6, 5, 3};

} // namespace

bool set_cell(Cell* cell, uint8_t s, int free_flag) {
    if (cell->state == s) return true;
    if (cell->state != UNK) return false;
    SearchSettings& st = settings;
    if (st.combining && st.combine_cells_open == 0) return false;
    int flag = free_flag;
    int pushed = 0;
    Cell* done = nullptr; // the last member changed so far
    Cell* m = cell;
    do {
        if (m->gen == 0) {
            ColumnCounts& cc = *m->col_counts;
            if (s == ON) {
                if (!on_limits_allow(m)) {
                    roll_back_ring(cell, done, s, pushed);
                    return false;
                }
                if (st.near_distance != 0) update_near_counts(m, +1);
                *m->row_on_count += 1;
                cc.on_count += 1;
                if (++cc.set_count == st.row_count) complete_columns += 1;
                cc.on_row_sum += m->row;
                gen0_on_count += 1;
            } else {
                if (forced_column_closed()) {
                    roll_back_ring(cell, done, s, pushed);
                    return false;
                }
                if (++cc.set_count == st.row_count) complete_columns += 1;
            }
        }
        m->state = s;
        m->free = static_cast<uint8_t>(flag);
        if (m->leader) {
            setting_stack[setting_top] = m;
            position_stack[setting_top] = search_position;
            ++setting_top;
            ++pushed;
            while (search_position && search_position->state != UNK)
                search_position = search_position->search_next;
            flag = 0;
        }
        if (st.combining && m->combined != 0) {
            if (m->combined == s) st.combine_cells_open -= 1;
            st.combine_cells_known += 1;
            if (st.combine_cells_known == st.combine_cell_count && st.combine_cells_open == 0) {
                roll_back_ring(cell, m, s, pushed);
                return false;
            }
        }
        done = m;
        m = m->loop;
    } while (m != cell);
    ++rings_set;
    return true;
}

void unset_cell(Cell* leader) {
    uint8_t s = leader->state;
    if (s == UNK) return;
    --rings_set;
    Cell* m = leader;
    do {
        undo_member(m, s);
        m = m->loop;
    } while (m != leader);
}

namespace {
// The transition from x.past to x; inlined into the propagation loop.
[[gnu::always_inline]] inline bool check_transition(Cell* x) {
    if (settings.parents_only && x->gen == 0) return true;
    Cell* p = x->past;
    uint8_t e = transition_table[10 * neighbour_sum(p) + 3 * p->state + x->state];
    if (e == TT_CONSISTENT) return true; // the common case: consistent, nothing forced
    if (e == 0) return false;
    if ((e & TT_NEXT_FORCED) && !set_cell(x, (e & TT_NEXT_ON) ? ON : OFF, 0)) return false;
    if ((e & TT_CELL_FORCED) && !set_cell(p, (e & TT_CELL_ON) ? ON : OFF, 0)) return false;
    if (e & TT_NBRS_FORCED) {
        uint8_t v = (e & TT_NBRS_ON) ? ON : OFF;
        for (int i : CLOCKWISE) {
            Cell* n = p->nbr[i];
            if (n->state == UNK && !set_cell(n, v, 0)) return false;
        }
    }
    return true;
}
} // namespace

bool check_cell(Cell* x) {
    return check_transition(x);
}

// The successor of each neighbour is the transition in which c is a neighbour of the past; this
// stays right at the border and behind a moving pattern, where the successor's neighbours differ.
bool check_successors(Cell* c) {
    if (!check_transition(c)) return false;
    if (!check_transition(c->future)) return false;
    for (Cell* n : c->nbr)
        if (!check_transition(n->future)) return false;
    return true;
}

bool propagate() {
    while (next_to_check < setting_top) {
        Cell* c = setting_stack[next_to_check++];
        if (!check_ring_members) {
            if (!check_successors(c)) return false;
            continue;
        }
        Cell* m = c;
        do {
            if (!check_successors(m)) return false;
            m = m->loop;
        } while (m != c);
    }
    return true;
}

Cell* back_up() {
    next_to_check = setting_top;
    for (int i = setting_top - 1; i >= 0; --i) {
        next_to_check = i;
        Cell* entry = setting_stack[i];
        if (entry->free) {
            backed_up_state = entry->state;
            search_position = position_stack[i];
            for (int j = setting_top - 1; j >= i; --j) unset_cell(setting_stack[j]);
            setting_top = i;
            return entry;
        }
    }
    for (int j = setting_top - 1; j >= 0; --j) unset_cell(setting_stack[j]);
    setting_top = next_to_check = 0;
    return nullptr;
}

bool try_state(uint8_t s, Cell* cell, int free_flag) {
    for (;;) {
        int mark = next_to_check;
        if (set_cell(cell, s, free_flag) && propagate()) return true;
        if (next_to_check == mark && free_flag == 1) {
            s = static_cast<uint8_t>(10 - s);
            free_flag = 0;
            continue;
        }
        cell = back_up();
        if (!cell) return false;
        s = static_cast<uint8_t>(10 - backed_up_state);
        free_flag = 0;
    }
}

// Only interior cells are updated: the links of a border cell would pile counts onto it, and
// border cells are never tested. Clipping also keeps a huge distance as cheap as the area.
void update_near_counts(Cell* m, int delta) {
    const int n = settings.near_distance;
    if (n <= 0) return;
    const int R = settings.row_count, C = settings.col_count, G = settings.gen_count;
    // Compared without adding, so that a huge distance from a dump file cannot overflow.
    const int last_col = n < C - m->col ? m->col + n : C;
    const int first_row = m->row - n > 1 ? m->row - n : 1;
    const int last_row = n < R - m->row ? m->row + n : R;
    for (int col = m->col + 1; col <= last_col; ++col) {
        Cell** column = &lookup_table[(col * (R + 2)) * G];
        for (int row = first_row; row <= last_row; ++row)
            column[row * G]->near_count = static_cast<int16_t>(column[row * G]->near_count + delta);
    }
}

bool column_too_wide(const Cell* m) {
    const int w = settings.max_col_width;
    const int k = m->col_counts->on_count;
    if (w == 0 || !setup_done || m->gen != 0 || k <= 0) return false;
    const int R = settings.row_count;
    bool half = (settings.mirror_rows_from_col != 0 && m->col >= settings.mirror_rows_from_col) ||
                (settings.wrap_flip_rows != 0 && m->col >= settings.wrap_flip_rows);
    int low = 1, high = R;
    if (half) {
        int h = (R + 1) / 2;
        if (m->row <= h)
            high = h;
        else
            low = R / 2 + 1;
    }
    int top = m->row, bottom = m->row, counted = 0;
    const Cell* above = m;
    const Cell* below = m;
    for (int steps = 0; counted < k && steps <= R; ++steps) {
        if (!half && steps >= w - 1) return true;
        above = above->nbr[1];
        below = below->nbr[6];
        int up_row = m->row - steps - 1, down_row = m->row + steps + 1;
        if (up_row >= 1 && above->state == ON) {
            ++counted;
            if (up_row >= low) top = up_row;
        }
        if (down_row <= R && below->state == ON) {
            ++counted;
            if (down_row <= high) bottom = down_row;
        }
    }
    return bottom - top >= w;
}

void clear_search_counters() {
    setting_top = 0;
    next_to_check = 0;
    std::memset(row_on_counts, 0, sizeof row_on_counts);
    std::memset(column_counts, 0, sizeof column_counts);
    gen0_on_count = 0;
    rings_set = 0;
    complete_columns = 0;
    preferred_state = 0;
}
