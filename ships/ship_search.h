// SPDX-License-Identifier: MIT
// Spaceships of any length: a breadth-first search over partial ships, a row at a time.
//
// A ship of speed k/p (k rows per p generations, moving up, toward row 0) has phases
// G_0 .. G_{p-1}, and G_p is G_0 moved up k rows. Write R(t, i) for row i of phase t, a word of
// `width` bits. Every row of every phase gets a place in one sequence S by its key p*i + k*t
// (k and p coprime, so the keys are distinct): that is the row's place, counted from the front,
// in a frame moving with the ship, and the motion is built in (key(t+p, i) = key(t, i+k)). The
// rule says R(t+1, i) = step(R(t, i-1), R(t, i), R(t, i+1)); the four rows have the keys m-2p,
// m-p, m and m-p+k, so in key order each new row S[m] meets one constraint over rows already
// placed:
//
//     step(S[m-2p], S[m-p], S[m]) = S[m-p+k]
//
// and the last 2p rows decide every continuation. That is the state of a partial ship.
//
// The search starts from 2p empty rows (the space in front of the ship) and extends each partial
// ship by every row the constraint allows (row_extensions, a pass over the row's columns that
// wastes no candidate). A state met before is not searched again: its futures are searched
// already. A partial ship whose last 2p rows are empty is a whole ship. Breadth first, the
// shortest ship comes first, and a queue that empties proves there is no ship of that width,
// speed and symmetry at any length (or up to the length limit, when one cut the search).
//
// When the partial ships outgrow memory_limit, the search deepens: each queued partial ship is
// followed depth first a number of rows on, and those that cannot get that far (nor end a ship
// before) are dropped with every front that only they needed; the rows to look ahead double
// until the rest fits. A dropped partial ship has no future, so no ship is lost, and the
// breadth-first order (the shortest ship first) is kept.
//
// For every ship (`every_ship`), a state met again keeps the second way into it as a link, so
// that each ship ending in a state's futures is found through every front that reaches the state.
// Followed without a length limit, a front may pass no state twice (else there would be ships of
// every length); under a limit, every ship of at most that many rows.
//
// A glide-reflective ship folds the mirror into the sequence: a constraint whose next-phase row
// is phase p reads the mirror image of the row stored at that key.
//
// Rows are 64-bit words with column c at bit c + 2, so that the two columns on either side of the
// width (always dead) are bits too, and a cell's three columns are one shift and mask away.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/committed_output.h"
#include "files/pattern.h"
#include "files/pattern_step.h"

// Left-right symmetry of the ship's rows: columns c and width-1-c equal (odd: about the middle
// column, the width odd; even: between the two middle columns, the width even; gutter: about a
// middle column that is always dead, the width odd).
enum ShipSymmetry : uint8_t { SHIP_ASYMMETRIC, SHIP_ODD, SHIP_EVEN, SHIP_GUTTER };
// "none", "odd", "even", "gutter".
const char* ship_symmetry_name(ShipSymmetry symmetry);

constexpr int MAX_SHIP_WIDTH = 60;  // columns, the two dead columns on either side in 64 bits
constexpr int MAX_SHIP_PERIOD = 64; // generations

struct ShipQuestion {
    int shift = 1;  // k: rows moved per period
    int period = 2; // p
    int width = 0;  // the ship's whole width in cells
    ShipSymmetry symmetry = SHIP_ASYMMETRIC;
    // Glide-reflective: generation p is generation 0 mirrored left to right and moved k rows, so
    // the ship's own period is 2p and it moves 2k rows in it (the xWSS of Life at k/p = 1/2).
    bool glide = false;
    RuleMap rule{}; // the next state of a cell for each 3 x 3 block (pattern_step.h)
    bool every_ship = false;
    int max_length = 0; // rows of the longest phase; 0: any length
    // The ship's first rows in generation 0, from its front (row layout below); empty: none. The
    // first of them must not be empty.
    std::vector<uint64_t> front;
    // Or the ship's last rows in generation 0, ending with its back; the last of them must not be
    // empty. The search then runs from the back (the ship mirrored top to bottom, moving away
    // from its first rows), so that only ships that end so are followed.
    std::vector<uint64_t> back;
    long long memory_limit = 0; // bytes the partial ships may take; 0: no bound
};

// "c/4", "2c/5": the shift and the period (digits only, at most four each); false for anything
// else. The command-line tool and the window read a typed speed the same way.
bool read_ship_speed(const std::string& text, int& shift, int& period);
// "c/4", "2c/5".
std::string ship_speed_name(const ShipQuestion& q);
// "speed c/4, width 13 and odd symmetry" (glide-reflective: "... and glide reflection"), for the
// messages that name a question.
std::string ship_question_text(const ShipQuestion& q);

// Why the question cannot be searched ("" when it can): a speed that is not below c, a shift and
// period with a common factor, a width out of range or of the wrong parity for the symmetry, a
// rule that gives birth from nothing or is not symmetric under the mirror the symmetry needs.
std::string ship_question_refusal(const ShipQuestion& q);

