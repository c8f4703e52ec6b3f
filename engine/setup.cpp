// SPDX-License-Identifier: MIT
#include "engine/setup.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/checks.h"
#include "engine/implication.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search.h"
#include "engine/search_state.h"

namespace {

bool is_interior(const SearchSettings& st, int row, int col) {
    return row >= 1 && row <= st.row_count && col >= 1 && col <= st.col_count;
}

// Does no range check: row must lie in 0..row_count + 1 and col in 0..col_count + 1. Positions
// that may fall outside go through find_cell instead.
Cell* cell_at(Search& s, int row, int col, int gen) {
    return s.lookup_table[lookup_index(s.settings, row, col, gen)];
}

// Image of (r, c) under one transform bit of SYMMETRY_IMAGE_MASKS, over the whole lookup range.
void transform_position(const SearchSettings& st, int bit, int r, int c, int& out_r, int& out_c) {
    const int R = st.row_count, C = st.col_count;
    // With R = C = 5, bit 0x04 takes (1, 2) to (4, 1), a quarter turn, and bit 0x02 takes it to
    // (4, 5).
    switch (bit) {
    case 0x02:
        out_r = C + 1 - c;
        out_c = R + 1 - r;
        break;
    case 0x04:
        out_r = C + 1 - c;
        out_c = r;
        break;
    case 0x08:
        out_r = r;
        out_c = C + 1 - c;
        break;
    case 0x10:
        out_r = R + 1 - r;
        out_c = C + 1 - c;
        break;
    case 0x20:
        out_r = c;
        out_c = r;
        break;
    case 0x40:
        out_r = c;
        out_c = R + 1 - r;
        break;
    case 0x80:
        out_r = R + 1 - r;
        out_c = c;
        break;
    default:
        out_r = r;
        out_c = c;
        break;
    }
}

// Position of the last-generation cell whose successor the generation-0 cell at (r, c) is.
void wrap_position(const SearchSettings& s, const DerivedSettings& d, int r, int c, int& out_r,
                   int& out_c) {
    if (d.wrap_flip_rows != 0 && c >= d.wrap_flip_rows) r = s.row_count + 1 - r;
    if (d.wrap_flip_cols != 0 && r >= d.wrap_flip_cols) c = s.col_count + 1 - c;
    if (d.wrap_quarter_turn != 0) {
        int turned_r = s.col_count + 1 - c;
        c = r;
        r = turned_r;
    }
    out_r = r - d.wrap_row_shift;
    out_c = c - d.wrap_col_shift;
}

// True when every symmetry image commutes with the wrap over the lookup range: then the
// transitions of ring members are images of their leader's, and checking leaders is enough.
bool symmetry_commutes_with_wrap(const SearchSettings& st, const DerivedSettings& d) {
    const int R = st.row_count, C = st.col_count;
    // A type beyond the table (only a dump file brings one) has no images to check.
    if (st.symmetry < 0 || st.symmetry >= SYMMETRY_COUNT) return true;
    uint8_t mask = SYMMETRY_IMAGE_MASKS[st.symmetry];
    for (int bit = 0x02; bit <= 0x80; bit <<= 1) {
        if (!(mask & bit)) continue;
        for (int r = 0; r <= R + 1; ++r) {
            for (int c = 0; c <= C + 1; ++c) {
                int tr, tc, wr, wc, a_r, a_c, b_r, b_c;
                transform_position(st, bit, r, c, tr, tc);
                wrap_position(st, d, tr, tc, a_r, a_c);
                wrap_position(st, d, r, c, wr, wc);
                transform_position(st, bit, wr, wc, b_r, b_c);
                if (a_r != b_r || a_c != b_c) return false;
            }
        }
    }
    return true;
}

// A last-generation position that no generation-0 cell follows still has a successor: dead
// space outside the box. Giving it a dead successor cell lets propagation forbid births there.
void link_dead_successors(Search& s) {
    const int R = s.settings.row_count, C = s.settings.col_count, last = s.settings.gen_count - 1;
    // The marks are read from the past links of generation 0, so those must already follow the
    // wrap.
    bool* named = s.followed;
    mark_followed_last_positions(s, named);
    for (int col = 0; col <= C + 1; ++col) {
        for (int row = 0; row <= R + 1; ++row) {
            if (named[col * (R + 2) + row]) continue;
            Cell* q = cell_at(s, row, col, last);
            Cell* dead = new_cell(s);
            dead->gen = 0;
            dead->past = q;
            // Replaces the link to the generation-0 cell at the same position, whose past now
            // leads elsewhere.
            q->future = dead;
        }
    }
}

bool on_ring(Cell* p, Cell* q) {
    Cell* m = p;
    do {
        if (m == q) return true;
        m = m->next_in_ring;
    } while (m != p);
    return false;
}

} // namespace

