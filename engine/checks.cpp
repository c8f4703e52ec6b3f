// SPDX-License-Identifier: MIT
#include "engine/checks.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/cell.h"
#include "engine/order.h"
#include "engine/search_state.h"

// Recounts from the cells what the search keeps up step by step, and walks its stack, order and
// rings, so that an assert can catch a kept value that has drifted. A check stops at its first
// mismatch and returns through broken, which prints one line and yields the false the assert
// needs. The checks only read the Search, and counts_match_cells ends in the combination's
// recount, so one call covers both. The trace functions stand apart from the checks.
bool qrv_log_enabled() {
    static const bool enabled = [] {
        const char* v = std::getenv("QRV_LOG");
        // Unset, empty and exactly 0 mean off; a value such as 00 or no turns the trace on.
        return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
    }();
    return enabled;
}

void qrv_log(const char* format, ...) {
    // One write per line, so that the lines of two threads do not mix.
    char line[512];
    std::va_list args;
    va_start(args, format);
    // A longer text is cut to 511 characters and its terminator, so it cannot run past the buffer.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "qrv: %s\n", line);
}

namespace {

// Returns false in every case, so that a check can report and fail in one return statement.
[[gnu::format(printf, 1, 2)]] bool broken(const char* format, ...) {
    char line[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "qrv invariant broken: %s\n", line);
    return false;
}

const Cell* at(const Search& s, int row, int col, int gen) {
    return s.lookup_table[lookup_index(s.settings, row, col, gen)];
}

} // namespace

bool counts_match_cells(const Search& s) {
    const SearchSettings& st = s.settings;
    const int R = st.row_count, C = st.col_count;
    int total = 0, complete = 0;
    for (int col = 1; col <= C; ++col) {
        // A column of three rows holding ON, OFF, ON gives set_count 3, on_count 2 and on_row_sum
        // 1 + 3 = 4, and counts as complete.
        ColumnCounts cc{};
        for (int row = 1; row <= R; ++row) {
            const uint8_t v = at(s, row, col, 0)->state;
            if (v == UNK) continue;
            ++cc.set_count;
            if (v != ON) continue;
            ++cc.on_count;
            cc.on_row_sum += row;
        }
        const ColumnCounts& kept = s.column_counts[col];
        if (kept.set_count != cc.set_count || kept.on_count != cc.on_count ||
            kept.on_row_sum != cc.on_row_sum)
            return broken("column %d counts %d set, %d ON, row sum %d; the cells %d, %d, %d", col,
                          kept.set_count, kept.on_count, kept.on_row_sum, cc.set_count, cc.on_count,
                          cc.on_row_sum);
        total += cc.on_count;
        complete += cc.set_count == R;
    }
    for (int row = 1; row <= R; ++row) {
        int on = 0;
        for (int col = 1; col <= C; ++col) on += at(s, row, col, 0)->state == ON;
        if (s.row_on_counts[row] != on)
            return broken("row %d counts %d ON, the cells %d", row, s.row_on_counts[row], on);
    }
    if (s.gen0_on_count != total)
        return broken("generation 0 counts %d ON, the cells %d", s.gen0_on_count, total);
    if (s.complete_columns != complete)
        return broken("%d complete columns counted, %d in the cells", s.complete_columns, complete);
    const ColumnCounts& dummy = s.dummy_column_counts;
    if (s.dummy_row_on_count != 0 || dummy.set_count != 0 || dummy.on_count != 0)
        return broken("the border's dummy counters are not 0");
    return combination_counts_match_cells(s);
}

bool combination_counts_match_cells(const Search& s) {
    const SearchSettings& st = s.settings;
    const SearchOwnState& own = s.own;
    const int R = st.row_count, C = st.col_count, G = st.gen_count;
    // The two counts are kept up only while a combination runs, so before that there is nothing to
    // compare.
    if (!own.combining) return true;
    // Of the cells of the combination: those set, and those not at the combination's value.
    int known = 0, open = 0;
    for (int gen = 0; gen < G; ++gen)
        for (int col = 1; col <= C; ++col)
            for (int row = 1; row <= R; ++row) {
                const Cell* c = at(s, row, col, gen);
                if (c->combined == 0) continue;
                known += c->state != UNK;
                // An unknown cell is open but not known: of three combination cells, one at its
                // value, one at the opposite and one unknown, known is 2 and open is 2.
                open += c->state != c->combined;
            }
    if (own.combine_cells_known != known || own.combine_cells_open != open)
        return broken("combination counts %d known, %d open; the cells %d, %d",
                      own.combine_cells_known, own.combine_cells_open, known, open);
    return true;
}

