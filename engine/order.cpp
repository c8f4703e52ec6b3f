#include "engine/order.h"

#include <algorithm>
#include <cstdlib>

#include "engine/implication.h"
#include "engine/search_state.h"

namespace {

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
bool sorts_before(const Search& s, const Cell* a, const Cell* b) {
    int k = compare_cells(s, a, b);
    if (k != 0) return k < 0;
    const int rows = s.settings.row_count + 2;
    int pa = a->col * rows + a->row, pb = b->col * rows + b->row;
    if (pa != pb) return pa < pb;
    return s.settings.parents_only ? a->gen > b->gen : a->gen < b->gen;
}

// Summed wide: the counters come from dump files too.
int64_t combination_score(const Search& s) {
    return int64_t{s.settings.combine_cells_known} + s.settings.combine_cells_open;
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
}

void select_chooser(Search& s) {
    if (s.settings.try_impact_first)
        s.choose_next_cell = choose_greatest_impact;
    else if (s.settings.try_near_first)
        s.choose_next_cell = choose_near_previous;
    else
        s.choose_next_cell = choose_first_unknown;
}

Cell* choose_first_unknown(Search& s) {
    for (Cell* q = s.search_position; q; q = q->search_next) {
        if (q->state == UNK) {
            s.search_position = q;
            return q;
        }
    }
    return nullptr;
}

Cell* choose_near_previous(Search& s) {
    Cell* best = nullptr;
    int best_distance = -1;
    Cell* q = s.search_position;
    while (q) {
        s.search_position = q;
        const int c = q->col;
        int target = (s.settings.row_count + 1) / 2;
        for (int j = c - 1; j >= 1; --j) {
            if (s.column_counts[j].on_count > 0) {
                target = s.column_counts[j].on_row_sum / s.column_counts[j].on_count;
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

namespace {

// measure_impact's trials, except that a consistent OFF trial, the second, is left in place (set
// and propagated) for the caller to keep or undo.
int measure_leaving_off_trial(Search& s, Cell* c) {
    if (c->state != UNK) return 2;
    const int rings_before = s.rings_set, top_before = s.setting_top;
    const int64_t score_before = combination_score(s);

    if (!(set_cell(s, c, ON, true) && propagate(s))) {
        s.preferred_state = ON;
        if (s.setting_top != top_before) back_up(s);
        return 0;
    }
    s.impact_on = s.rings_set - rings_before;
    const int gain_on = static_cast<int>(combination_score(s) - score_before);
    back_up(s);

    if (!(set_cell(s, c, OFF, true) && propagate(s))) {
        s.preferred_state = OFF;
        if (s.setting_top != top_before) back_up(s);
        return 0;
    }
    s.impact_off = s.rings_set - rings_before;
    const int gain_off = static_cast<int>(combination_score(s) - score_before);

    if (s.settings.impact_prefer_on) {
        if (gain_off == gain_on) {
            s.impact_gain = gain_on;
            s.preferred_state = s.impact_on > s.impact_off ? ON : OFF;
        } else if (gain_off > gain_on) {
            s.impact_gain = gain_off;
            s.preferred_state = OFF;
        } else {
            s.impact_gain = gain_on;
            s.preferred_state = ON;
        }
    } else {
        s.impact_gain = 0;
        s.preferred_state = s.impact_on > s.impact_off ? ON : OFF;
    }
    return 1;
}

} // namespace

int measure_impact(Search& s, Cell* c) {
    const int result = measure_leaving_off_trial(s, c);
    if (result == 1) back_up(s);
    return result;
}

Cell* choose_greatest_impact(Search& s) {
    // The value a trial refuted, and whether the winner's OFF trial is still in place.
    s.refuted_state = 0;
    s.winning_trial_kept = false;
    while (s.search_position && s.search_position->state != UNK)
        s.search_position = s.search_position->search_next;
    if (!s.search_position) return nullptr;

    const int limit = s.settings.impact_threshold > 0 ? s.settings.impact_threshold : NO_LIMIT;
    int budget = s.settings.impact_window;
    Cell* best = nullptr;
    int best_on = 1, best_off = 1, best_total = 2, best_gain = 0;
    uint8_t best_preference = 0;
    int examined = 0;

    bool off_trial_kept = false;
    const bool may_keep = s.keep_winning_trial && s.settings.impact_prefer_on;
    for (Cell* q = s.search_position; q && budget > 0 && best_total < limit; q = q->search_next) {
        ++examined;
        --budget;
        if (q->state != UNK) continue;
        if (measure_leaving_off_trial(s, q) == 0) {
            best = q;
            best_preference = s.preferred_state;
            best_total = FAILED_TOTAL;
            s.refuted_state = best_preference;
            break;
        }
        bool take = s.impact_gain > best_gain;
        if (s.impact_gain == best_gain) {
            const int total = s.impact_on + s.impact_off;
            int p_hi, p_lo, q_hi, q_lo;
            rank_pair(total + best_off, total + best_on, p_hi, p_lo);
            rank_pair(best_total + s.impact_off, best_total + s.impact_on, q_hi, q_lo);
            take = p_hi > q_hi || (q_hi != 0 && p_lo > q_lo);
        }
        if (take) {
            best = q;
            best_gain = s.impact_gain;
            best_on = s.impact_on;
            best_off = s.impact_off;
            best_total = s.impact_on + s.impact_off;
            best_preference = s.preferred_state;
        }
        // The OFF trial of the last cell examined is the one the search would do next when
        // that cell wins with OFF first: keeping it saves doing it again.
        const bool last = !(q->search_next && budget > 0 && best_total < limit);
        if (may_keep && last && take && best_preference == OFF)
            off_trial_kept = true;
        else
            back_up(s);
    }
    s.winning_trial_kept = off_trial_kept;

    if (!best) {
        s.preferred_state = 0;
        return s.search_position;
    }
    if (best_total <= NO_LIMIT) {
        s.window_sum += examined;
        s.impact_sum += best_total;
        if (++s.impact_samples >= 100000) {
            s.settings.impact_window_avg = static_cast<int>(s.window_sum / s.impact_samples);
            s.settings.impact_avg = static_cast<int>(s.impact_sum / s.impact_samples);
            s.window_sum = s.impact_sum = 0;
            s.impact_samples = 0;
        }
    }
    s.preferred_state = s.settings.impact_prefer_on ? best_preference : 0;
    return best;
}

uint8_t first_state(const Search& s, const Cell* cell) {
    if (s.preferred_state != 0) return s.preferred_state;
    if (s.settings.try_on_if_adjacent_on && (cell->past->state == ON || cell->future->state == ON))
        return ON;
    return OFF;
}
