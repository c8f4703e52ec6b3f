// SPDX-License-Identifier: MIT
// The SAT back end: the box of a prepared search as clauses for a clause-learning solver
// (CaDiCaL, linked), which finds its objects where the backtracker is slow to reach one.
//
// The clauses are read off the web of cells the engine's set-up built, not off the settings, so
// that both back ends search exactly the same space: one variable per ring of cells (symmetry
// images, frozen positions), the cells the preparation pass fixed as unit clauses, border, dead
// and outside cells as the constant OFF, and for every transition the web links (a cell's past
// and its neighbours to the cell, the wrap from the last generation to generation 0 included)
// the rule's clauses (transition_clauses.h). The generation-0 limits and the acceptance tests
// become clauses too: subperiods, the forced row and column, the counts of ON cells (sequential
// counters), column widths (pairs of rows too far apart) and the distance to ON cells on the left.
//
// Each model is put into the record's cells through set_cell and propagate, so that a candidate
// is checked, classified and written by the same code as the backtracker's; its generation-0
// pattern is then ruled out by a blocking clause on the one solver, which keeps what it learned
// from one object to the next. The patterns reported are kept in the record
// (Search::reported_patterns) and in its state files, so that a search stopped, saved and
// continued rules them out again and finds exactly the rest.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/search.h"

struct Search;
struct ObjectFinder;

// Why the SAT back end cannot search the prepared record (a setting it has no clauses for),
// or "" when it can.
std::string sat_refusal(const Search& s);

// How the transitions become clauses. BLOCK: the rule's prime clauses over each cell's 3x3 block
// and successor. COUNTS: for rules decided by the centre and a count of neighbours, unary
// counters of the neighbours shared between blocks, and the successor by the count (on other
// rules it is BLOCK). Neither wins everywhere (measured: COUNTS two to five times faster on ships
// and on a 13 x 13 x 3 mirror-x box, BLOCK two to four times faster on period-4 mirror-x boxes and
// the unsymmetric 10 x 10 x 4 one), so the portfolio's solvers take turns at them.
enum SatEncoding { SAT_ENCODING_BLOCK = 0, SAT_ENCODING_COUNTS = 1 };

// The SAT back end for a prepared or loaded record that passes sat_refusal, to be its finder (or
// to be run on it by another finder); its clauses are built at its first step. A quiet one
// leaves the title and the record's observer alone (a record searched beside the one shown). The
// seed varies the solver's choices, for several solvers racing on one question; the encoding is
// a SatEncoding, or the record's (Search::sat_encoding) when negative.
std::unique_ptr<ObjectFinder> make_sat_finder(bool quiet = false, int seed = 0, int encoding = -1);
// Gives the record the SAT back end as its finder.
void install_sat_finder(Search& s);

// A SAT solver that reads a record only while it builds its clauses and never writes it: the
// portfolio's rivals build one on threads of their own while the backtracker searches the record,
// with no copy of the record to make first. Its answers are generation-0 patterns, which the
// record's owner puts into the record and checks (the clauses allow what the backtracker would
// accept, up to the few tests the engine applies on loading a model).
class SatRival {
  public:
    virtual ~SatRival() = default;
    // Reads the clauses off the record's web (links, rings, lookup table and rule, which no search
    // step changes), `settings` (the record's, as prepared) and `states` (level0_states of the
    // record; the record's own cell states are not read, the backtracker changes them), and keeps
    // `stop` to answer. False, with nothing built, when a stop comes first. The record must keep
    // its web until it returns; `states` and `stop` must outlive the rival.
    virtual bool build(const Search& s, const SearchSettings& settings,
                       const std::vector<uint8_t>& states, const std::atomic<bool>& stop) = 0;
    // Rules out every pattern of `reported` not ruled out yet and solves: RESULT_FOUND with the
    // next pattern appended to `reported`, RESULT_EXHAUSTED when none is left, RESULT_PENDING
    // when the stop came first.
    virtual SearchResult next_pattern(std::vector<std::vector<uint8_t>>& reported) = 0;
};

// A rival with its seed and encoding (a SatEncoding).
std::unique_ptr<SatRival> make_sat_rival(int seed, int encoding);
// The SAT back end of the record a rival was built from, going on where the rival stopped: its
// clauses, what it has learned, and the patterns it has ruled out, the first ones of the list it
// was given (which the record's reported_patterns must begin with). Its solver's memory, made on
// the rival's thread, is freed where the finder goes.
std::unique_ptr<ObjectFinder> adopt_sat_rival(std::unique_ptr<SatRival> rival, Search& s);
// The states the record's lookup range has at level 0 (what the grid and the preparation pass
// fixed: the trail's rings unknown), by lookup_index, for a rival built while the record searches.
std::vector<uint8_t> level0_states(const Search& s);
