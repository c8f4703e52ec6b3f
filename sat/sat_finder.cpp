// SPDX-License-Identifier: MIT
#include "sat/sat_finder.h"

#include <cadical.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/observer.h"
#include "engine/report.h"
#include "engine/rule_text.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "sat/transition_clauses.h"

namespace {

// What a cell is to the clauses: a variable (its ring's), or a state the search already knows
// (the border, dead space, a cell the preparation pass fixed).
struct CellLiteral {
    int var = 0;           // 0: a constant
    bool known_on = false; // the constant's value
};

// One clause being put together from cell literals: constants drop out or satisfy it, a variable
// twice counts once, a variable with both signs satisfies it.
struct ClauseBuilder {
    std::vector<int> lits;
    bool satisfied = false;

    void clear() {
        lits.clear();
        satisfied = false;
    }
    // The literal "the cell is ON" (positive) or "the cell is OFF".
    void add(CellLiteral c, bool positive) {
        if (satisfied) return;
        if (c.var == 0) {
            satisfied = c.known_on == positive;
            return;
        }
        const int lit = positive ? c.var : -c.var;
        for (int l : lits) {
            if (l == lit) return;
            if (l == -lit) {
                satisfied = true;
                return;
            }
        }
        lits.push_back(lit);
    }
};

// Polled by the solver while it works: counts its conflicts as the search's calculations, tells
// the record's observer what the backtracker's loop tells it at its intervals (step boundaries,
// periodic saves) and answers the stop flag.
struct SolverPoll final : CaDiCaL::Terminator, CaDiCaL::Learner {
    Search* search = nullptr;                // the record counted into, unless quiet
    const std::atomic<bool>* stop = nullptr; // answered at each poll
    bool quiet = false;                      // counts, but neither saves nor reports
    int64_t conflicts = 0;
    int64_t folded = 0; // conflicts already counted in the record

    bool learning(int) override {
        ++conflicts;
        return false; // counted, not exported
    }
    void learn(int) override {}

    bool terminate() override {
        fold();
        return stop->load(std::memory_order_relaxed);
    }

    void fold() {
        const int64_t fresh = conflicts - folded;
        if (fresh == 0) return;
        folded = conflicts;
        if (quiet) return;
        Search& s = *search;
        const SearchSettings& st = s.settings;
        if (st.dump_interval > 0) {
            s.dump_counter += static_cast<int>(std::min<int64_t>(fresh, st.dump_interval));
            if (s.dump_counter >= st.dump_interval) {
                s.dump_counter = 0;
                observe_periodic_save(s);
            }
        }
        if (st.screen_update_interval > 0) {
            s.calc_count += fresh;
            s.calcs_since_update += static_cast<int>(std::min<int64_t>(fresh, INT32_MAX / 2));
            if (s.calcs_since_update >= st.screen_update_interval) {
                s.calcs_since_update = 0;
                update_title(s);
                observe_step(s);
            }
        }
    }
};

// The transitions already given to the solver, each up to the transforms the rule is invariant
// under: in a symmetric box a cell and its images have the same transition over the same
// variables with the block turned or mirrored, and the second copy of its clauses (half or more of
// all of them) only slows the solver down. A transition is keyed by its ten literals (a variable,
// or a constant ON or OFF) read in the order of the transform that makes them smallest.
struct TransitionSeen {
    using Key = std::array<int, BLOCK_INPUTS + 1>;
    struct Hash {
        size_t operator()(const Key& k) const {
            uint64_t h = 1469598103934665603ull;
            for (int v : k) h = (h ^ uint32_t(v)) * 1099511628211ull;
            return size_t(h);
        }
    };
    std::vector<std::array<int, BLOCK_INPUTS>> orders; // input i of each transform's block
    std::unordered_set<Key, Hash> keys;

