// SPDX-License-Identifier: MIT
#include "engine/implication.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "engine/checks.h"
#include "engine/order.h"
#include "engine/rules.h"
#include "engine/search_state.h"
#include "engine/setup.h"

namespace {

// A row of four transition bases as one word: the lanes are added to and subtracted from
// independently, since no base ever leaves 0..65535 (a base counts each state it holds, so a
// removal never takes more than is there).
using BaseRow = uint64_t;

constexpr BaseRow base_row(uint16_t a, uint16_t b, uint16_t c) {
    return std::bit_cast<BaseRow>(std::array<uint16_t, 4>{a, b, c, 0});
}

// What state 1 adds to the bases of a cell's column (it counts as a neighbour of all three) and
// to its neighbours' columns; state s adds s times as much (at most 90 in a lane).
constexpr BaseRow OWN_COLUMN =
    base_row(transition_index(1, 0, 0), transition_index(0, 1, 0), transition_index(1, 0, 0));
constexpr BaseRow SIDE_COLUMN =
    base_row(transition_index(1, 0, 0), transition_index(1, 0, 0), transition_index(1, 0, 0));

template <bool ADD> inline void shift_base_row(uint16_t* first, BaseRow delta) {
    BaseRow row;
    std::memcpy(&row, first, sizeof row);
    row = ADD ? row + delta : row - delta;
    std::memcpy(first, &row, sizeof row);
}

// Adds (ADD) or removes state s of m in the transition bases that count it: its own and its
// neighbours', the three columns of the nine around it (see base_index). The fourth lane of
// each word, the row below the three, is given 0.
template <bool ADD> inline void shift_transition_bases(Cell* m, uint8_t s, int stride) {
    uint16_t* first = m->base - 1;
    const BaseRow side = SIDE_COLUMN * s;
    shift_base_row<ADD>(first - stride, side);
    shift_base_row<ADD>(first, OWN_COLUMN * s);
    shift_base_row<ADD>(first + stride, side);
}

// The column that must hold an ON cell is complete in generation 0 without one.
inline bool forced_column_closed(const Search& s) {
    const int col = s.settings.force_on_col;
    if (col < 1 || col > s.settings.col_count || !s.setup_done) return false;
    const ColumnCounts& cc = s.column_counts[col];
    return cc.on_count == 0 && cc.set_count == s.settings.row_count;
}

// Reverses what setting one ring member to s did (its state, flag and counters).
inline void undo_member(Search& sr, Cell* m, uint8_t s) {
    const SearchSettings& st = sr.settings;
    assert(m->state == s);
    m->state = UNK;
    m->chosen = 1;
    if (sr.keep_transition_bases) shift_transition_bases<false>(m, s, sr.base_stride);
    if (m->gen == 0) {
        ColumnCounts& cc = *m->col_counts;
        if (s == ON) {
            assert(*m->row_on_count > 0 && cc.on_count > 0 && sr.gen0_on_count > 0);
            *m->row_on_count -= 1;
            cc.on_count -= 1;
            cc.on_row_sum -= m->row;
            if (st.near_distance != 0) update_near_counts(sr, m, -1);
            sr.gen0_on_count -= 1;
        }
        assert(cc.set_count > 0);
        if (cc.set_count == st.row_count) sr.complete_columns -= 1;
        cc.set_count -= 1;
    }
    if (sr.own.combining && m->combined != 0) {
        if (m->combined == s) sr.own.combine_cells_open += 1;
        sr.own.combine_cells_known -= 1;
    }
}

// A set_cell that fails part-way through a ring undoes the members it changed (from start up to
// and including last, none when last is null) and the entries it pushed, so nothing remains.
void roll_back_ring(Search& sr, Cell* start, Cell* last, uint8_t s, int pushed) {
    if (last) {
        Cell* m = start;
        for (;;) {
            undo_member(sr, m, s);
            if (m == last) break;
            m = m->next_in_ring;
        }
    }
    if (pushed > 0) {
        sr.setting_top -= pushed;
        sr.search_position = sr.position_stack[sr.setting_top];
    }
}

inline bool on_limits_allow(const Search& s, const Cell* m) {
    const SearchSettings& st = s.settings;
    if (forced_column_closed(s)) return false;
    if (st.max_on_gen0 != 0 && s.gen0_on_count >= st.max_on_gen0) return false;
    if (!s.setup_done) return true;
    if (st.near_distance != 0 && !s.near_test_paused && m->near_count <= 0 && m->col > 1)
        return false;
    if (st.max_on_per_col != 0 && m->col_counts->on_count >= st.max_on_per_col) return false;
    if (st.max_col_width != 0 && column_too_wide(s, m)) return false;
    return true;
}

// Clockwise from the upper left: NW, N, NE, E, SE, S, SW, W.
constexpr int CLOCKWISE[8] = {0, 1, 2, 4, 7, 6, 5, 3};

} // namespace

