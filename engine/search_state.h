// SPDX-License-Identifier: MIT
// The record of one search: everything the engine changes while it prepares, runs and backs up.
// Every engine function takes the record it works on, so two records can be searched at once on
// two threads; nothing in the engine is shared between records except the report sink.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cell.h"
#include "engine/order.h"
#include "engine/rules.h"
#include "engine/search.h"
#include "engine/settings.h"

struct Search;
class RunObserver;

// A back end that finds the objects of a prepared search in place of search_loop (the SAT back
// end, sat/). find_next leaves the record as search_loop leaves it: RESULT_FOUND with every cell
// of the next object set, RESULT_EXHAUSTED (or _AT_START) when none is left, or RESULT_PENDING
// when a stop was asked.
struct ObjectFinder {
    virtual ~ObjectFinder() = default;
    virtual SearchResult find_next(Search& s) = 0;
    // What the progress line calls the back end while it works ("SAT solver"), or null while
    // the search counts calculations and columns as the backtracker does.
    virtual const char* progress_name() const = 0;
    // What it has done so far, for a closing line ("" when there is nothing to say).
    virtual const char* summary() const { return ""; }
    // The search waits for the user (the window paused at an object): threads of the back end
    // that go on between two calls of find_next stop until the next.
    virtual void idle() {}
};

// The chooser of the next free cell: its answer is all it tells its caller (see order.h).
using CellChooser = CellPick (*)(Search& s, TrialUse use);

// One search, from Prepare to its end; see the groups below.
struct Search {
    // --- Settings as prepared: copied from the edited settings at Prepare (and the run-time
    // ones again at Continue).
    SearchSettings settings{};
    // The search's own state (result, solutions, combination, the impact chooser's averages):
    // cleared at Prepare, saved and loaded with the search.
    SearchOwnState own{};
    // What Prepare derived from the settings (the wrap), or what the loaded file recorded.
    DerivedSettings derived{};
    // The grid as drawn when the search was prepared (or as loaded), sized for the box.
    CellGrid initial_grid{};

    // --- Rule and the transition table built from it: the count-indexed one for totalistic
    // rules, the neighbourhood-indexed one for the others (see rule_by_neighbourhood).
    RuleRecord rule{};
    TransitionTable transition_table{};
    NeighbourhoodTable neighbourhood_table{};

    // --- Cell store: blocks of CELL_BLOCK cells, freed when the record goes or at the next set-up.
    std::vector<std::unique_ptr<Cell[]>> blocks;
    int cells_used_in_block = CELL_BLOCK; // in the last block
    // Cells made for positions outside the lookup range, found again by position.
    std::vector<Cell*> outside_cells;
    // Storage sized for the box at set-up (size_search_storage): the pointers below point into
    // it, so that the hot path indexes plain arrays and a small box costs a small record. It
    // only grows (a set-up of a smaller box keeps it), so nothing is freed or moved between
    // set-ups of one size, and entries are written before they are read.
    std::vector<Cell*> cell_pointer_store;        // lookup_table, the two stacks, order_buffer
    std::vector<uint16_t> base_store;             // transition_bases
    std::vector<int> row_count_store;             // row_on_counts
    std::vector<ColumnCounts> column_count_store; // column_counts
    std::unique_ptr<bool[]> followed_store;       // followed
    size_t followed_capacity = 0;
    int sized_positions = 0; // lookup positions the storage holds, (rows + 2)(cols + 2)period
    // Every position of the box and its border in every generation, see find_cell.
    Cell** lookup_table = nullptr;

    // --- Trail: leaders of the rings set so far, oldest first (doubles as the propagation
    // queue), and the search position at the time each was set.
    Cell** setting_stack = nullptr;
    Cell** position_stack = nullptr;
    int setting_top = 0;
    int next_to_check = 0;       // first entry propagation has not examined
    uint8_t backed_up_state = 0; // state of the choice back_up last undid

    // --- Generation-0 counts, fed by the interior cells of generation 0; index 0 is unused so
    // that rows and columns index directly. Border cells point at the dummies.
    int* row_on_counts = nullptr;          // rows + 1 entries
    ColumnCounts* column_counts = nullptr; // columns + 1 entries
    int dummy_row_on_count = 0;
    ColumnCounts dummy_column_counts{};
    int gen0_on_count = 0;
    int complete_columns = 0; // columns of generation 0 with every cell set
    int rings_set = 0;
    // Set by the preparation pass: an ON trial there is not refused for lack of ON cells to its
    // left, because cells of that window still unknown may yet become ON (accept_object checks).
    bool near_test_paused = false;

    // --- Order: the sorted free cells, the cursor, the chooser and the impact statistics of the
    // greatest-impact chooser.
    Cell** order_buffer = nullptr;
    // Every cell of the order before it is set; it may lag behind the first unknown one (the
    // choosers skip set cells), so setting a cell need not walk it forward.
    Cell* search_position = nullptr;
    Cell* order_head = nullptr; // the first cell of the order (for the debug checks)
    CellChooser choose_next_cell = nullptr;
    int64_t window_sum = 0;
    int64_t impact_sum = 0;
    int impact_samples = 0;

    // --- Set-up flags.
    bool setup_done = false; // the column and distance limits apply only once it is set
    // The preparation pass found a cell that the marks allow a value but the limits on
    // generation 0 allow none: the search space holds no object, and the loop ends at once.
    bool holds_no_object = false;
    // The symmetry does not commute with the wrap: propagation examines the transitions of every
    // ring member, not only the leader's.
    bool check_ring_members = false;
    // Cells keep their transition bases (see prepare_transition_bases).
    bool keep_transition_bases = false;
    // The transition bases of the lookup range, indexed by base_index (BASE_SLACK more than the
    // positions), and the one base of every cell off the range: a dead cell with dead
    // neighbours, which nothing changes.
    uint16_t* transition_bases = nullptr;
    uint16_t dead_base = static_cast<uint16_t>(transition_index(8 * OFF, OFF, 0));
    int base_stride = 0; // from one column's bases to the next: row_count + 2
    // Scratch of the set-up and the object check: last-generation positions a generation-0
    // cell follows, indexed col * (row_count + 2) + row.
    bool* followed = nullptr;