bool trail_well_formed(const Search& s) {
    // The bounds come first, since the loop below indexes the stack up to setting_top; a full
    // stack, with setting_top equal to sized_positions, is valid.
    if (s.setting_top < 0 || s.setting_top > s.sized_positions)
        return broken("setting_top %d outside the stack", s.setting_top);
    if (s.next_to_check < 0 || s.next_to_check > s.setting_top)
        return broken("next_to_check %d outside 0..setting_top %d", s.next_to_check, s.setting_top);
    if (s.rings_set < 0) return broken("rings_set %d", s.rings_set);
    for (int i = 0; i < s.setting_top; ++i) {
        const Cell* e = s.setting_stack[i];
        if (!e->leader) return broken("entry %d is not a ring's leader", i);
        if (e->state != ON && e->state != OFF)
            return broken("entry %d (row %d, col %d, gen %d) is not set", i, e->row, e->col,
                          e->gen);
        // A ring of one cell links to itself and skips this loop. The walk ends only if the ring
        // leads back to e, which web_well_formed checks.
        for (const Cell* m = e->next_in_ring; m != e; m = m->next_in_ring)
            if (m->state != e->state)
                return broken("entry %d: ring member (row %d, col %d, gen %d) holds another state",
                              i, m->row, m->col, m->gen);
    }
    return true;
}

bool order_before_cursor_set(const Search& s) {
    // With a null cursor the walk runs to the end of the order, so then every cell in it must be
    // set.
    for (const Cell* q = s.order_head; q && q != s.search_position; q = q->search_next)
        if (q->state == UNK)
            return broken("the cursor passed the unknown cell (row %d, col %d, gen %d)", q->row,
                          q->col, q->gen);
    return true;
}

bool pick_sound(const Search& s, const CellPick& pick, TrialUse use) {
    const Cell* c = pick.cell;
    if (c == nullptr) return !pick.first_set || broken("a pick without a cell keeps a trial");
    if (!c->leader || c->excluded)
        return broken("the pick (row %d, col %d, gen %d) is no listed leader", c->row, c->col,
                      c->gen);
    if (pick.first != ON && pick.first != OFF)
        return broken("the pick's first value %d", pick.first);
    if (pick.refuted != 0 && pick.refuted != ON && pick.refuted != OFF)
        return broken("the pick's refuted value %d", pick.refuted);
    if (!pick.first_set)
        return c->state == UNK ||
               broken("the pick (row %d, col %d, gen %d) is set", c->row, c->col, c->gen);
    if (use != TrialUse::may_keep) return broken("a trial kept without leave");
    // The same scan as in back_up, so the next back-up would undo this trial and what it forced.
    // With chosen flags 1, 0, 1, 0, 0 from the bottom, i goes from 4 to 2, and entry 2 must be the
    // pick.
    int i = s.setting_top - 1;
    while (i >= 0 && !s.setting_stack[i]->chosen) --i;
    if (c->state != pick.first || i < 0 || s.setting_stack[i] != c)
        return broken("the kept trial is not the newest choice");
    return true;
}

bool web_well_formed(const Search& s) {
    const SearchSettings& st = s.settings;
    const int R = st.row_count, C = st.col_count, G = st.gen_count;
    for (int gen = 0; gen < G; ++gen)
        for (int col = 1; col <= C; ++col)
            for (int row = 1; row <= R; ++row) {
                const Cell* c = at(s, row, col, gen);
                if (c->row != row || c->col != col || c->gen != gen)
                    return broken("lookup (row %d, col %d, gen %d) holds another position", row,
                                  col, gen);
                // Links i and 7 - i are opposite: 1 is up and 6 is down, so a step up and then one
                // down must return to c.
                for (int i = 0; i < 8; ++i)
                    if (c->nbr[i]->nbr[7 - i] != c)
                        return broken("neighbour %d of (row %d, col %d, gen %d) leads elsewhere", i,
                                      row, col, gen);
                // (A future need not lead back: a last-generation position that no cell of
                // generation 0 follows under the wrap has a dead successor.)
                if (c->past->future != c)
                    return broken("(row %d, col %d, gen %d): its past's future is another cell",
                                  row, col, gen);
                int members = 0;
                for (const Cell* m = c->next_in_ring; m != c; m = m->next_in_ring) {
                    if (m->state != c->state)
                        return broken("ring of (row %d, col %d, gen %d) holds two states", row, col,
                                      gen);
                    // The limit is the number of positions including a border of one on each side,
                    // for example 2 * 5 * 6 = 60 for 3 rows, 4 columns and 2 generations. A walk
                    // with more steps has entered a cycle without c and would not end.
                    if (++members > G * (R + 2) * (C + 2))
                        return broken("ring of (row %d, col %d, gen %d) is no cycle", row, col,
                                      gen);
                }
            }
    return true;
}