namespace {

// set_cell for a ring of an unknown cell that feeds the generation-0 counters or a combination:
// the limits on them may refuse it part-way.
[[gnu::noinline]] bool set_watched_ring(Search& sr, Cell* cell, uint8_t s, bool chosen) {
    const SearchSettings& st = sr.settings;
    SearchOwnState& own = sr.own;
    // Read once: the counter stores below go through pointers the compiler cannot tell apart
    // from the settings.
    const bool combining = own.combining != 0, keep_bases = sr.keep_transition_bases;
    const int stride = sr.base_stride;
    if (combining && own.combine_cells_open == 0) return false;
    uint8_t flag = chosen ? 1 : 0;
    int pushed = 0;
    Cell* done = nullptr; // the last member changed so far
    Cell* m = cell;
    do {
        if (m->gen == 0) {
            ColumnCounts& cc = *m->col_counts;
            if (s == ON) {
                if (!on_limits_allow(sr, m)) {
                    roll_back_ring(sr, cell, done, s, pushed);
                    return false;
                }
                if (st.near_distance != 0) update_near_counts(sr, m, +1);
                *m->row_on_count += 1;
                cc.on_count += 1;
                if (++cc.set_count == st.row_count) sr.complete_columns += 1;
                cc.on_row_sum += m->row;
                sr.gen0_on_count += 1;
            } else {
                if (forced_column_closed(sr)) {
                    roll_back_ring(sr, cell, done, s, pushed);
                    return false;
                }
                if (++cc.set_count == st.row_count) sr.complete_columns += 1;
            }
        }
        m->state = s;
        m->chosen = flag;
        if (keep_bases) shift_transition_bases<true>(m, s, stride);
        if (m->leader) {
            assert(sr.setting_top < sr.sized_positions);
            sr.setting_stack[sr.setting_top] = m;
            sr.position_stack[sr.setting_top] = sr.search_position;
            ++sr.setting_top;
            ++pushed;
            flag = 0;
        }
        if (combining && m->combined != 0) {
            if (m->combined == s) own.combine_cells_open -= 1;
            own.combine_cells_known += 1;
            if (own.combine_cells_known == own.combine_cell_count && own.combine_cells_open == 0) {
                roll_back_ring(sr, cell, m, s, pushed);
                return false;
            }
        }
        done = m;
        m = m->next_in_ring;
    } while (m != cell);
    ++sr.rings_set;
    return true;
}

// set_cell for a ring of an unknown cell that nothing watches: nothing can refuse it. The
// record's fields are read once, as the stores through cells could change them for all the
// compiler knows.
[[gnu::always_inline]] inline void set_plain_ring(Search& sr, Cell* cell, uint8_t s, bool chosen) {
    const bool keep_bases = sr.keep_transition_bases;
    const int stride = sr.base_stride;
    Cell* const position = sr.search_position;
    int top = sr.setting_top;
    uint8_t flag = chosen ? 1 : 0;
    Cell* m = cell;
    do {
        m->state = s;
        m->chosen = flag;
        if (keep_bases) shift_transition_bases<true>(m, s, stride);
        if (m->leader) {
            assert(top < sr.sized_positions);
            sr.setting_stack[top] = m;
            sr.position_stack[top] = position;
            ++top;
            flag = 0;
        }
        m = m->next_in_ring;
    } while (m != cell);
    sr.setting_top = top;
    ++sr.rings_set;
}

[[gnu::always_inline]] inline bool set_ring(Search& sr, Cell* cell, uint8_t s, bool chosen) {
    assert(cell != nullptr && (s == ON || s == OFF));
    if (cell->state == s) return true;
    if (cell->state != UNK) return false;
    if (cell->counted || sr.own.combining) return set_watched_ring(sr, cell, s, chosen);
    set_plain_ring(sr, cell, s, chosen);
    return true;
}

// Reverses set_cell for the entries from the top of the stack down to index `bottom`, leaving
// the stack as it is; the record's fields are read once (see set_plain_ring).
[[gnu::always_inline]] inline void unset_entries(Search& sr, int bottom) {
    const bool watched = sr.own.combining != 0, keep_bases = sr.keep_transition_bases;
    const int stride = sr.base_stride;
    assert(bottom >= 0 && bottom <= sr.setting_top);
    for (int j = sr.setting_top - 1; j >= bottom; --j) {
        Cell* const leader = sr.setting_stack[j];
        const uint8_t s = leader->state;
        if (s == UNK) continue; // a ring with several leaders, undone at its first one
        assert(s == ON || s == OFF);
        --sr.rings_set;
        assert(sr.rings_set >= 0);
        Cell* m = leader;
        if (leader->counted || watched) {
            do {
                undo_member(sr, m, s);
                m = m->next_in_ring;
            } while (m != leader);
            continue;
        }
        do {
            // Every member of a ring holds the ring's one state.
            assert(m->state == s);
            m->state = UNK;
            m->chosen = 1;
            if (keep_bases) shift_transition_bases<false>(m, s, stride);
            m = m->next_in_ring;
        } while (m != leader);
    }
}

} // namespace

