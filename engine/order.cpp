#include "engine/order.h"

#include <algorithm>
#include <cstdlib>

#include "engine/implication.h"

Cell* search_position = nullptr;
Cell* (*choose_next_cell)() = choose_first_unknown;
uint8_t preferred_state = 0;
int impact_on = 0;
int impact_off = 0;
int impact_gain = 0;
int64_t window_sum = 0;
int64_t impact_sum = 0;
int impact_samples = 0;

namespace {

Cell* order_buffer[LOOKUP_SIZE];

constexpr int NO_LIMIT = LOOKUP_SIZE;         // 208772
constexpr int FAILED_TOTAL = LOOKUP_SIZE + 1; // marks a candidate one of whose values fails

int sign(int v) {
    return (v > 0) - (v < 0);
}

// Smaller first when `smaller_first`, larger first otherwise.
int by(int a, int b, bool smaller_first) {
    return smaller_first ? sign(a - b) : sign(b - a);
}

// compare_cells leaves some pairs equal and, with all generations first, is not transitive; the
// position in collection order and then the generation make the sort a strict ordering.
bool sorts_before(const Cell* a, const Cell* b) {
    int k = compare_cells(a, b);
    if (k != 0) return k < 0;
    const int rows = settings.row_count + 2;
    int pa = a->col * rows + a->row, pb = b->col * rows + b->row;
    if (pa != pb) return pa < pb;
    return settings.parents_only ? a->gen > b->gen : a->gen < b->gen;
}

int combination_score() {
    return settings.combine_cells_known + settings.combine_cells_open;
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

int compare_cells(const Cell* a, const Cell* b) {
    const SearchSettings& s = settings;
    bool same_position = a->row == b->row && a->col == b->col;
    if (!(s.sort_all_gens_first && !same_position) && a->gen != b->gen)
        return s.parents_only ? sign(b->gen - a->gen) : sign(a->gen - b->gen);
    int ad = std::abs(a->col - a->row), bd = std::abs(b->col - b->row);
    if (s.sort_diagonal) {
        if (int k = by(a->row + a->col, b->row + b->col, true)) return k;
        if (int k = by(ad, bd, s.sort_wide)) return k;
    }
    if (s.sort_knightship) {
        if (int k = by(a->row + 2 * a->col, b->row + 2 * b->col, true)) return k;
        if (int k = by(ad, bd, s.sort_wide)) return k;
    }
    const int mid_r = (s.row_count + 1) / 2, mid_c = (s.col_count + 1) / 2;
    if (s.sort_middle_first) {
        if (int k = by(std::abs(a->col - mid_c), std::abs(b->col - mid_c), true)) return k;
    } else if (int k = by(a->col, b->col, true)) {
        return k;
    }
    return by(std::abs(a->row - mid_r), std::abs(b->row - mid_r), s.sort_wide);
}

void build_search_order() {
    const int R = settings.row_count, C = settings.col_count, G = settings.gen_count;
    int n = 0;
    for (int gen = 0; gen < G; ++gen)
        for (int col = 1; col <= C; ++col)
            for (int row = 1; row <= R; ++row) {
                Cell* c = find_cell(row, col, gen);
                if (c->leader && c->state == UNK && !c->excluded) order_buffer[n++] = c;
            }
    std::sort(order_buffer, order_buffer + n, sorts_before);
    for (int i = 0; i < n; ++i)
        order_buffer[i]->search_next = i + 1 < n ? order_buffer[i + 1] : nullptr;
    search_position = n > 0 ? order_buffer[0] : nullptr;
}

void select_chooser() {
    if (settings.try_impact_first)
        choose_next_cell = choose_greatest_impact;
    else if (settings.try_near_first)
        choose_next_cell = choose_near_previous;
    else
        choose_next_cell = choose_first_unknown;
}

Cell* choose_first_unknown() {
    for (Cell* q = search_position; q; q = q->search_next) {
        if (q->state == UNK) {
            search_position = q;
            return q;
        }
    }
    return nullptr;
}

Cell* choose_near_previous() {
    Cell* best = nullptr;
    int best_distance = -1;
    Cell* q = search_position;
    while (q) {
        search_position = q;
        const int c = q->col;
        int target = (settings.row_count + 1) / 2;
        for (int j = c - 1; j >= 1; --j) {
            if (column_counts[j].on_count > 0) {
                target = column_counts[j].on_row_sum / column_counts[j].on_count;
                break;
            }
        }
        for (; q && q->col == c; q = q->search_next) {
            if (q->state == UNK && std::abs(q->row - target) > best_distance) {
                best = q;
                best_distance = std::abs(q->row - target);
            }
        }
        if (best) return best;
    }
    return nullptr;
}

int measure_impact(Cell* c) {
    if (c->state != UNK) return 2;
    const int rings_before = rings_set, top_before = setting_top,
              score_before = combination_score();

    if (!(set_cell(c, ON, 1) && propagate())) {
        preferred_state = ON;
        if (setting_top != top_before) back_up();
        return 0;
    }
    impact_on = rings_set - rings_before;
    const int gain_on = combination_score() - score_before;
    back_up();

    if (!(set_cell(c, OFF, 1) && propagate())) {
        preferred_state = OFF;
        if (setting_top != top_before) back_up();
        return 0;
    }
    impact_off = rings_set - rings_before;
    const int gain_off = combination_score() - score_before;
    back_up();

    if (settings.impact_prefer_on) {
        if (gain_off == gain_on) {
            impact_gain = gain_on;
            preferred_state = impact_on > impact_off ? ON : OFF;
        } else if (gain_off > gain_on) {
            impact_gain = gain_off;
            preferred_state = OFF;
        } else {
            impact_gain = gain_on;
            preferred_state = ON;
        }
    } else {
        impact_gain = 0;
        preferred_state = impact_on > impact_off ? ON : OFF;
    }
    return 1;
}

Cell* choose_greatest_impact() {
    while (search_position && search_position->state != UNK)
        search_position = search_position->search_next;
    if (!search_position) return nullptr;

    const int limit = settings.impact_threshold > 0 ? settings.impact_threshold : NO_LIMIT;
    int budget = settings.impact_window;
    Cell* best = nullptr;
    int best_on = 1, best_off = 1, best_total = 2, best_gain = 0;
    uint8_t best_preference = 0;
    int examined = 0;

    for (Cell* q = search_position; q && budget > 0 && best_total < limit; q = q->search_next) {
        ++examined;
        --budget;
        if (q->state != UNK) continue;
        if (measure_impact(q) == 0) {
            best = q;
            best_preference = preferred_state;
            best_total = FAILED_TOTAL;
            break;
        }
        bool take = impact_gain > best_gain;
        if (impact_gain == best_gain) {
            const int total = impact_on + impact_off;
            int p_hi, p_lo, q_hi, q_lo;
            rank_pair(total + best_off, total + best_on, p_hi, p_lo);
            rank_pair(best_total + impact_off, best_total + impact_on, q_hi, q_lo);
            take = p_hi > q_hi || (q_hi != 0 && p_lo > q_lo);
        }
        if (take) {
            best = q;
            best_gain = impact_gain;
            best_on = impact_on;
            best_off = impact_off;
            best_total = impact_on + impact_off;
            best_preference = preferred_state;
        }
    }

    if (!best) {
        preferred_state = 0;
        return search_position;
    }
    if (best_total <= NO_LIMIT) {
        window_sum += examined;
        impact_sum += best_total;
        if (++impact_samples >= 100000) {
            settings.impact_window_avg = static_cast<int>(window_sum / impact_samples);
            settings.impact_avg = static_cast<int>(impact_sum / impact_samples);
            window_sum = impact_sum = 0;
            impact_samples = 0;
        }
    }
    preferred_state = settings.impact_prefer_on ? best_preference : 0;
    return best;
}

uint8_t first_state(const Cell* cell) {
    if (preferred_state != 0) return preferred_state;
    if (settings.try_on_if_adjacent_on && (cell->past->state == ON || cell->future->state == ON))
        return ON;
    return OFF;
}