    explicit TransitionSeen(uint8_t transforms) {
        for (int t = 0; t < TRANSFORM_COUNT; ++t) {
            if (!(transforms & (1 << t))) continue;
            std::array<int, BLOCK_INPUTS> order{};
            for (int i = 0; i < BLOCK_INPUTS; ++i)
                order[size_t(std::countr_zero(unsigned(transformed_index(t, 1 << i))))] = i;
            orders.push_back(order);
        }
    }
    // False when the transition was seen before.
    bool first(const CellLiteral (&lits)[BLOCK_INPUTS + 1]) {
        auto code = [](CellLiteral c) { return c.var != 0 ? c.var : (c.known_on ? -1 : -2); };
        Key best{};
        bool any = false;
        for (const auto& order : orders) {
            Key key;
            for (int i = 0; i < BLOCK_INPUTS; ++i) key[size_t(i)] = code(lits[order[size_t(i)]]);
            key[BLOCK_INPUTS] = code(lits[BLOCK_INPUTS]);
            if (!any || key < best) best = key;
            any = true;
        }
        if (!any) { // no transform kept (the identity always is): key as it stands
            for (int i = 0; i <= BLOCK_INPUTS; ++i) best[size_t(i)] = code(lits[i]);
        }
        return keys.insert(best).second;
    }
};

// A rule whose successor depends only on the centre and the number of ON cells among some of
// its neighbours (the totalistic, hexagonal and von Neumann families, and any map that is one of
// them): its transition is encoded through unary counters of those neighbours (a totalizer), whose
// sums of three cells in a column are shared by the blocks beside them, instead of the prime
// clauses over the whole block. What the solver learns is then said in counts.
struct CountingRule {
    bool applies = false;
    int neighbours = 0; // the block bits counted
    int top = 0;        // counts from here on behave alike: count outputs 1..top are kept
    uint8_t next[2][9] = {};
};

CountingRule counting_rule(const uint8_t next[RULE_MAP_SIZE]) {
    constexpr int MOORE = 0x1ff & ~(1 << CENTRE_BIT);
    constexpr int HEXAGONAL = (1 << NEIGHBOUR_NW) | (1 << NEIGHBOUR_N) | (1 << NEIGHBOUR_W) |
                              (1 << NEIGHBOUR_E) | (1 << NEIGHBOUR_S) | (1 << NEIGHBOUR_SE);
    constexpr int VON_NEUMANN =
        (1 << NEIGHBOUR_N) | (1 << NEIGHBOUR_W) | (1 << NEIGHBOUR_E) | (1 << NEIGHBOUR_S);
    CountingRule r;
    for (int mask : {VON_NEUMANN, HEXAGONAL, MOORE}) {
        int seen[2][9];
        for (auto& row : seen)
            for (int& v : row) v = -1;
        bool counts = true;
        for (int index = 0; index < RULE_MAP_SIZE && counts; ++index) {
            const int centre = (index >> CENTRE_BIT) & 1;
            int& v = seen[centre][std::popcount(unsigned(index & mask))];
            counts = v < 0 || v == next[index];
            v = next[index];
        }
        if (!counts) continue;
        r.applies = true;
        r.neighbours = mask;
        const int n = std::popcount(unsigned(mask));
        r.top = 1;
        for (int centre = 0; centre < 2; ++centre)
            for (int k = 0; k <= n; ++k) {
                r.next[centre][k] = uint8_t(seen[centre][k]);
                if (k >= 1 && seen[centre][k] != seen[centre][k - 1]) r.top = std::max(r.top, k);
            }
        return r;
    }
    return r;
}

class SatFinder final : public ObjectFinder, public SatRival {
  public:
    SatFinder(bool quiet, int seed, int encoding) : quiet(quiet), seed(seed), encoding(encoding) {}
    SearchResult find_next(Search& s) override;
    const char* progress_name() const override { return "SAT solver"; }
    bool build(const Search& s, const SearchSettings& settings, const std::vector<uint8_t>& states,
               const std::atomic<bool>& stop) override;
    SearchResult next_pattern(std::vector<std::vector<uint8_t>>& reported) override;
    // The record's own back end from now on: it counts, reports and answers its stop.
    void attach(Search& s) {
        quiet = false;
        web = &s;
        settings = &s.settings;
        level0 = nullptr;
        stop = &s.stop_requested;
        poll.search = &s;
        poll.quiet = false;
        poll.stop = stop;
    }