bool set_cell(Search& sr, Cell* cell, uint8_t s, bool chosen) {
    return set_ring(sr, cell, s, chosen);
}

void unset_entries_to(Search& s, int index) {
    assert(index >= 0);
    if (index >= s.setting_top) return;
    s.search_position = s.position_stack[index];
    unset_entries(s, index);
    s.setting_top = index;
    if (s.next_to_check > index) s.next_to_check = index;
}

namespace {
// The table a search reads and how, chosen once per propagation: the rule's family and whether
// the search keeps transition bases never change while it runs, so the loop below is compiled
// once for each.
enum TableKind { BY_KEPT_BASE, BY_COUNT, BY_NEIGHBOURHOOD };

TableKind table_kind(const Search& s) {
    if (rule_by_neighbourhood(s.rule)) return BY_NEIGHBOURHOOD;
    return s.keep_transition_bases ? BY_KEPT_BASE : BY_COUNT;
}

// What a transition entry other than a plain consistent one asks for: a contradiction, or the
// states it forces. Kept out of line so that the common case stays a few instructions.
template <TableKind KIND> [[gnu::noinline]] bool apply_entry(Search& s, Cell* x, uint32_t e) {
    if (e == 0) return false;
    Cell* p = x->past;
    if ((e & TT_NEXT_FORCED) && !set_ring(s, x, (e & TT_NEXT_ON) ? ON : OFF, false)) return false;
    if ((e & TT_CELL_FORCED) && !set_ring(s, p, (e & TT_CELL_ON) ? ON : OFF, false)) return false;
    if constexpr (KIND != BY_NEIGHBOURHOOD) {
        if (e & TT_NBRS_FORCED) {
            uint8_t v = (e & TT_NBRS_ON) ? ON : OFF;
            // Unrolled, the neighbours are read at fixed offsets: the loop over the index table
            // cost 7 % more instructions per calculation of a ship search.
#pragma GCC unroll 8
            for (int i : CLOCKWISE) {
                Cell* n = p->nbr[i];
                if (n->state == UNK && !set_ring(s, n, v, false)) return false;
            }
        }
    } else {
        // Each forced neighbour has its own state; they were all unknown when the entry was read.
        const uint32_t forced = e >> NT_FORCED_SHIFT;
        if (forced & 0xff) {
            const uint32_t on = e >> NT_ON_SHIFT;
            for (int i : CLOCKWISE) {
                if (!((forced >> i) & 1)) continue;
                if (!set_ring(s, p->nbr[i], ((on >> i) & 1) ? ON : OFF, false)) return false;
            }
        }
    }
    return true;
}

// The transition from x.past to x; inlined into the propagation loop. A parents search leaves
// generation 0 without a predecessor to obey.
template <TableKind KIND, bool PARENTS>
[[gnu::always_inline]] inline bool check_transition(Search& s, Cell* x) {
    if (PARENTS && x->gen == 0) return true;
    uint32_t e;
    if constexpr (KIND == BY_NEIGHBOURHOOD)
        e = neighbourhood_entry(s.neighbourhood_table, x->past, x->state);
    else if constexpr (KIND == BY_KEPT_BASE)
        e = kept_transition_entry(s.transition_table, x);
    else
        e = transition_entry(s.transition_table, x->past, x->state);
    if (e == TT_CONSISTENT) [[likely]]
        return true; // consistent, nothing forced
    return apply_entry<KIND>(s, x, e);
}

// The successor of each neighbour is the transition in which c is a neighbour of the past; this
// stays right at the border and behind a moving pattern, where the successor's neighbours differ.
template <TableKind KIND, bool PARENTS>
[[gnu::always_inline]] inline bool check_successors_with(Search& s, Cell* c) {
    if (!check_transition<KIND, PARENTS>(s, c)) return false;
    if (!check_transition<KIND, PARENTS>(s, c->future)) return false;
    for (Cell* n : c->nbr)
        if (!check_transition<KIND, PARENTS>(s, n->future)) return false;
    return true;
}

// PARENTS: a parents search (see check_transition).
template <TableKind KIND, bool PARENTS> bool propagate_with(Search& s) {
    const bool every_member = s.check_ring_members;
    while (s.next_to_check < s.setting_top) {
        Cell* c = s.setting_stack[s.next_to_check++];
        if (!every_member) {
            if (!check_successors_with<KIND, PARENTS>(s, c)) return false;
            continue;
        }
        Cell* m = c;
        do {
            if (!check_successors_with<KIND, PARENTS>(s, m)) return false;
            m = m->next_in_ring;
        } while (m != c);
    }
    return true;
}

template <bool PARENTS> bool check_successors_of_kind(Search& s, Cell* c) {
    switch (table_kind(s)) {
    case BY_KEPT_BASE:
        return check_successors_with<BY_KEPT_BASE, PARENTS>(s, c);
    case BY_COUNT:
        return check_successors_with<BY_COUNT, PARENTS>(s, c);
    default:
        return check_successors_with<BY_NEIGHBOURHOOD, PARENTS>(s, c);
    }
}

template <bool PARENTS> bool propagate_of_kind(Search& s) {
    switch (table_kind(s)) {
    case BY_KEPT_BASE:
        return propagate_with<BY_KEPT_BASE, PARENTS>(s);
    case BY_COUNT:
        return propagate_with<BY_COUNT, PARENTS>(s);
    default:
        return propagate_with<BY_NEIGHBOURHOOD, PARENTS>(s);
    }
}
} // namespace

