#include "engine/cell.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "engine/report.h"

int row_on_counts[MAX_ROWS + 1];
ColumnCounts column_counts[MAX_COLS + 1];
int dummy_row_on_count;
ColumnCounts dummy_column_counts;
Cell* lookup_table[LOOKUP_SIZE];

namespace {

// Every block the store allocated; all of them are freed by release_cells (the list grows past
// MAX_BLOCKS instead of leaking the extra blocks).
std::vector<Cell*> blocks;
Cell* current_block = nullptr;
int cells_used_in_block = CELL_BLOCK;
// Cells made for positions outside the lookup range. Reserved for MAX_OUTSIDE at the first set-up
// and grown only by parameters the dialogs cannot produce.
std::vector<Cell*> outside_cells;

} // namespace

Cell* new_cell() {
    if (cells_used_in_block >= CELL_BLOCK) {
        current_block = new (std::nothrow) Cell[CELL_BLOCK];
        if (!current_block) {
            show_error(u"Cannot allocate cell structure");
            std::exit(1);
        }
        if (blocks.capacity() == 0) blocks.reserve(MAX_BLOCKS);
        blocks.push_back(current_block);
        cells_used_in_block = 0;
    }
    Cell* c = &current_block[cells_used_in_block++];
    c->state = OFF;
    c->free = 0;
    c->gen = c->row = c->col = -1;
    c->past = c->future = c->loop = c;
    for (Cell*& n : c->nbr) n = c;
    c->search_next = nullptr;
    c->row_on_count = &dummy_row_on_count;
    c->col_counts = &dummy_column_counts;
    c->near_count = 0;
    c->leader = 1;
    c->excluded = 0;
    c->combined = 0;
    return c;
}

bool in_lookup_range(int row, int col, int gen) {
    return row >= 0 && row <= settings.row_count + 1 && col >= 0 && col <= settings.col_count + 1 &&
           gen >= 0 && gen < settings.gen_count;
}

Cell* find_cell(int row, int col, int gen) {
    if (in_lookup_range(row, col, gen))
        return lookup_table[(col * (settings.row_count + 2) + row) * settings.gen_count + gen];
    for (Cell* c : outside_cells)
        if (c->row == row && c->col == col && c->gen == gen) return c;
    Cell* c = new_cell();
    c->row = static_cast<int16_t>(row);
    c->col = static_cast<int16_t>(col);
    c->gen = static_cast<int16_t>(gen);
    if (outside_cells.capacity() == 0) outside_cells.reserve(MAX_OUTSIDE);
    outside_cells.push_back(c);
    return c;
}

void restart_store() {
    current_block = nullptr;
    cells_used_in_block = CELL_BLOCK;
    outside_cells.clear();
    dummy_row_on_count = 0;
    dummy_column_counts = ColumnCounts{};
}

void release_cells() {
    for (Cell* block : blocks) delete[] block;
    blocks.clear();
    current_block = nullptr;
    cells_used_in_block = CELL_BLOCK;
    outside_cells.clear();
}

int allocated_block_count() {
    return static_cast<int>(blocks.size());
}
int outside_cell_count() {
    return static_cast<int>(outside_cells.size());
}
