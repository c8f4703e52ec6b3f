// SPDX-License-Identifier: MIT
#include "engine/order.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "engine/implication.h"
#include "engine/search_state.h"

namespace {

// The mirror and/or transpose of the search area in which the sort keys and "the previous
// column" are read. A column-by-column order is fast only when it starts at the front of the
// pattern, so the frame turns the area until the pattern moves towards column 1. The cells,
// their limits and everything the user sees stay in the area's own frame.
struct OrderFrame {
    bool transpose = false; // frame rows are the area's columns
    bool flip_rows = false; // applied after the transpose
    bool flip_cols = false;
    int rows = 0, cols = 0; // size of the area seen in the frame
};

struct FramePosition {
    int row, col;
};

// The drift of the pattern over the periods after which the translation's transform returns
// to itself: a rotation drifts nowhere, a flip keeps the part of the move along its mirror line.
void motion_per_cycle(const SearchSettings& s, int& dx, int& dy) {
    dx = s.trans_x;
    dy = s.trans_y;
    int x = dx, y = dy;
    for (int step = 1; step < 4; ++step) {
        int nx = x, ny = y; // the transform's linear part applied once more, (x, y) = (col, row)
        switch (s.trans_rotation * 2 + s.trans_flip) {
        case 2: // rotate 90
            nx = y, ny = -x;
            break;
        case 4: // rotate 180
            nx = -x, ny = -y;
            break;
        case 6: // rotate 270
            nx = -y, ny = x;
            break;
        case 1: // flip horizontal
            nx = -x;
            break;
        case 3: // flip backward diagonal
            nx = y, ny = x;
            break;
        case 5: // flip vertical
            ny = -y;
            break;
        case 7: // flip forward diagonal
            nx = -y, ny = -x;
            break;
        default: // no transform: the move itself
            return;
        }
        x = nx;
        y = ny;
        if (x == s.trans_x && y == s.trans_y) return; // the transform's cycle is complete
        dx += x;
        dy += y;
    }
}

OrderFrame order_frame(const SearchSettings& s) {
    OrderFrame f;
    f.rows = s.row_count;
    f.cols = s.col_count;
    if (!s.order_follows_motion) return f;
    int dx = 0, dy = 0;
    motion_per_cycle(s, dx, dy);
    if (dx == 0 && dy == 0) return f; // oscillators, still lifes, parents: the area itself
    // The larger component of the motion becomes the move towards column 1, the smaller one
    // (a diagonal or knight-like motion) a move towards row 1. A diagonal motion runs along the
    // longer side, which measured two to three times faster than along the shorter one.
    f.transpose =
        std::abs(dy) > std::abs(dx) || (std::abs(dy) == std::abs(dx) && s.row_count > s.col_count);
    if (f.transpose) {
        std::swap(f.rows, f.cols);
        std::swap(dx, dy);
    }
    f.flip_cols = dx > 0;
    f.flip_rows = dy > 0;
    return f;
}

FramePosition in_frame(const OrderFrame& f, const Cell* c) {
    FramePosition p = f.transpose ? FramePosition{c->col, c->row} : FramePosition{c->row, c->col};
    if (f.flip_rows) p.row = f.rows + 1 - p.row;
    if (f.flip_cols) p.col = f.cols + 1 - p.col;
    return p;
}

bool is_identity(const OrderFrame& f) {
    return !f.transpose && !f.flip_rows && !f.flip_cols;
}

// Where a cell's ring sorts: its member of the same generation that comes first in the frame,
// as the leader is the first member in the area's own order. Without this a mirror symmetry
// across the motion would leave the front half of the frame without listed cells.
FramePosition order_position(const OrderFrame& f, const Cell* c) {
    FramePosition best = in_frame(f, c);
    if (is_identity(f)) return best;
    for (const Cell* m = c->next_in_ring; m && m != c; m = m->next_in_ring) {
        if (m->gen != c->gen) continue;
        const FramePosition p = in_frame(f, m);
        if (p.col < best.col || (p.col == best.col && p.row < best.row)) best = p;
    }
    return best;
}

// Generation-0 ON cells of one column of the frame: how many and the sum of their frame rows.
void frame_column_ons(Search& s, const OrderFrame& f, int frame_col, int& count, int& row_sum) {
    const int line = f.flip_cols ? f.cols + 1 - frame_col : frame_col;
    if (!f.transpose) {
        const ColumnCounts& cc = s.column_counts[line];
        count = cc.on_count;
        row_sum = f.flip_rows ? cc.on_count * (f.rows + 1) - cc.on_row_sum : cc.on_row_sum;
        return;
    }
    count = row_sum = 0;
    for (int col = 1; col <= f.rows; ++col) {
        if (find_cell(s, line, col, 0)->state != ON) continue;
        ++count;
        row_sum += f.flip_rows ? f.rows + 1 - col : col;
    }
}

// Above any total of a box memory can hold, and far enough below INT_MAX for the sums of
// rank_pair.
constexpr int NO_LIMIT = INT_MAX / 4;
constexpr int FAILED_TOTAL = NO_LIMIT + 1; // marks a candidate one of whose values fails

int sign(int v) {
    return (v > 0) - (v < 0);
}

// Smaller first when `smaller_first`, larger first otherwise.
int by(int a, int b, bool smaller_first) {
    return smaller_first ? sign(a - b) : sign(b - a);
}

// compare_cells leaves some pairs equal and, with all generations first, is not transitive; the
// position in collection order and then the generation make the sort a strict ordering.
bool sorts_before(const Search& s, const Cell* a, const Cell* b) {
    int k = compare_cells(s, a, b);
    if (k != 0) return k < 0;
    const OrderFrame f = order_frame(s.settings);
    const FramePosition fa = order_position(f, a), fb = order_position(f, b);
    const int rows = f.rows + 2;
    int pa = fa.col * rows + fa.row, pb = fb.col * rows + fb.row;
    if (pa != pb) return pa < pb;
    return s.settings.parents_only ? a->gen > b->gen : a->gen < b->gen;
}

// Summed wide: the counters come from dump files too.
int64_t combination_score(const Search& s) {
    return int64_t{s.own.combine_cells_known} + s.own.combine_cells_open;
}

void rank_pair(int first, int second, int& hi, int& lo) {
    if (first == second) {
        hi = first + 1;
        lo = -1;
    } else {
        hi = std::max(first, second);
        lo = std::min(first, second);
    }
}

} // namespace