bool check_successors(Search& s, Cell* c) {
    return s.settings.parents_only != 0 ? check_successors_of_kind<true>(s, c)
                                        : check_successors_of_kind<false>(s, c);
}

bool propagate(Search& s) {
    assert(s.next_to_check >= 0 && s.next_to_check <= s.setting_top);
    const bool consistent =
        s.settings.parents_only != 0 ? propagate_of_kind<true>(s) : propagate_of_kind<false>(s);
    // A propagation that stands has examined every entry.
    assert(!consistent || s.next_to_check == s.setting_top);
    return consistent;
}

Cell* back_up(Search& s) {
    int i = s.setting_top - 1;
    while (i >= 0 && !s.setting_stack[i]->chosen) --i;
    if (i >= 0) return back_up_to(s, i);
    unset_entries(s, 0);
    s.setting_top = s.next_to_check = 0;
    QRV_EXPENSIVE_ASSERT(counts_match_cells(s));
    return nullptr;
}

Cell* back_up_to(Search& s, int index) {
    assert(index >= 0 && index < s.setting_top);
    Cell* entry = s.setting_stack[index];
    s.backed_up_state = entry->state;
    s.search_position = s.position_stack[index];
    unset_entries(s, index);
    s.setting_top = s.next_to_check = index;
    assert(entry->state == UNK);
    // Every undo restores the counters exactly (a walk over generation 0, so not at every step).
    QRV_EXPENSIVE_ASSERT(counts_match_cells(s));
    return entry;
}

