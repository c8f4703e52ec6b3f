#include "engine/setup.h"

#include <cstring>

#include "engine/implication.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search.h"

int setup_done = 0;

namespace {

int lookup_index(int row, int col, int gen) {
    return (col * (settings.row_count + 2) + row) * settings.gen_count + gen;
}

bool is_interior(int row, int col) {
    return row >= 1 && row <= settings.row_count && col >= 1 && col <= settings.col_count;
}

Cell* cell_at(int row, int col, int gen) {
    return lookup_table[lookup_index(row, col, gen)];
}

// Image of (r, c) under one transform bit of SYMMETRY_IMAGE_MASKS, over the whole lookup range.
void transform_position(int bit, int r, int c, int& out_r, int& out_c) {
    const int R = settings.row_count, C = settings.col_count;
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
void wrap_position(int r, int c, int& out_r, int& out_c) {
    const SearchSettings& s = settings;
    if (s.wrap_flip_rows != 0 && c >= s.wrap_flip_rows) r = s.row_count + 1 - r;
    if (s.wrap_flip_cols != 0 && r >= s.wrap_flip_cols) c = s.col_count + 1 - c;
    if (s.wrap_quarter_turn != 0) {
        int turned_r = s.col_count + 1 - c;
        c = r;
        r = turned_r;
    }
    out_r = r - s.wrap_row_shift;
    out_c = c - s.wrap_col_shift;
}

// True when every symmetry image commutes with the wrap over the lookup range: then the
// transitions of ring members are images of their leader's, and checking leaders is enough.
bool symmetry_commutes_with_wrap() {
    const int R = settings.row_count, C = settings.col_count;
    // A type beyond the table (only a dump file brings one) has no images to check.
    if (settings.symmetry < 0 || settings.symmetry >= SYMMETRY_COUNT) return true;
    uint8_t mask = SYMMETRY_IMAGE_MASKS[settings.symmetry];
    for (int bit = 0x02; bit <= 0x80; bit <<= 1) {
        if (!(mask & bit)) continue;
        for (int r = 0; r <= R + 1; ++r) {
            for (int c = 0; c <= C + 1; ++c) {
                int tr, tc, wr, wc, a_r, a_c, b_r, b_c;
                transform_position(bit, r, c, tr, tc);
                wrap_position(tr, tc, a_r, a_c);
                wrap_position(r, c, wr, wc);
                transform_position(bit, wr, wc, b_r, b_c);
                if (a_r != b_r || a_c != b_c) return false;
            }
        }
    }
    return true;
}

// A last-generation position that no generation-0 cell follows still has a successor: dead
// space outside the box. Giving it a dead successor cell lets propagation forbid births there.
void link_dead_successors() {
    const int R = settings.row_count, C = settings.col_count, last = settings.gen_count - 1;
    static bool named[(MAX_ROWS + 2) * (MAX_COLS + 2)];
    mark_followed_last_positions(named);
    for (int col = 0; col <= C + 1; ++col) {
        for (int row = 0; row <= R + 1; ++row) {
            if (named[col * (R + 2) + row]) continue;
            Cell* q = cell_at(row, col, last);
            Cell* dead = new_cell();
            dead->gen = 0;
            dead->past = q;
            q->future = dead;
        }
    }
}

bool on_ring(Cell* p, Cell* q) {
    Cell* m = p;
    do {
        if (m == q) return true;
        m = m->loop;
    } while (m != p);
    return false;
}

} // namespace

bool check_ring_members = false;

void link_neighbours(Cell* p) {
    static const int dr[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    static const int dc[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    for (int i = 0; i < 8; ++i) {
        Cell* n = cell_at(p->row + dr[i], p->col + dc[i], p->gen);
        p->nbr[i] = n;
        n->nbr[7 - i] = p;
    }
}

Cell* symmetry_partner(Cell* p) {
    const int R = settings.row_count, C = settings.col_count;
    const int r = p->row, c = p->col, mr = R + 1 - r, mc = C + 1 - c;
    int pr = 0, pc = 0;
    switch (settings.symmetry) {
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
        if (r == mr || c == mc)
            pr = mr, pc = mc;
        else if ((c < mc) != (r < mr))
            pr = mr, pc = c;
        else
            pr = r, pc = mc;
        break;
    case SYM_DIAG_BOTH:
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
    if (!is_interior(pr, pc)) return nullptr;
    return cell_at(pr, pc, p->gen);
}

void join_rings(Cell* p, Cell* q) {
    if (!q || q == p || on_ring(p, q)) return;
    Cell* t = p->loop;
    p->loop = q->loop;
    q->loop = t;
}

Cell* wrap_image(Cell* c0) {
    int r, c;
    wrap_position(c0->row, c0->col, r, c);
    return find_cell(r, c, settings.gen_count - 1);
}

void mark_followed_last_positions(bool* followed) {
    const int R = settings.row_count, C = settings.col_count, last = settings.gen_count - 1;
    std::memset(followed, 0, sizeof(bool) * (R + 2) * (C + 2));
    for (int col = 0; col <= C + 1; ++col) {
        for (int row = 0; row <= R + 1; ++row) {
            const Cell* q = cell_at(row, col, 0)->past;
            if (q->gen == last && in_lookup_range(q->row, q->col, q->gen) &&
                q == cell_at(q->row, q->col, last))
                followed[q->col * (R + 2) + q->row] = true;
        }
    }
}

void freeze_position(int row, int col) {
    Cell* p = find_cell(row, col, 0);
    for (int g = 0; g < settings.gen_count; ++g) join_rings(p, find_cell(row, col, g));
}

bool set_up_search() {
    SearchSettings& s = settings;
    setup_done = 0;
    if (s.row_count < 1 || s.row_count > MAX_ROWS || s.col_count < 1 || s.col_count > MAX_COLS ||
        s.gen_count < 1 || s.gen_count > MAX_GENS || s.wrap_row_shift < -MAX_SHIFT ||
        s.wrap_row_shift > MAX_SHIFT || s.wrap_col_shift < -MAX_SHIFT ||
        s.wrap_col_shift > MAX_SHIFT) {
        show_error(u"ROW, COL, GEN, or TRANS out of range");
        return false;
    }
    // Square-only symmetries on a non-square area would tie interior cells to border cells.
    if (s.row_count != s.col_count && symmetry_needs_square(s.symmetry)) {
        show_error(u"Current symmetry requires that rows and columns be equal");
        return false;
    }
    // The previous search's cells go before new ones are built, so memory never grows.
    release_cells();
    restart_store();
    search_position = nullptr;

    for (Cell*& entry : lookup_table) entry = new_cell();

    const int R = s.row_count, C = s.col_count, G = s.gen_count;
    for (int col = 0; col <= C + 1; ++col) {
        for (int row = 0; row <= R + 1; ++row) {
            for (int gen = 0; gen < G; ++gen) {
                Cell* cell = cell_at(row, col, gen);
                cell->gen = static_cast<int16_t>(gen);
                cell->row = static_cast<int16_t>(row);
                cell->col = static_cast<int16_t>(col);
                cell->row_on_count = &dummy_row_on_count;
                cell->col_counts = &dummy_column_counts;
                cell->leader = 1;
                cell->excluded = 0;
                bool interior = is_interior(row, col);
                if (interior) {
                    link_neighbours(cell);
                    cell->state = UNK;
                    cell->combined = 0;
                    cell->free = 1;
                }
                cell->past = cell_at(row, col, (gen - 1 + G) % G);
                cell->future = cell_at(row, col, (gen + 1) % G);
                if (interior && s.symmetry != SYM_NONE) join_rings(cell, symmetry_partner(cell));
            }
        }
    }

    for (int col = 1; col <= C; ++col) {
        for (int row = 1; row <= R; ++row) {
            for (int gen = 0; gen < G; ++gen) {
                Cell* cell = cell_at(row, col, gen);
                if (!cell->leader) continue;
                for (Cell* m = cell->loop; m != cell; m = m->loop) m->leader = 0;
            }
        }
    }

    bool wraps = s.wrap_row_shift || s.wrap_col_shift || s.wrap_flip_rows || s.wrap_flip_cols ||
                 s.wrap_quarter_turn;
    if (wraps) {
        for (int row = 0; row <= R + 1; ++row) {
            for (int col = 0; col <= C + 1; ++col) {
                Cell* c0 = cell_at(row, col, 0);
                Cell* q = wrap_image(c0);
                c0->past = q;
                q->future = c0;
            }
        }
        link_dead_successors();
    }
    check_ring_members = s.symmetry != SYM_NONE && wraps && !symmetry_commutes_with_wrap();

    for (int col = 1; col <= C; ++col) {
        for (int row = 1; row <= R; ++row) {
            Cell* cell = cell_at(row, col, 0);
            cell->row_on_count = &row_on_counts[row];
            cell->col_counts = &column_counts[col];
        }
    }

    select_chooser();
    setting_top = 0;
    next_to_check = 0;
    s.search_result = RESULT_PENDING;
    build_transition_table();
    setup_done = 1;
    return true;
}