int compare_cells(const Search& search, const Cell* a, const Cell* b) {
    const SearchSettings& s = search.settings;
    const OrderFrame f = order_frame(s);
    const FramePosition pa = order_position(f, a), pb = order_position(f, b);
    bool same_position = pa.row == pb.row && pa.col == pb.col;
    if (!(s.sort_all_gens_first && !same_position) && a->gen != b->gen)
        return s.parents_only ? sign(b->gen - a->gen) : sign(a->gen - b->gen);
    int ad = std::abs(pa.col - pa.row), bd = std::abs(pb.col - pb.row);
    if (s.sort_diagonal) {
        if (int k = by(pa.row + pa.col, pb.row + pb.col, true)) return k;
        if (int k = by(ad, bd, s.sort_wide)) return k;
    }
    if (s.sort_knightship) {
        if (int k = by(pa.row + 2 * pa.col, pb.row + 2 * pb.col, true)) return k;
        if (int k = by(ad, bd, s.sort_wide)) return k;
    }
    const int mid_r = (f.rows + 1) / 2, mid_c = (f.cols + 1) / 2;
    if (s.sort_middle_first) {
        if (int k = by(std::abs(pa.col - mid_c), std::abs(pb.col - mid_c), true)) return k;
    } else if (int k = by(pa.col, pb.col, true)) {
        return k;
    }
    return by(std::abs(pa.row - mid_r), std::abs(pb.row - mid_r), s.sort_wide);
}