bool try_state(Search& s, uint8_t state, Cell* cell, bool chosen) {
    for (;;) {
        int mark = s.next_to_check;
        if (set_cell(s, cell, state, chosen) && propagate(s)) return true;
        QRV_LOG("%p contradiction: (row %d, col %d, gen %d) %s at depth %d", static_cast<void*>(&s),
                cell->row, cell->col, cell->gen, state == ON ? "ON" : "OFF", s.setting_top);
        if (s.next_to_check == mark && chosen) {
            state = static_cast<uint8_t>(10 - state);
            chosen = false;
            continue;
        }
        cell = back_up(s);
        if (!cell) return false;
        state = static_cast<uint8_t>(10 - s.backed_up_state);
        chosen = false;
        QRV_LOG("%p back up to (row %d, col %d, gen %d) at depth %d, now %s",
                static_cast<void*>(&s), cell->row, cell->col, cell->gen, s.setting_top,
                state == ON ? "ON" : "OFF");
    }
}

// Only interior cells are updated: the links of a border cell would pile counts onto it, and
// border cells are never tested. Clipping also keeps a huge distance as cheap as the area.
void update_near_counts(Search& s, Cell* m, int delta) {
    const int n = s.settings.near_distance;
    if (n <= 0) return;
    const int R = s.settings.row_count, C = s.settings.col_count, G = s.settings.gen_count;
    // Compared without adding, so that a huge distance from a dump file cannot overflow.
    const int last_col = n < C - m->col ? m->col + n : C;
    const int first_row = m->row - n > 1 ? m->row - n : 1;
    const int last_row = n < R - m->row ? m->row + n : R;
    for (int col = m->col + 1; col <= last_col; ++col) {
        Cell** column = &s.lookup_table[(col * (R + 2)) * G];
        for (int row = first_row; row <= last_row; ++row)
            column[row * G]->near_count = static_cast<int16_t>(column[row * G]->near_count + delta);
    }
}

bool column_too_wide(const Search& s, const Cell* m) {
    const SearchSettings& st = s.settings;
    const int w = st.max_col_width;
    const int k = m->col_counts->on_count;
    if (w == 0 || !s.setup_done || m->gen != 0 || k <= 0) return false;
    const int R = st.row_count;
    bool half = (st.mirror_rows_from_col != 0 && m->col >= st.mirror_rows_from_col) ||
                (s.derived.wrap_flip_rows != 0 && m->col >= s.derived.wrap_flip_rows);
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
        // Compared without subtracting, so that the most negative width cannot overflow.
        if (!half && steps + 1 >= w) return true;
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

void clear_search_counters(Search& s) {
    s.setting_top = 0;
    s.next_to_check = 0;
    std::fill(s.row_count_store.begin(), s.row_count_store.end(), 0);
    std::fill(s.column_count_store.begin(), s.column_count_store.end(), ColumnCounts{});
    s.gen0_on_count = 0;
    s.rings_set = 0;
    s.complete_columns = 0;
}