void link_neighbours(Search& s, Cell* p) {
    static const int dr[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    static const int dc[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    for (int i = 0; i < 8; ++i) {
        Cell* n = cell_at(s, p->row + dr[i], p->col + dc[i], p->gen);
        p->nbr[i] = n;
        // The offsets are ordered so that entries i and 7 - i are opposite: 0 is up-left and 7 is
        // down-right. A border cell gets links only from its interior neighbours, and p itself
        // must be interior or the lookup would leave the table.
        n->nbr[7 - i] = p;
    }
}

Cell* symmetry_partner(Search& s, Cell* p) {
    const int R = s.settings.row_count, C = s.settings.col_count;
    const int r = p->row, c = p->col, mr = R + 1 - r, mc = C + 1 - c;
    int pr = 0, pc = 0;
    switch (s.settings.symmetry) {
    case SYM_MIRROR_X:
        pr = r;
        pc = mc;
        break;
    case SYM_MIRROR_Y:
        pr = mr;
        pc = c;
        break;
    case SYM_DIAG_FORWARD:
        pr = mc;
        pc = mr;
        break;
    case SYM_DIAG_BACKWARD:
        pr = c;
        pc = r;
        break;
    case SYM_ORIGIN:
        pr = mr;
        pc = mc;
        break;
    case SYM_MIRROR_BOTH:
        // Following partners must visit the whole orbit, not bounce between two cells. In a 4 by 4
        // box (1, 1) leads to (1, 4), (4, 4), (4, 1) and back. On a middle line the orbit has at
        // most two cells, so the half turn reaches both.
        if (r == mr || c == mc)
            pr = mr, pc = mc;
        else if ((c < mc) != (r < mr))
            pr = mr, pc = c;
        else
            pr = r, pc = mc;
        break;
    case SYM_DIAG_BOTH:
        // Same scheme for the two diagonals: in a 5 by 5 box (1, 2) leads to (4, 5), (5, 4), (2,
        // 1) and back.
        if (r == c || r == mc)
            pr = mr, pc = mc;
        else if ((c < mr) != (c < r))
            pr = mc, pc = mr;
        else
            pr = c, pc = r;
        break;
    case SYM_ROTATE_90:
        pr = mc;
        pc = r;
        break;
    // In a 5 by 5 box (1, 2) gets (1, 4) as partner instead of (4, 1), which joins the two rings
    // of four into one of eight.
    case SYM_EIGHT_FOLD:
        // The quarter turn joins each half of an orbit; one octant (r < c < mc) also takes its
        // mirror image, which ties the two halves together.
        if (r < c && c < mc && r != mr && r != mc)
            pr = r, pc = mc;
        else
            pr = mc, pc = r;
        break;
    default:
        return nullptr;
    }
    if (!is_interior(s.settings, pr, pc)) return nullptr;
    return cell_at(s, pr, pc, p->gen);
}

void mark_counted_ring(Cell* p) {
    uint8_t counted = 0;
    Cell* m = p;
    do {
        counted |= m->gen == 0 ? 1 : 0;
        m = m->next_in_ring;
    } while (m != p);
    // The first loop stopped with m back at p, so this one covers the whole ring again.
    do {
        m->counted = counted;
        m = m->next_in_ring;
    } while (m != p);
}

void join_rings(Cell* p, Cell* q) {
    // Exchanging the next links of two separate rings merges them, but within one ring it would
    // split it, hence the on_ring test. Rings p-a and q-b become p-b-q-a.
    if (!q || q == p || on_ring(p, q)) return;
    Cell* t = p->next_in_ring;
    p->next_in_ring = q->next_in_ring;
    q->next_in_ring = t;
    mark_counted_ring(p);
}

Cell* wrap_image(Search& s, Cell* c0) {
    int r, c;
    wrap_position(s.settings, s.derived, c0->row, c0->col, r, c);
    return find_cell(s, r, c, s.settings.gen_count - 1);
}

void mark_followed_last_positions(Search& s, bool* followed) {
    const int R = s.settings.row_count, C = s.settings.col_count, last = s.settings.gen_count - 1;
    std::memset(followed, 0, sizeof(bool) * (R + 2) * (C + 2));
    for (int col = 0; col <= C + 1; ++col) {
        for (int row = 0; row <= R + 1; ++row) {
            const Cell* q = cell_at(s, row, col, 0)->past;
            // The range test must come before cell_at, since a past cell may lie outside the
            // table.
            if (q->gen == last && in_lookup_range(s, q->row, q->col, q->gen) &&
                q == cell_at(s, q->row, q->col, last))
                followed[q->col * (R + 2) + q->row] = true;
        }
    }
}

void freeze_position(Search& s, int row, int col) {
    Cell* p = find_cell(s, row, col, 0);
    // Each generation's cell brings its own symmetry ring along, so the images are tied too.
    // Generation 0 is on the merged ring, so every member becomes counted.
    for (int g = 0; g < s.settings.gen_count; ++g) join_rings(p, find_cell(s, row, col, g));
}

void size_search_storage(Search& s) {
    const SearchSettings& st = s.settings;
    const int positions = (st.row_count + 2) * (st.col_count + 2) * st.gen_count;
    // Grown only: the pointers into the storage stay valid between set-ups of one size, and a
    // record that goes from piece to piece allocates once.
    if (positions > s.sized_positions) {
        s.cell_pointer_store.resize(size_t(4) * positions);
        s.base_store.resize(size_t(positions) + BASE_SLACK);
        s.sized_positions = positions;
    }
    if (s.row_count_store.size() < size_t(st.row_count) + 1)
        s.row_count_store.resize(size_t(st.row_count) + 1);
    if (s.column_count_store.size() < size_t(st.col_count) + 1)
        s.column_count_store.resize(size_t(st.col_count) + 1);
    const size_t followed = size_t(st.row_count + 2) * (st.col_count + 2);
    if (followed > s.followed_capacity) {
        s.followed_store = std::make_unique<bool[]>(followed);
        s.followed_capacity = followed;
    }
    Cell** pointers = s.cell_pointer_store.data();
    const int stride = s.sized_positions;
    s.lookup_table = pointers;
    s.setting_stack = pointers + stride;
    s.position_stack = pointers + 2 * stride;
    s.order_buffer = pointers + 3 * stride;
    s.transition_bases = s.base_store.data();
    s.row_on_counts = s.row_count_store.data();
    s.column_counts = s.column_count_store.data();
    s.followed = s.followed_store.get();
}

Error set_up_search(Search& search) {
    SearchSettings& s = search.settings;
    const DerivedSettings& d = search.derived;
    search.setup_done = false;
    search.holds_no_object = false;
    if (s.row_count < 1 || s.row_count > MAX_ROWS || s.col_count < 1 || s.col_count > MAX_COLS ||
        s.gen_count < 1 || s.gen_count > MAX_GENS || d.wrap_row_shift < -MAX_SHIFT ||
        d.wrap_row_shift > MAX_SHIFT || d.wrap_col_shift < -MAX_SHIFT ||
        d.wrap_col_shift > MAX_SHIFT ||
        // A cell's position is an int16_t, the positions moved beside the box included.
        s.row_count + 1 + std::abs(d.wrap_row_shift) > INT16_MAX ||
        s.col_count + 1 + std::abs(d.wrap_col_shift) > INT16_MAX) {
        return make_error(ERROR_SETTINGS, "ROW, COL, GEN, or TRANS out of range");
    }
    // Square-only symmetries on a non-square area would tie interior cells to border cells.
    if (s.row_count != s.col_count && symmetry_needs_square(s.symmetry)) {
        return make_error(ERROR_SETTINGS,
                          "Current symmetry requires that rows and columns be equal");
    }
    // Before anything is allocated: a box too large for the machine is refused with what it
    // needs, and one whose near counts a cell could not hold is refused as out of range.
    std::string too_large;
    if (!box_fits_memory(s, 1, too_large)) return make_error(ERROR_SETTINGS, too_large);
    if (!near_counts_fit(s)) {
        return make_error(ERROR_SETTINGS,
                          fmt::format("near_distance {} is too far for a box of {} rows and {} "
                                      "columns: a cell counts at most 32767 ON cells near it",
                                      s.near_distance, s.row_count, s.col_count));
    }
    // The previous search's cells go before new ones are built, so memory never grows.
    release_cells(search);
    restart_store(search);
    size_search_storage(search);
    search.search_position = nullptr;
    search.order_head = nullptr;

    // Cells for the lookup range of this size only (the entries beyond it are never read): a
    // table's worth for the largest size took most of the time of a small search.
    const int R = s.row_count, C = s.col_count, G = s.gen_count;
    for (int i = 0; i < (R + 2) * (C + 2) * G; ++i) search.lookup_table[i] = new_cell(search);

    for (int col = 0; col <= C + 1; ++col) {
        for (int row = 0; row <= R + 1; ++row) {
            for (int gen = 0; gen < G; ++gen) {
                Cell* cell = cell_at(search, row, col, gen);
                cell->gen = static_cast<int16_t>(gen);
                cell->row = static_cast<int16_t>(row);
                cell->col = static_cast<int16_t>(col);
                cell->row_on_count = &search.dummy_row_on_count;
                cell->col_counts = &search.dummy_column_counts;
                cell->leader = 1;
                cell->excluded = 0;
                bool interior = is_interior(s, row, col);
                if (interior) {
                    link_neighbours(search, cell);
                    cell->state = UNK;
                    cell->combined = 0;
                    cell->chosen = 1;
                }
                cell->past = cell_at(search, row, col, (gen - 1 + G) % G);
                cell->future = cell_at(search, row, col, (gen + 1) % G);
                if (interior && s.symmetry != SYM_NONE)
                    join_rings(cell, symmetry_partner(search, cell));
            }
        }
    }

    for (int col = 1; col <= C; ++col) {
        for (int row = 1; row <= R; ++row) {
            for (int gen = 0; gen < G; ++gen) {
                Cell* cell = cell_at(search, row, col, gen);
                if (!cell->leader) continue;
                for (Cell* m = cell->next_in_ring; m != cell; m = m->next_in_ring) m->leader = 0;
                // Now that every member knows its generation.
                mark_counted_ring(cell);
            }
        }
    }

    bool wraps = d.wrap_row_shift || d.wrap_col_shift || d.wrap_flip_rows || d.wrap_flip_cols ||
                 d.wrap_quarter_turn;
    if (wraps) {
        for (int row = 0; row <= R + 1; ++row) {
            for (int col = 0; col <= C + 1; ++col) {
                Cell* c0 = cell_at(search, row, col, 0);
                Cell* q = wrap_image(search, c0);
                c0->past = q;
                q->future = c0;
            }
        }
        link_dead_successors(search);
    }
    search.check_ring_members =
        s.symmetry != SYM_NONE && wraps && !symmetry_commutes_with_wrap(s, d);

    for (int col = 1; col <= C; ++col) {
        for (int row = 1; row <= R; ++row) {
            Cell* cell = cell_at(search, row, col, 0);
            cell->row_on_count = &search.row_on_counts[row];
            cell->col_counts = &search.column_counts[col];
        }
    }

    prepare_transition_bases(search);
    select_chooser(search);
    search.setting_top = 0;
    search.next_to_check = 0;
    search.own.search_result = RESULT_PENDING;
    build_rule_tables(search);
    search.setup_done = true;
    assert(web_well_formed(search));
    return Error{};
}