void build_search_order(Search& s) {
    const int R = s.settings.row_count, C = s.settings.col_count, G = s.settings.gen_count;
    Cell** order_buffer = s.order_buffer;
    int n = 0;
    for (int gen = 0; gen < G; ++gen)
        for (int col = 1; col <= C; ++col)
            for (int row = 1; row <= R; ++row) {
                Cell* c = find_cell(s, row, col, gen);
                if (c->leader && c->state == UNK && !c->excluded) order_buffer[n++] = c;
            }
    std::sort(order_buffer, order_buffer + n,
              [&s](const Cell* a, const Cell* b) { return sorts_before(s, a, b); });
    for (int i = 0; i < n; ++i)
        order_buffer[i]->search_next = i + 1 < n ? order_buffer[i + 1] : nullptr;
    s.search_position = n > 0 ? order_buffer[0] : nullptr;
    s.order_head = s.search_position;
}

void select_chooser(Search& s) {
    if (s.settings.try_impact_first)
        s.choose_next_cell = choose_greatest_impact;
    else if (s.settings.try_near_first)
        s.choose_next_cell = choose_near_previous;
    else
        s.choose_next_cell = choose_first_unknown;
}

namespace {

// A pick of a chooser that trials nothing: the cell and first_state's value.
CellPick plain_pick(const Search& s, Cell* cell) {
    CellPick pick;
    pick.cell = cell;
    if (cell) pick.first = first_state(s, cell);
    return pick;
}

} // namespace

CellPick choose_first_unknown(Search& s, TrialUse) {
    for (Cell* q = s.search_position; q; q = q->search_next) {
        if (q->state == UNK) {
            s.search_position = q;
            return plain_pick(s, q);
        }
    }
    return CellPick{};
}

CellPick choose_near_previous(Search& s, TrialUse) {
    const OrderFrame f = order_frame(s.settings);
    Cell* best = nullptr;
    int best_distance = -1;
    Cell* q = s.search_position;
    while (q) {
        s.search_position = q;
        const int c = order_position(f, q).col;
        int target = (f.rows + 1) / 2;
        for (int j = c - 1; j >= 1; --j) {
            int count = 0, row_sum = 0;
            frame_column_ons(s, f, j, count, row_sum);
            if (count > 0) {
                target = row_sum / count;
                break;
            }
        }
        for (; q; q = q->search_next) {
            const FramePosition p = order_position(f, q);
            if (p.col != c) break;
            if (q->state == UNK && std::abs(p.row - target) > best_distance) {
                best = q;
                best_distance = std::abs(p.row - target);
            }
        }
        if (best) return plain_pick(s, best);
    }
    return CellPick{};
}

namespace {

// What the two trials of a cell showed.
struct Impact {
    int outcome = 2;   // 0: a value is refuted, 1: both are consistent, 2: the cell is set
    uint8_t value = 0; // the refuted value (outcome 0) or the one that forced more (outcome 1)
    int on = 0;        // rings the ON trial set, the cell's own included
    int off = 0;       // the same for OFF
    int gain = 0;      // the combination score the preferred value gained (impact_prefer_on)
};

// measure_impact's trials, except that a consistent OFF trial, the second, is left in place (set
// and propagated) for the caller to keep or undo.
Impact measure_leaving_off_trial(Search& s, Cell* c) {
    Impact m;
    if (c->state != UNK) return m;
    const int rings_before = s.rings_set, top_before = s.setting_top;
    const int64_t score_before = combination_score(s);

    if (!(set_cell(s, c, ON, true) && propagate(s))) {
        m.outcome = 0;
        m.value = ON;
        if (s.setting_top != top_before) back_up_to(s, top_before);
        assert(s.setting_top == top_before && c->state == UNK);
        return m;
    }
    m.on = s.rings_set - rings_before;
    const int gain_on = static_cast<int>(combination_score(s) - score_before);
    back_up_to(s, top_before);

    if (!(set_cell(s, c, OFF, true) && propagate(s))) {
        m.outcome = 0;
        m.value = OFF;
        if (s.setting_top != top_before) back_up_to(s, top_before);
        assert(s.setting_top == top_before && c->state == UNK);
        return m;
    }
    m.off = s.rings_set - rings_before;
    const int gain_off = static_cast<int>(combination_score(s) - score_before);

    m.outcome = 1;
    if (s.settings.impact_prefer_on) {
        if (gain_off == gain_on) {
            m.gain = gain_on;
            m.value = m.on > m.off ? ON : OFF;
        } else if (gain_off > gain_on) {
            m.gain = gain_off;
            m.value = OFF;
        } else {
            m.gain = gain_on;
            m.value = ON;
        }
    } else {
        m.gain = 0;
        m.value = m.on > m.off ? ON : OFF;
    }
    return m;
}

} // namespace