// A whole ship: its phases on the plane, phase 0 first, each moved so that its rows are where the
// sequence puts them (phase t at generation t of the same frame).
struct FoundShip {
    std::vector<Pattern> phases;
    int length = 0; // rows of the longest phase
};

// Told of each ship; returns false to end the search.
struct ShipObserver {
    void* context = nullptr;
    bool (*ship_found)(void* context, const FoundShip& ship) = nullptr;
};

enum ShipOutcome : uint8_t {
    SHIPS_RUNNING,   // the step's budget is spent; call again to go on
    SHIPS_EXHAUSTED, // every partial ship was followed to its end (or to the length limit)
    SHIPS_STOPPED,   // the observer had enough (or the first ship was found): call again to go on
    SHIPS_OUT_OF_MEMORY, // deepening could not bring the partial ships within memory_limit
};

// What the search knows, for a progress line and the closing words.
struct ShipProgress {
    int depth = 0;               // rows of the sequence placed in the partial ships now queued
    long long queued = 0;        // partial ships waiting to be extended
    long long nodes = 0;         // partial ships kept (queued and their fronts)
    long long extended = 0;      // partial ships extended so far
    long long ships = 0;         // ships reported
    bool length_limited = false; // some partial ship was dropped for the length limit
    int deepenings = 0;          // times the queue was pruned depth first to fit the memory
    long long memory = 0;        // bytes in use
    long long peak_memory = 0;   // the most bytes in use at once
    long long table_memory = 0;  // bytes of the tables of rows met (bounded apart)
    int piece = 0, pieces = 0;   // a piece of a split (piece counted from 0), or pieces 0
};

struct ShipSearch;

// The memory_limit of a question given as MiB, 0 meaning a quarter of the machine's memory (1 GiB
// when the machine does not say).
long long ship_memory_limit(long long mib);

// A new search for a question ship_question_refusal accepts (asserted).
ShipSearch* create_ship_search(const ShipQuestion& q, ShipObserver observer);
void destroy_ship_search(ShipSearch* search);

// Extends up to `budget` partial ships (at least one level's worth is never required: the search
// stops mid-level and goes on where it was).
ShipOutcome run_ship_search(ShipSearch& search, long long budget);
ShipProgress ship_progress(const ShipSearch& search);
// Workers that extend the partial ships (1 by default); the search and its ships are the same
// for any number.
void set_ship_threads(ShipSearch& search, int threads);

// Saves the whole search to a state file, which replaces the file of that name only once it is
// complete and on disk; `rule_text` is kept with it for the outputs. False with `error`.
bool save_ship_search(const ShipSearch& search, const std::string& rule_text,
                      const std::string& path, std::string& error);
// A search read back from a state file, ready to go on exactly where it was saved, and its
// rule text; null with `error` saying what is wrong (a file that is not whole is refused).
ShipSearch* load_ship_search(const std::string& path, ShipObserver observer, std::string& rule_text,
                             std::string& error);
const ShipQuestion& ship_search_question(const ShipSearch& search);
// Writes what is left of the search as paths.size() pieces for many machines, each a state file
// with a share of the queued partial ships (dealt in turn) and the fronts they need, continued
// with load_ship_search. Together the pieces find every ship the whole search would, and the
// ships it has told of are not told again; a ship may come from more than one piece (a piece
// does not know the states the others meet), and only when every piece ends without a ship is
// there none. False with `error`.
bool save_ship_pieces(const ShipSearch& search, const std::string& rule_text,
                      const std::vector<std::string>& paths, std::string& error);
// True when the file begins as a ship search state.
bool is_ship_state_file(const std::string& path);
// The outputs a state file records as committed with it (a save while commits_with(path), see
// files/committed_output.h); none for a state written without them. False when the file cannot be
// read or a record is damaged.
bool read_ship_state_records(const std::string& path, std::vector<OutputRecord>& records);

// Every row x with step(above, centre, x) = next over the whole width (and no birth in the dead
// columns beside it), symmetric as the question asks; rows in the bit layout above. Exposed for
// the tests.
std::vector<uint64_t> row_extensions(const ShipQuestion& q, uint64_t above, uint64_t centre,
                                     uint64_t next);
// The row of cells (column c at index c) as a word of the layout above, and back.
uint64_t row_from_cells(const std::vector<int>& cells);
// A pattern's rows (trimmed) as rows of the width, for a front or a back: its left edge at
// column `at`, or (at < 0) centred under a symmetry and at the left edge without one. False with
// `error` when it is empty or does not fit.
bool ship_rows_of_pattern(const Pattern& pattern, const ShipQuestion& q, int at,
                          std::vector<uint64_t>& rows, std::string& error);

// The state file's bytes, as save_ship_search writes them, and a search read back from such
// bytes (`name` is what the messages call them); for callers that keep states elsewhere than in
// a file of their own (the library's save to a stream).
std::string ship_search_bytes(const ShipSearch& search, const std::string& rule_text);
ShipSearch* ship_search_from_bytes(const std::string& bytes, const std::string& name,
                                   ShipObserver observer, std::string& rule_text,
                                   std::string& error);
// True once every partial ship was followed to its end, or memory ran out: run_ship_search
// returns the final outcome from then on.
bool ship_search_finished(const ShipSearch& search);
