// The portfolio: the backtracker and the SAT back end race for the first object of a search, on
// two threads, and the one that answers first searches on alone.
//
// The backtracker runs on the search's own record, the SAT solver on a copy of it prepared from
// the same settings and grid. The first accepted object (or the proof that there is none)
// decides the race: the loser is stopped, and the record's search_engine says who won, so that a
// state saved from then on is an ordinary search of that back end. A state saved during the race
// holds the backtracker's trail and no object (none has been reported yet), so a continued race
// loses and doubles nothing. When the SAT solver wins, the SAT back end goes on on the record
// itself, with the object it found ruled out.
#pragma once

struct Search;

// Gives a prepared or loaded record that passes sat_refusal the portfolio as its finder.
void install_portfolio_finder(Search& s);