int measure_impact(Search& s, Cell* c) {
    const int top_before = s.setting_top;
    const Impact m = measure_leaving_off_trial(s, c);
    if (m.outcome == 1) back_up_to(s, top_before);
    return m.outcome;
}

CellPick choose_greatest_impact(Search& s, TrialUse use) {
    while (s.search_position && s.search_position->state != UNK)
        s.search_position = s.search_position->search_next;
    if (!s.search_position) return CellPick{};

    [[maybe_unused]] const int top_at_start = s.setting_top;
    const int limit = s.settings.impact_threshold > 0 ? s.settings.impact_threshold : NO_LIMIT;
    int budget = s.settings.impact_window;
    Cell* best = nullptr;
    int best_on = 1, best_off = 1, best_total = 2, best_gain = 0;
    uint8_t best_preference = 0;
    uint8_t refuted = 0;
    int examined = 0;

    bool off_trial_kept = false;
    const bool may_keep = use == TrialUse::may_keep && s.settings.impact_prefer_on;
    for (Cell* q = s.search_position; q && budget > 0 && best_total < limit; q = q->search_next) {
        ++examined;
        --budget;
        if (q->state != UNK) continue;
        const int top_before = s.setting_top;
        const Impact m = measure_leaving_off_trial(s, q);
        if (m.outcome == 0) {
            best = q;
            best_preference = m.value;
            best_total = FAILED_TOTAL;
            refuted = m.value;
            break;
        }
        bool take = m.gain > best_gain;
        if (m.gain == best_gain) {
            const int total = m.on + m.off;
            int p_hi, p_lo, q_hi, q_lo;
            rank_pair(total + best_off, total + best_on, p_hi, p_lo);
            rank_pair(best_total + m.off, best_total + m.on, q_hi, q_lo);
            take = p_hi > q_hi || (q_hi != 0 && p_lo > q_lo);
        }
        if (take) {
            best = q;
            best_gain = m.gain;
            best_on = m.on;
            best_off = m.off;
            best_total = m.on + m.off;
            best_preference = m.value;
        }
        // The OFF trial of the last cell examined is the one the search would do next when
        // that cell wins with OFF first: keeping it saves doing it again.
        const bool last = !(q->search_next && budget > 0 && best_total < limit);
        if (may_keep && last && take && best_preference == OFF)
            off_trial_kept = true;
        else
            back_up_to(s, top_before);
    }

    CellPick pick;
    pick.refuted = refuted;
    // The pick is always a cell the loop tried: the first it examines, the search position, is
    // unknown, and is the pick when no other wins.
    pick.trialled = examined > 0;
    pick.first_set = off_trial_kept;
    // Every trial but a kept one is undone.
    assert(off_trial_kept || s.setting_top == top_at_start);
    if (!best) {
        pick.cell = s.search_position;
        pick.first = first_state(s, pick.cell);
        return pick;
    }
    if (best_total <= NO_LIMIT) {
        s.window_sum += examined;
        s.impact_sum += best_total;
        if (++s.impact_samples >= 100000) {
            s.own.impact_window_avg = static_cast<int>(s.window_sum / s.impact_samples);
            s.own.impact_avg = static_cast<int>(s.impact_sum / s.impact_samples);
            s.window_sum = s.impact_sum = 0;
            s.impact_samples = 0;
        }
    }
    pick.cell = best;
    pick.first = s.settings.impact_prefer_on && best_preference != 0 ? best_preference
                                                                     : first_state(s, best);
    return pick;
}

uint8_t first_state(const Search& s, const Cell* cell) {
    if (s.settings.try_on_if_adjacent_on && (cell->past->state == ON || cell->future->state == ON))
        return ON;
    return OFF;
}
