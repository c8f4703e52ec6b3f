// The cell record, the generation-0 counters and the cell store.
#pragma once

#include <cstdint>

#include "engine/settings.h"

enum CellState : uint8_t {
    UNK = 0,
    ON = 1,
    OFF = 9, // the other value of a set state s is 10 - s
};

struct ColumnCounts {
    int set_count;  // generation-0 cells of the column that are ON or OFF
    int on_count;   // those that are ON
    int on_row_sum; // sum of the row numbers of the ON ones
};

struct Cell {
    uint8_t state;
    uint8_t free; // 1: unknown or freely chosen; 0: forced or fixed
    int16_t gen;
    int16_t row;
    int16_t col;
    Cell* past;
    Cell* future;
    Cell* nbr[8]; // NW, N, NE, W, E, SW, S, SE; entry 7 - i of neighbour i leads back
    Cell* loop;   // next member of the ring of cells sharing this state
    Cell* search_next;
    int* row_on_count;
    ColumnCounts* col_counts;
    int16_t near_count;
    uint8_t leader;
    uint8_t excluded;
    uint8_t combined; // 0, or the state the cell has had in every solution so far
};

constexpr int CELL_BLOCK = 1000;
constexpr int MAX_BLOCKS = 2000;
constexpr int MAX_OUTSIDE = 3456;
constexpr int LOOKUP_SIZE = (MAX_ROWS + 2) * (MAX_COLS + 2) * MAX_GENS; // 208772

// Fed by the interior cells of generation 0; index 0 is unused so that rows and columns index
// directly.
extern int row_on_counts[MAX_ROWS + 1];
extern ColumnCounts column_counts[MAX_COLS + 1];
extern int dummy_row_on_count;
extern ColumnCounts dummy_column_counts;

extern Cell* lookup_table[LOOKUP_SIZE];

// Hands out a fresh cell: OFF, not free, position -1, every link to itself, a leader.
Cell* new_cell();
// The cell at a position; positions outside the lookup range get dead outside cells.
Cell* find_cell(int row, int col, int gen);
// True when the position lies inside the lookup range of the current size.
bool in_lookup_range(int row, int col, int gen);
// Starts a new set-up: the next cell comes from a fresh block, outside cells are forgotten.
void restart_store();
// Frees every block; nothing may use cells until the next set-up.
void release_cells();
// Number of blocks the store currently owns (for tests and leak checks).
int allocated_block_count();
// Outside cells created since the last restart.
int outside_cell_count();