  private:
    bool quiet;
    int seed;
    int encoding;
    // What the build reads: the record's web (links, rings, the lookup table, the rule), its
    // settings, the states of its lookup range at level 0 (null: the cells' own, the record being
    // at level 0 itself) and the stop it answers. A rival reads them on its own thread while the
    // backtracker searches the record, which changes the cells' states and nothing else of these.
    const Search* web = nullptr;
    const SearchSettings* settings = nullptr;
    const uint8_t* level0 = nullptr;
    const std::atomic<bool>* stop = nullptr;
    bool built = false;
    bool exhausted = false;
    std::unique_ptr<CaDiCaL::Solver> solver;
    SolverPoll poll;
    int var_count = 0;
    std::unordered_map<const Cell*, int> var_of;
    std::vector<Cell*> ring_of_var{nullptr}; // a member of each variable's ring, by variable
    std::vector<CellLiteral> gen0;           // the interior of generation 0, row by row
    size_t patterns_blocked = 0;             // of s.reported_patterns, those added as clauses
    ClauseBuilder clause;

    bool build();
    SearchResult solve_next(std::vector<std::vector<uint8_t>>& reported);
    Cell* cell_at(int row, int col, int gen) const {
        return web->lookup_table[lookup_index(*settings, row, col, gen)];
    }
    bool in_range(const Cell* c) const {
        const SearchSettings& st = *settings;
        return c->row >= 0 && c->row <= st.row_count + 1 && c->col >= 0 &&
               c->col <= st.col_count + 1 && c->gen >= 0 && c->gen < st.gen_count &&
               cell_at(c->row, c->col, c->gen) == c;
    }
    uint8_t state_of(const Cell* c) const {
        return level0 && in_range(c) ? level0[lookup_index(*settings, c->row, c->col, c->gen)]
                                     : c->state;
    }
    CellLiteral literal(const Cell* c) const;
    int new_var() { return ++var_count; }
    void commit() {
        if (clause.satisfied) return;
        for (int l : clause.lits) solver->add(l);
        solver->add(0);
    }
    bool add_transitions();
    // The counting encoding (CountingRule): a node of the counters is its outputs (output k - 1
    // says that at least k of its cells are ON, up to the rule's top), kept by its sorted cells.
    using Counter = std::vector<int>;
    CountingRule counting;
    int true_var = 0; // a variable fixed ON, for the constant cells among a counter's
    std::map<std::vector<int>, Counter> counters;
    int cell_code(CellLiteral c) const { return c.var != 0 ? c.var : (c.known_on ? true_var : 0); }
    const Counter& count_of(std::vector<int> cells);
    Counter merge(const Counter& a, const Counter& b);
    void add_counted_transition(const CellLiteral (&lits)[BLOCK_INPUTS + 1]);
    void add_transition(const std::vector<TransitionClause>& rule,
                        const uint8_t next[RULE_MAP_SIZE], const Cell* p, const Cell* x,
                        TransitionSeen& seen);
    void add_at_most(const std::vector<CellLiteral>& cells, int limit);
    void add_limits();
    void add_subperiod_clauses();
    void block_reported(const std::vector<std::vector<uint8_t>>& reported);
    bool load_model(Search& s);
};

CellLiteral SatFinder::literal(const Cell* c) const {
    auto it = var_of.find(c);
    if (it != var_of.end()) return {it->second, false};
    return {0, state_of(c) == ON};
}

// Variables for the rings still unknown, generation 0 first and column by column, the order in
// which a model is put into the cells (the distance rule counts ON cells to the left). False,
// with nothing built, when a stop comes first (a large box takes a while).
bool SatFinder::build() {
    const SearchSettings& st = *settings;
    const int R = st.row_count, C = st.col_count, G = st.gen_count;
    solver = std::make_unique<CaDiCaL::Solver>();
    solver->set("quiet", 1);
    if (seed != 0) solver->set("seed", seed);
    poll.stop = stop;
    poll.quiet = quiet;
    solver->connect_terminator(&poll);
    solver->connect_learner(&poll);
    for (int gen = 0; gen < G; ++gen)
        for (int col = 1; col <= C; ++col)
            for (int row = 1; row <= R; ++row) {
                Cell* c = cell_at(row, col, gen);
                if (state_of(c) != UNK || var_of.count(c)) continue;
                const int v = new_var();
                ring_of_var.push_back(c);
                Cell* m = c;
                do {
                    var_of[m] = v;
                    m = m->next_in_ring;
                } while (m != c);
            }
    gen0.clear();
    for (int row = 1; row <= R; ++row)
        for (int col = 1; col <= C; ++col) gen0.push_back(literal(cell_at(row, col, 0)));

    if (!add_transitions()) {
        // Built again from nothing at the next step: the counters' nodes too, whose outputs are
        // variables of this solver (kept, they would stand for other variables of the next).
        solver.reset();
        var_of.clear();
        ring_of_var.assign(1, nullptr);
        var_count = 0;
        counters.clear();
        return false;
    }
    add_limits();
    if (!st.find_subperiods && !st.parents_only) add_subperiod_clauses();
    // Generation 0 decided by the preparation pass: that one object was reported as the grid
    // itself (mark_decided_grid_found), so nothing is left to find.
    if (std::none_of(gen0.begin(), gen0.end(), [](CellLiteral c) { return c.var != 0; }))
        solver->add(0);
    built = true;
    return true;
}

// The block's cells as the bits of a neighbourhood index (NW is bit 8, SE bit 0), then the
// successor.
void SatFinder::add_transition(const std::vector<TransitionClause>& rule,
                               const uint8_t next[RULE_MAP_SIZE], const Cell* p, const Cell* x,
                               TransitionSeen& seen) {
    const Cell* inputs[BLOCK_INPUTS + 1] = {p->nbr[7], p->nbr[6], p->nbr[5], p->nbr[4], p,
                                            p->nbr[3], p->nbr[2], p->nbr[1], p->nbr[0], x};
    CellLiteral lits[BLOCK_INPUTS + 1];
    bool any_var = false;
    int known_index = 0;
    for (int i = 0; i <= BLOCK_INPUTS; ++i) {
        lits[i] = literal(inputs[i]);
        any_var = any_var || lits[i].var != 0;
        if (i < BLOCK_INPUTS && lits[i].known_on) known_index |= 1 << i;
    }
    if (!any_var) {
        // Known cells alone can break a transition only in a box the preparation pass has
        // already refused; the empty clause keeps the solver honest all the same.
        if (next[known_index] != (lits[SUCCESSOR].known_on ? 1 : 0)) solver->add(0);
        return;
    }
    if (!seen.first(lits)) return;
    if (counting.applies) {
        add_counted_transition(lits);
        return;
    }
    for (const TransitionClause& t : rule) {
        clause.clear();
        for (int i = 0; i <= BLOCK_INPUTS && !clause.satisfied; ++i)
            if (t.used & (1 << i)) clause.add(lits[i], (t.positive >> i) & 1);
        commit();
    }
}

// A node over two others: at least i of a's cells and j of b's make at least i + j of its own,
// and fewer than i + 1 and j + 1 make fewer than i + j + 1 (counted up to the rule's top).
SatFinder::Counter SatFinder::merge(const Counter& a, const Counter& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int na = int(a.size()), nb = int(b.size());
    const int m = std::min(na + nb, counting.top);
    Counter r(static_cast<size_t>(m), 0);
    for (int& v : r) v = new_var();
    auto at = [](const Counter& c, int k) { return c[size_t(k - 1)]; };
    for (int i = 0; i <= na; ++i)
        for (int j = 0; j <= nb; ++j) {
            if (i + j >= 1) {
                if (i > 0) solver->add(-at(a, i));
                if (j > 0) solver->add(-at(b, j));
                solver->add(at(r, std::min(i + j, m)));
                solver->add(0);
            }
            if (i + j + 1 <= m) {
                if (i + 1 <= na) solver->add(at(a, i + 1));
                if (j + 1 <= nb) solver->add(at(b, j + 1));
                solver->add(-at(r, i + j + 1));
                solver->add(0);
            }
        }
    return r;
}

// The counter of some cells (variables, true_var for a constant ON; constant OFF cells left out),
// given as a column's three cells (the middle one last) or fewer: a column's pair above and below
// its middle is a node of its own, shared with the block centred on that middle cell.
const SatFinder::Counter& SatFinder::count_of(std::vector<int> cells) {
    std::vector<int> key = cells;
    std::sort(key.begin(), key.end());
    auto it = counters.find(key);
    if (it != counters.end()) return it->second;
    Counter c;
    if (cells.size() == 1) {
        c = {cells[0]};
    } else if (cells.size() == 2) {
        c = merge(count_of({cells[0]}), count_of({cells[1]}));
    } else {
        const Counter pair = count_of({cells[0], cells[1]});
        c = merge(pair, count_of({cells[2]}));
    }
    return counters.emplace(std::move(key), std::move(c)).first->second;
}

// The successor as the rule makes it of the centre and the count, one clause per run of counts
// with the same successor.
void SatFinder::add_counted_transition(const CellLiteral (&lits)[BLOCK_INPUTS + 1]) {
    // The counted bits by column of the block: left (NW, SW, then W), right, middle (N, S).
    const int columns[3][3] = {{NEIGHBOUR_NW, NEIGHBOUR_SW, NEIGHBOUR_W},
                               {NEIGHBOUR_NE, NEIGHBOUR_SE, NEIGHBOUR_E},
                               {NEIGHBOUR_N, NEIGHBOUR_S, -1}};
    std::vector<int> cells[3];
    Counter parts[3];
    for (int k = 0; k < 3; ++k) {
        for (int bit : columns[k]) {
            if (bit < 0 || !((counting.neighbours >> bit) & 1)) continue;
            const int code = cell_code(lits[bit]);
            if (code != 0) cells[k].push_back(code);
        }
        if (!cells[k].empty()) parts[k] = count_of(cells[k]);
    }
    // The two side columns as one node, shared by the blocks of a column's cells.
    Counter sides;
    if (!parts[0].empty() && !parts[1].empty()) {
        std::vector<int> key = cells[0];
        key.insert(key.end(), cells[1].begin(), cells[1].end());
        key.push_back(0); // marks the node as a merge of two columns
        std::sort(key.begin(), key.end());
        auto it = counters.find(key);
        if (it == counters.end()) it = counters.emplace(key, merge(parts[0], parts[1])).first;
        sides = it->second;
    } else {
        sides = parts[0].empty() ? parts[1] : parts[0];
    }
    const Counter count = merge(sides, parts[2]);
    const int m = int(count.size());
    const int centre = cell_code(lits[CENTRE_BIT]) != 0 ? cell_code(lits[CENTRE_BIT]) : -true_var;
    const int successor = cell_code(lits[SUCCESSOR]) != 0 ? cell_code(lits[SUCCESSOR]) : -true_var;
    for (int on = 0; on < 2; ++on)
        for (int a = 0; a <= m;) {
            const uint8_t v = counting.next[on][std::min(a, counting.top)];
            int b = a;
            while (b + 1 <= m && counting.next[on][std::min(b + 1, counting.top)] == v) ++b;
            solver->add(on ? -centre : centre);
            if (a > 0) solver->add(-count[size_t(a - 1)]);
            if (b < m) solver->add(count[size_t(b)]);
            solver->add(v ? successor : -successor);
            solver->add(0);
            a = b + 1;
        }
}

// Every transition the backtracker tests (see verify_object): from each cell's past to the cell,
// and from each cell of the last generation that no generation-0 cell follows to dead space.
// False when a stop comes first.
bool SatFinder::add_transitions() {
    const SearchSettings& st = *settings;
    const Search& s = *web;
    const int R = st.row_count, C = st.col_count, G = st.gen_count;
    const bool parents = st.parents_only != 0;
    const int chosen = encoding >= 0 ? encoding : s.sat_encoding;
    counting = chosen == SAT_ENCODING_COUNTS ? counting_rule(s.rule.next) : CountingRule{};
    std::vector<TransitionClause> rule;
    if (!counting.applies && !transition_clauses(s.rule.next, rule, *stop)) return false;
    TransitionSeen seen(s.rule.transforms);
    if (counting.applies) {
        true_var = new_var();
        solver->add(true_var);
        solver->add(0);
    }
    for (int gen = 0; gen < G; ++gen)
        for (int col = 0; col <= C + 1; ++col) {
            if (stop->load(std::memory_order_relaxed)) return false;
            for (int row = 0; row <= R + 1; ++row) {
                const Cell* x = cell_at(row, col, gen);
                if (!(parents && gen == 0)) add_transition(rule, s.rule.next, x->past, x, seen);
                const Cell* y = x->future;
                if (parents && y->gen == 0) continue;
                if (!in_range(y) || y->past != x) add_transition(rule, s.rule.next, x, y, seen);
            }
        }
    return true;
}

// At most `limit` of the cells ON (a cell may be listed more than once: it counts each time), as
// a sequential counter: aux(i, j) says that at least j + 1 of the first i + 1 cells are ON.
void SatFinder::add_at_most(const std::vector<CellLiteral>& cells, int limit) {
    std::vector<int> vars;
    for (CellLiteral c : cells) {
        if (c.var != 0)
            vars.push_back(c.var);
        else if (c.known_on)
            --limit;
    }
    if (limit < 0) {
        solver->add(0);
        return;
    }
    const int n = static_cast<int>(vars.size());
    if (limit >= n) return;
    if (limit == 0) {
        for (int v : vars) {
            solver->add(-v);
            solver->add(0);
        }
        return;
    }
    const size_t k = static_cast<size_t>(limit);
    auto add = [&](std::initializer_list<int> lits) {
        for (int l : lits) solver->add(l);
        solver->add(0);
    };
    std::vector<int> previous(k, 0), current(k, 0);
    for (int i = 0; i < n; ++i) {
        const int x = vars[size_t(i)];
        for (size_t j = 0; j < k; ++j) current[j] = new_var();
        add({-x, current[0]});
        for (size_t j = 0; j < k; ++j) {
            if (i > 0) add({-previous[j], current[j]});
            if (j == 0) continue;
            if (i > 0)
                add({-x, -previous[j - 1], current[j]});
            else
                add({-current[j]});
        }
        if (i > 0) add({-x, -previous[k - 1]});
        std::swap(previous, current);
    }
}

void SatFinder::add_limits() {
    const SearchSettings& st = *settings;
    const int R = st.row_count, C = st.col_count;
    auto at = [&](int row, int col) { return gen0[size_t((row - 1) * C + (col - 1))]; };
    // A negative limit refuses every ON cell, as a count of ON cells is never below it.
    if (st.max_on_gen0 != 0) add_at_most(gen0, std::max(st.max_on_gen0, 0));
    for (int col = 1; col <= C; ++col) {
        std::vector<CellLiteral> column;
        for (int row = 1; row <= R; ++row) column.push_back(at(row, col));
        if (st.max_on_per_col != 0) add_at_most(column, std::max(st.max_on_per_col, 0));
        if (st.max_col_width != 0) {
            // ON cells of a column (of each half of it, where rows are mirrored) lie fewer than W
            // rows apart; a negative width allows one ON cell in the column.
            const int W = st.max_col_width;
            const bool halves =
                (st.mirror_rows_from_col != 0 && col >= st.mirror_rows_from_col) ||
                (web->derived.wrap_flip_rows != 0 && col >= web->derived.wrap_flip_rows);
            const int top_end = (R + 1) / 2, bottom_start = R / 2 + 1;
            for (int a = 1; a <= R; ++a)
                for (int b = a + 1; b <= R; ++b) {
                    bool measured = b - a >= W;
                    if (halves && W > 0)
                        measured = measured && ((b <= top_end) || (a >= bottom_start));
                    if (W < 0) measured = true;
                    if (!measured) continue;
                    clause.clear();
                    clause.add(at(a, col), false);
                    clause.add(at(b, col), false);
                    commit();
                }
        }
    }
    if (st.force_on_row != 0) {
        clause.clear();
        if (st.force_on_row >= 1 && st.force_on_row <= R)
            for (int col = 1; col <= C; ++col) clause.add(at(st.force_on_row, col), true);
        commit();
    }
    if (st.force_on_col >= 1 && st.force_on_col <= C) {
        clause.clear();
        for (int row = 1; row <= R; ++row) clause.add(at(row, st.force_on_col), true);
        commit();
    }
    if (st.near_distance != 0) {
        // An ON cell right of column 1 has an ON cell within N rows in the N columns to its left
        // (none can be, with a negative distance).
        const int N = st.near_distance;
        for (int col = 2; col <= C; ++col)
            for (int row = 1; row <= R; ++row) {
                clause.clear();
                clause.add(at(row, col), false);
                for (int k = 1; k <= N && col - k >= 1; ++k)
                    for (int r = std::max(1, row - N); r <= std::min(R, row + N); ++r)
                        clause.add(at(r, col - k), true);
                commit();
            }
    }
}

// Generation 0 differs somewhere from each generation d that divides the period, at the same
// position (is_subperiod). A pattern that comes back after d comes back after every multiple of
// d, so the largest proper divisors (the period over each of its prime factors) say it all.
void SatFinder::add_subperiod_clauses() {
    const SearchSettings& st = *settings;
    const int R = st.row_count, C = st.col_count, G = st.gen_count;
    for (int d = 1; d < G; ++d) {
        if (G % d != 0) continue;
        bool maximal = true;
        for (int multiple = 2 * d; multiple < G && maximal; multiple += d)
            maximal = G % multiple != 0;
        if (!maximal) continue;
        std::vector<int> differs;
        bool known_different = false;
        for (int row = 1; row <= R && !known_different; ++row)
            for (int col = 1; col <= C && !known_different; ++col) {
                const CellLiteral a = literal(cell_at(row, col, 0));
                const CellLiteral b = literal(cell_at(row, col, d));
                if (a.var == 0 && b.var == 0) {
                    known_different = a.known_on != b.known_on;
                } else if (a.var == 0 || b.var == 0) {
                    const CellLiteral known = a.var == 0 ? a : b;
                    const int v = a.var == 0 ? b.var : a.var;
                    differs.push_back(known.known_on ? -v : v);
                } else if (a.var != b.var) {
                    const int t = new_var();
                    solver->add(-t), solver->add(a.var), solver->add(b.var), solver->add(0);
                    solver->add(-t), solver->add(-a.var), solver->add(-b.var), solver->add(0);
                    differs.push_back(t);
                }
            }
        if (known_different) continue;
        for (int l : differs) solver->add(l);
        solver->add(0);
    }
}

// Rules out every reported pattern not yet ruled out: generation 0 differs from it in a cell.
void SatFinder::block_reported(const std::vector<std::vector<uint8_t>>& reported) {
    for (; patterns_blocked < reported.size(); ++patterns_blocked) {
        const std::vector<uint8_t>& pattern = reported[patterns_blocked];
        clause.clear();
        for (size_t i = 0; i < gen0.size() && i < pattern.size(); ++i)
            clause.add(gen0[i], pattern[i] == 0);
        commit();
    }
}

// Sets every unknown ring to the model's value, generation 0 first, and checks every transition
// as the backtracker does. False (nothing left set) when the engine refuses the model.
bool SatFinder::load_model(Search& s) {
    // The distance rule is checked whole by accept_object; set in this order a ring's far
    // members would meet it before the cells to their left are set.
    const bool paused = s.near_test_paused;
    s.near_test_paused = true;
    bool consistent = true;
    for (int v = 1; v < static_cast<int>(ring_of_var.size()) && consistent; ++v) {
        Cell* c = ring_of_var[size_t(v)];
        const uint8_t state = solver->val(v) > 0 ? ON : OFF;
        consistent = set_cell(s, c, state, false);
    }
    consistent = consistent && propagate(s);
    s.near_test_paused = paused;
    if (!consistent) unset_entries_to(s, 0);
    return consistent;
}

SearchResult SatFinder::find_next(Search& s) {
    if (s.stop_requested.load(std::memory_order_relaxed)) return RESULT_PENDING;
    // The last object's cells (or the trail a state file brought) go; what stays set is what
    // the grid and the preparation pass fixed.
    unset_entries_to(s, 0);
    s.next_to_check = 0;
    if (!built) {
        web = &s;
        settings = &s.settings;
        level0 = nullptr;
        stop = &s.stop_requested;
        poll.search = &s;
        if (!build()) return RESULT_PENDING;
    }
    for (;;) {
        const SearchResult result = solve_next(s.reported_patterns);
        if (result == RESULT_EXHAUSTED && !quiet) {
            update_title(s);
            observe_step(s);
        }
        if (result != RESULT_FOUND) return result;
        if (load_model(s)) return RESULT_FOUND;
        // Otherwise ruled out like any other: the backtracker's order-dependent tests (the
        // middle row of a column measured in halves) can refuse what the clauses allow.
    }
}

// The next model's generation-0 pattern, appended to `reported` once every pattern there is
// ruled out.
SearchResult SatFinder::solve_next(std::vector<std::vector<uint8_t>>& reported) {
    block_reported(reported);
    const int status = exhausted ? 20 : solver->solve();
    poll.fold();
    if (status == 0) return RESULT_PENDING;
    if (status != 10) {
        exhausted = true;
        return RESULT_EXHAUSTED;
    }
    std::vector<uint8_t> pattern(gen0.size());
    for (size_t i = 0; i < gen0.size(); ++i)
        pattern[i] = gen0[i].var != 0 ? (solver->val(gen0[i].var) > 0) : gen0[i].known_on;
    reported.push_back(std::move(pattern));
    return RESULT_FOUND;
}

bool SatFinder::build(const Search& s, const SearchSettings& st, const std::vector<uint8_t>& states,
                      const std::atomic<bool>& stop_flag) {
    if (built) return true;
    web = &s;
    settings = &st;
    level0 = states.data();
    stop = &stop_flag;
    poll.search = nullptr;
    return build();
}

SearchResult SatFinder::next_pattern(std::vector<std::vector<uint8_t>>& reported) {
    if (stop->load(std::memory_order_relaxed)) return RESULT_PENDING;
    return solve_next(reported);
}

} // namespace

