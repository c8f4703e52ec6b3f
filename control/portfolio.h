// SPDX-License-Identifier: MIT
// The portfolio: the backtracker and SAT solvers race on one search, each on a thread of its own,
// and the search gets the objects of whichever is ahead.
//
// The backtracker runs on the search's own record; each solver builds its clauses on its own
// thread from the record's web, read only (the links, rings and lookup table, which a search step
// never changes, and the states at level 0, noted when the race starts), with no copy of the
// record to make, and answers with generation-0 patterns, which the record checks where it
// reports them. The solvers start once the backtracker has made a few thousand calculations
// alone, so that a small search costs what the backtracker costs. When a solver answers first (a
// candidate, or the proof that there is none), the backtracker stops and the SAT back end goes
// on on the record itself, with the candidate it found ruled out. When the
// backtracker answers first, it reports its objects as they come, while the solvers go on in the
// background to the last object: if the backtracker's tree ends first, the solvers stop; if a
// solver has found every object first, the objects the backtracker has not reported yet are
// reported from the solver's list, and the search ends.
//
// A solver's thread is kept for the whole search (each start of the race is a turn it is given),
// and once the race is decided it is let go rather than waited for: it frees its solver on its own
// thread, holding everything it touches, while the search goes on or ends.
//
// The record's own back_end says how far the race has gone, so that every state it saves
// continues exactly: while it is undecided, the backtracker's trail with the patterns of the
// objects reported so far (which the solvers of a continued race rule out); once the SAT back
// end has taken over, a SAT search's state; once the backtracker searches alone, its own.
#pragma once

struct Search;

// Gives a prepared or loaded record that passes sat_refusal the portfolio as its finder.
void install_portfolio_finder(Search& s);
