// SPDX-License-Identifier: MIT
#include "engine/cell.h"

#include <cassert>
#include <cstdlib>
#include <new>

#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search_state.h"

Cell* new_cell(Search& s) {
    if (s.cells_used_in_block >= CELL_BLOCK) {
        Cell* block = new (std::nothrow) Cell[CELL_BLOCK];
        if (!block) {
            show_error("Cannot allocate cell structure");
            std::exit(1);
        }
        if (s.blocks.capacity() == 0) s.blocks.reserve(MAX_BLOCKS);
        s.blocks.emplace_back(block);
        s.cells_used_in_block = 0;
    }
    Cell* c = &s.blocks.back()[s.cells_used_in_block++];
    c->state = OFF;
    c->chosen = 0;
    c->gen = c->row = c->col = -1;
    c->past = c->future = c->next_in_ring = c;
    for (Cell*& n : c->nbr) n = c;
    c->search_next = nullptr;
    c->row_on_count = &s.dummy_row_on_count;
    c->col_counts = &s.dummy_column_counts;
    c->near_count = 0;
    c->leader = 1;
    c->excluded = 0;
    c->counted = 0;
    c->combined = 0;
    c->base = &s.dead_base; // its own neighbour
    c->past_base = &s.dead_base;
    return c;
}

bool in_lookup_range(const Search& s, int row, int col, int gen) {
    const SearchSettings& st = s.settings;
    return row >= 0 && row <= st.row_count + 1 && col >= 0 && col <= st.col_count + 1 && gen >= 0 &&
           gen < st.gen_count;
}

Cell* find_cell(Search& s, int row, int col, int gen) {
    if (in_lookup_range(s, row, col, gen)) {
        Cell* c = s.lookup_table[lookup_index(s.settings, row, col, gen)];
        assert(c != nullptr && c->row == row && c->col == col && c->gen == gen);
        return c;
    }
    for (Cell* c : s.outside_cells)
        if (c->row == row && c->col == col && c->gen == gen) return c;
    Cell* c = new_cell(s);
    c->row = static_cast<int16_t>(row);
    c->col = static_cast<int16_t>(col);
    c->gen = static_cast<int16_t>(gen);
    // Reserved for MAX_OUTSIDE at the first use and grown only by parameters the dialogs cannot
    // produce.
    if (s.outside_cells.capacity() == 0) s.outside_cells.reserve(MAX_OUTSIDE);
    s.outside_cells.push_back(c);
    return c;
}

void restart_store(Search& s) {
    s.cells_used_in_block = CELL_BLOCK;
    s.outside_cells.clear();
    s.dummy_row_on_count = 0;
    s.dummy_column_counts = ColumnCounts{};
}

void prepare_transition_bases(Search& s) {
    // A state change updates the bases around every member of its ring, while propagation tests
    // transitions around the leaders only (unless it examines every member): measured, keeping
    // the bases pays up to rings of four members on average and costs time with eight.
    const SearchSettings& st = s.settings;
    int members = 0, leaders = 0;
    for (int gen = 0; gen < st.gen_count; ++gen)
        for (int col = 1; col <= st.col_count; ++col)
            for (int row = 1; row <= st.row_count; ++row) {
                ++members;
                leaders += s.lookup_table[lookup_index(st, row, col, gen)]->leader;
            }
    // The bases index the count table: a rule read by neighbourhoods has no use for them.
    s.keep_transition_bases =
        !rule_by_neighbourhood(s.rule) && (s.check_ring_members || members <= 4 * leaders);
    if (!s.keep_transition_bases) return;
    s.base_stride = st.row_count + 2;
    for (int gen = 0; gen < st.gen_count; ++gen)
        for (int col = 0; col <= st.col_count + 1; ++col)
            for (int row = 0; row <= st.row_count + 1; ++row) {
                Cell* c = s.lookup_table[lookup_index(st, row, col, gen)];
                c->base = &s.transition_bases[base_index(st, row, col, gen)];
                *c->base = static_cast<uint16_t>(transition_index(neighbour_sum(c), c->state, 0));
            }
    for (int i = 0; i < BASE_SLACK; ++i)
        s.transition_bases[base_index(st, 0, 0, st.gen_count) + i] = 0;
    // Every cell of the store, the dead successors beyond the range too.
    for (size_t b = 0; b < s.blocks.size(); ++b) {
        const int used = b + 1 < s.blocks.size() ? CELL_BLOCK : s.cells_used_in_block;
        for (int i = 0; i < used; ++i) s.blocks[b][i].past_base = s.blocks[b][i].past->base;
    }
}

void release_cells(Search& s) {
    // A back end holds cells of its own search.
    s.finder.reset();
    s.blocks.clear();
    s.cells_used_in_block = CELL_BLOCK;
    s.outside_cells.clear();
}

int allocated_block_count(const Search& s) {
    return static_cast<int>(s.blocks.size());
}
int outside_cell_count(const Search& s) {
    return static_cast<int>(s.outside_cells.size());
}