std::string sat_refusal(const Search& s) {
    const SearchSettings& st = s.settings;
    if (st.combine_only) return "the SAT back end does not combine solutions (combine_only)";
    if (st.partial_results_interval > 0)
        return "the SAT back end has no partial results (partial_results_interval)";
    const int R = st.row_count, C = st.col_count, G = st.gen_count;
    for (int gen = 0; gen < G; ++gen)
        for (int col = 0; col < C; ++col)
            for (int row = 0; row < R; ++row)
                if (s.initial_grid[gen][col][row] == GRID_EXCLUDED)
                    return "the SAT back end decides every cell, so it cannot leave excluded "
                           "cells unknown (the grid has an excluded cell)";
    return "";
}

std::unique_ptr<ObjectFinder> make_sat_finder(bool quiet, int seed, int encoding) {
    return std::make_unique<SatFinder>(quiet, seed, encoding);
}

std::unique_ptr<SatRival> make_sat_rival(int seed, int encoding) {
    return std::make_unique<SatFinder>(true, seed, encoding);
}

std::unique_ptr<ObjectFinder> adopt_sat_rival(std::unique_ptr<SatRival> rival, Search& s) {
    // SatFinder is the one kind of rival.
    SatFinder* finder = static_cast<SatFinder*>(rival.release());
    finder->attach(s);
    return std::unique_ptr<ObjectFinder>(finder);
}

std::vector<uint8_t> level0_states(const Search& s) {
    const SearchSettings& st = s.settings;
    const size_t positions =
        size_t(st.row_count + 2) * size_t(st.col_count + 2) * size_t(st.gen_count);
    std::vector<uint8_t> states(positions);
    for (size_t i = 0; i < positions; ++i) states[i] = s.lookup_table[i]->state;
    // Every ring on the trail is unknown at level 0.
    auto in_range = [&](const Cell* c) {
        return c->row >= 0 && c->row <= st.row_count + 1 && c->col >= 0 &&
               c->col <= st.col_count + 1 && c->gen >= 0 && c->gen < st.gen_count &&
               s.lookup_table[lookup_index(st, c->row, c->col, c->gen)] == c;
    };
    for (int i = 0; i < s.setting_top; ++i) {
        const Cell* leader = s.setting_stack[i];
        const Cell* m = leader;
        do {
            if (in_range(m)) states[size_t(lookup_index(st, m->row, m->col, m->gen))] = UNK;
            m = m->next_in_ring;
        } while (m != leader);
    }
    return states;
}

void install_sat_finder(Search& s) {
    s.finder = make_sat_finder();
}