    // --- Another back end, when the search is not the backtracker's (own.back_end), and the
    // generation-0 patterns of the candidates it has reported in this search, one byte (0/1)
    // per interior cell row by row. State files keep the patterns, so that a continued search
    // rules out exactly those and finds the rest.
    std::unique_ptr<ObjectFinder> finder;
    std::vector<std::vector<uint8_t>> reported_patterns;
    // The front end's lines of the state this search was loaded from (its outputs' records, the
    // pieces it handed on to), which the engine has no use for: a save by the window writes them
    // again, so that a piece continued there goes on with the command-line tool as it was.
    std::vector<std::string> carried_lines;
    // Threads the portfolio races on: the backtracker's and a SAT solver on each of the others.
    int portfolio_threads = 2;
    // How the SAT back end encodes the transitions (SatEncoding in sat/sat_finder.h): the
    // portfolio's solvers take turns at the two, which win on different boxes.
    int sat_encoding = 0;
    // Calculations the backtracker makes alone before the portfolio's solvers start. Starting
    // them costs the backtracker a few tenths of a millisecond (a thread, and its end), which a
    // search of a couple of thousand calculations, a millisecond or two, need not pay: it is over
    // before a solver could answer. Each thousand calculations more is about half a millisecond
    // more for a box that a solver wins (measured: 6 x 6 x 12 and 7 x 7 x 16 gliders 1.12 and
    // 1.11 of the SAT solver alone at 5,000, 1.08 and 1.08 at 2,000, 1.07 and 1.06 at 1,000),
    // and a few tenths of a millisecond less for one of 2,000 to 5,000 calculations that the
    // backtracker wins (p2-all: 1.06 of the backtracker alone at 2,000, 0.99 at 5,000).
    int64_t portfolio_head_start = 2000;

    // --- Run: the stop flag (set from any thread or a signal handler), the loop's counters and
    // the observer of the layer that runs the search.
    std::atomic<bool> stop_requested{false};
    // Asks search_loop to return between two steps as a stop does, for a caller that runs it
    // and has to look at something else (the portfolio, when its SAT solver has answered);
    // unlike a stop, it is never the user's.
    std::atomic<bool> yield_requested{false};
    // The same at a count of calculations (calculations_made, counted while the screen update
    // interval is positive), or never when negative: the portfolio lets the backtracker work
    // this far alone before its rivals start, so that a small search never waits for them.
    int64_t yield_at_calculation = -1;
    int dump_counter = 0;       // calculations since the last periodic dump
    int partial_columns = 0;    // complete columns at the last partial result
    int calcs_since_update = 0; // calculations since the last screen update, across objects
    // Calculations since the last title update; -1 asks update_title to restart the total at 0.
    int64_t calc_count = 0;
    int64_t calc_total = 0; // the run's calculations folded in by update_title
    // Not owned: whoever runs the search keeps it alive while the record refers to it; null
    // hears nothing and never stops the search.
    RunObserver* observer = nullptr;
};

// The record's calculations in this run: those update_title has folded into calc_total and the
// running count.
inline int64_t calculations_made(const Search& s) {
    return s.calc_total + std::max<int64_t>(s.calc_count, 0);
}

// Bytes a search of these settings' box takes: its cells, the record's arrays sized for it, its
// marks and the front end's grid of them (an estimate within a few per cent, from the box alone).
uint64_t search_memory_bytes(const SearchSettings& st);
// The memory searches may take: the machine's physical memory, or the address-space limit
// (RLIMIT_AS) when that is lower.
uint64_t memory_budget();
// A byte count as the messages write it ("1.5 GiB", "820 KiB").
std::string memory_text(uint64_t bytes);
// Whether `records` searches of this box fit into memory_budget(); false with `error` saying
// what they need ("A search of 1000 x 1000 cells over 64 generations needs 11.5 GiB of memory;
// 7.7 GiB are available.").
bool box_fits_memory(const SearchSettings& st, int records, std::string& error);
// Whether a cell's near count (an int16_t) can hold every ON cell within near_distance.
bool near_counts_fit(const SearchSettings& st);
// A new record on the heap (a quarter of a MiB, most of it the rule tables; the arrays of a box
// come at set-up): no cells, defaults as after construction.
std::unique_ptr<Search> make_search();
// Sizes the record's initial grid for its settings' box and copies the drawn marks into it.
void set_initial_grid(Search& s, const CellGrid& drawn);
// Copies the settings a user may change while a search exists (limits, intervals, output) from
// the edited settings into the record; the search space and the engine-state fields stay.
void adopt_run_settings(Search& s, const SearchSettings& edited);
// The one prepare path of the program and the tests: copies the edited settings and the drawn
// grid into the record, parses the rule, derives the wrap, clears the state, builds the cells,
// applies the grid, builds the order and marks a grid that leaves nothing to choose. The error
// when the rule, the settings or the marks are refused (the cells are released when the grid is
// inconsistent). A quiet one leaves the title alone: a copy of a record already prepared,
// prepared on a thread of its own beside the search that shows the title.
Error prepare_search_record(Search& s, const SearchSettings& edited, const CellGrid& drawn,
                            bool quiet = false);
