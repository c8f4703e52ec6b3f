// SPDX-License-Identifier: MIT
// The cell record, the generation-0 counters and the cell store.
#pragma once

#include <cstdint>

#include "engine/settings.h"

// A cell's state; the codes are summed over neighbours to index the transition table.
enum CellState : uint8_t {
    UNK = 0,
    ON = 1,
    OFF = 9, // the other value of a set state s is 10 - s
};

// The generation-0 counters of one column.
struct ColumnCounts {
    int set_count;  // generation-0 cells of the column that are ON or OFF
    int on_count;   // those that are ON
    int on_row_sum; // sum of the row numbers of the ON ones
};

// One position of the box (or its border, or dead space) in one generation.
struct Cell {
    uint8_t state;    // UNK, ON or OFF
    uint8_t chosen;   // 1: unknown or freely chosen; 0: forced or fixed
    uint8_t leader;   // 1 for the one member of its ring that is recorded and searched
    uint8_t excluded; // left out of the search order (an excluded mark)
    // 1 when a member of the cell's ring lies in generation 0: setting the ring then feeds the
    // generation-0 counters and the limits on them, which the others can skip.
    uint8_t counted;
    uint8_t combined;   // 0, or the state the cell has had in every solution so far
    int16_t near_count; // ON cells of generation 0 within near_distance to the left
    int16_t gen;        // generation, 0..gen_count-1
    int16_t row;        // 0 and row_count + 1 are the border
    int16_t col;        // 0 and col_count + 1 are the border
    // transition_index of the transition from this cell, less the successor's code: from the
    // states of the cell and its eight neighbours. Kept by every state change in a search that
    // keeps them (see prepare_transition_bases), so that a transition test reads it instead of
    // following eight links. The bases of a generation lie in one array by position (see
    // Search::transition_bases), so that a change adds to the nine around a cell a row of three
    // at a time.
    uint16_t* base;
    const uint16_t* past_base; // past->base, read by the test of the transition into this cell
    Cell* past;                // the same position one generation earlier (through the wrap)
    Cell* future;              // the same position one generation later
    Cell* nbr[8];              // NW, N, NE, W, E, SW, S, SE; entry 7 - i of neighbour i leads back
    Cell* next_in_ring;        // next member of the ring of cells sharing this state
    Cell* search_next;         // next cell of the search order
    int* row_on_count;         // the generation-0 row counter this cell feeds (a dummy off the box)
    ColumnCounts* col_counts;  // the generation-0 column counters this cell feeds
};

constexpr int CELL_BLOCK = 1000;  // cells allocated at a time
constexpr int MAX_BLOCKS = 2000;  // blocks the store reserves room for
constexpr int MAX_OUTSIDE = 3456; // outside cells reserved for at the first use

struct Search;

// Index of a position of the lookup range in Search::lookup_table.
inline int lookup_index(const SearchSettings& st, int row, int col, int gen) {
    return (col * (st.row_count + 2) + row) * st.gen_count + gen;
}

// Index of a position of the lookup range in Search::transition_bases: generation by generation
// and column by column, so that the rows of a column lie side by side.
inline int base_index(const SearchSettings& st, int row, int col, int gen) {
    return (gen * (st.col_count + 2) + col) * (st.row_count + 2) + row;
}
// Slots past the last base: a row of three bases is updated as a word of four.
constexpr int BASE_SLACK = 4;

// Sum of the eight neighbours' states as the links give it.
inline int neighbour_sum(const Cell* c) {
    return c->nbr[0]->state + c->nbr[1]->state + c->nbr[2]->state + c->nbr[3]->state +
           c->nbr[4]->state + c->nbr[5]->state + c->nbr[6]->state + c->nbr[7]->state;
}

// Hands out a fresh cell: OFF, not chosen, position -1, every link to itself, a leader, its base
// and its past's the record's dead base.
Cell* new_cell(Search& s);
// The cell at a position; positions outside the lookup range get dead outside cells.
Cell* find_cell(Search& s, int row, int col, int gen);
// True when the position lies inside the lookup range of the record's size.
bool in_lookup_range(const Search& s, int row, int col, int gen);
// Starts a new set-up: the next cell comes from a fresh block, outside cells are forgotten.
void restart_store(Search& s);
// Decides whether the search keeps transition bases and, when it does, points every cell at its
// base and its past's and sets the bases of the lookup range from the links (other cells never
// change). The set-up calls it once the web is linked and its states are in place; from then on
// setting and unsetting cells keep the bases.
void prepare_transition_bases(Search& s);
// Frees every block; nothing may use cells until the next set-up.
void release_cells(Search& s);
// Number of blocks the store currently owns (for tests and leak checks).
int allocated_block_count(const Search& s);
// Outside cells created since the last restart.
int outside_cell_count(const Search& s);
