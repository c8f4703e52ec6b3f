// SPDX-License-Identifier: MIT
// The cell store: lookups inside and outside the table, restarting and releasing blocks.
#include <gtest/gtest.h>

#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "engine/setup.h"
#include "tests/support/engine_driver.h"

namespace {

// The settings have to be written between the reset and the preparation. A failed assertion leaves
// only this helper, so the calling test would run on with an unprepared engine.
void set_up(int rows, int cols, int gens) {
    reset_engine_for_test();
    settings.row_count = rows;
    settings.col_count = cols;
    settings.gen_count = gens;
    ASSERT_TRUE(prepare_engine_search());
}

// Compares state, past, ring and every neighbour link, but leaves out future on purpose: an
// outside cell that serves as the past of a table cell has a future leading back to that cell, and
// still counts as dead.
bool is_dead_space(const Cell* c) {
    if (c->state != OFF || c->past != c || c->next_in_ring != c) return false;
    for (const Cell* n : c->nbr) {
        if (n != c) return false;
    }
    return true;
}

TEST(CellStore, PositionsOutsideTheTableGiveDeadCellsOnce) {
    set_up(4, 6, 2);
    struct Position {
        int row, col, gen;
    };
    // For 4 rows, 6 columns and 2 generations the table spans rows 0 to 5, columns 0 to 7 and
    // generations 0 and 1. So column 8, row 6 and generation 2 are each one step too far, while
    // (5, -3, 1) fails on its column alone.
    const Position outside[] = {{-1, 1, 0}, {1, 8, 0},  {5, -3, 1},    {6, 1, 1},
                                {1, 1, 2},  {2, 2, -1}, {-100, 400, 0}};
    for (const Position& p : outside) {
        // Counted afresh for each position: the first lookup must add exactly one cell, and the
        // repeated lookup must return that same cell without adding another.
        int before = outside_cell_count(active_search());
        Cell* c = find_cell(active_search(), p.row, p.col, p.gen);
        EXPECT_EQ(outside_cell_count(active_search()), before + 1);
        EXPECT_TRUE(is_dead_space(c)) << p.row << "," << p.col << "," << p.gen;
        EXPECT_EQ(c->future, c);
        EXPECT_EQ(c->row, p.row);
        EXPECT_EQ(c->col, p.col);
        EXPECT_EQ(c->gen, p.gen);
        EXPECT_EQ(find_cell(active_search(), p.row, p.col, p.gen), c);
        EXPECT_EQ(outside_cell_count(active_search()), before + 1);
    }
}

TEST(CellStore, EveryPositionInRangeIsItsTableCell) {
    set_up(3, 5, 3);
    int before = outside_cell_count(active_search());
    EXPECT_EQ(find_cell(active_search(), 0, 0, 0), active_search().lookup_table[0]);
    for (int g = 0; g < 3; ++g) {
        for (int c = 0; c <= 6; ++c) {
            for (int r = 0; r <= 4; ++r) {
                Cell* cell = find_cell(active_search(), r, c, g);
                // The generation runs fastest, then the row, then the column. With 3 + 2 rows and
                // 3 generations, row 2, column 1, generation 1 is entry (1 * 5 + 2) * 3 + 1 = 22.
                EXPECT_EQ(cell, active_search().lookup_table[(c * 5 + r) * 3 + g]);
                EXPECT_EQ(cell->row, r);
                EXPECT_EQ(cell->col, c);
                EXPECT_EQ(cell->gen, g);
                // The border ring is part of the table: its cells are OFF and not free choices
                // from the start, while the cells inside are still unknown.
                bool border = r == 0 || r == 4 || c == 0 || c == 6;
                EXPECT_EQ(cell->state, border ? OFF : UNK) << r << "," << c << "," << g;
                EXPECT_EQ(cell->chosen, border ? 0 : 1);
            }
        }
    }
    // A lookup that took a border position for an outside one would have raised this count.
    EXPECT_EQ(outside_cell_count(active_search()), before);
}

TEST(CellStore, NewCellsStartOffAndLinkedToThemselves) {
    set_up(2, 2, 1);
    Cell* c = new_cell(active_search());
    EXPECT_TRUE(is_dead_space(c));
    EXPECT_EQ(c->chosen, 0);
    // A cell that was not made for a position carries -1 in all three coordinates.
    EXPECT_EQ(c->row, -1);
    EXPECT_EQ(c->col, -1);
    EXPECT_EQ(c->gen, -1);
    EXPECT_EQ(c->near_count, 0);
    EXPECT_EQ(c->leader, 1);
    EXPECT_EQ(c->excluded, 0);
}

TEST(CellStore, RestartTakesAFreshBlockAndReleaseFreesAll) {
    set_up(2, 2, 1);
    Cell* first = new_cell(active_search());
    Cell* second = new_cell(active_search());
    EXPECT_EQ(second, first + 1); // the block still has room
    int blocks = allocated_block_count(active_search());
    restart_store(active_search());
    Cell* third = new_cell(active_search());
    // The old block still had room, yet the restart abandons it. It stays allocated, so the count
    // goes up by one instead of staying level.
    EXPECT_EQ(allocated_block_count(active_search()), blocks + 1);
    EXPECT_NE(third, second + 1);
    EXPECT_EQ(outside_cell_count(active_search()), 0);
    release_cells(active_search());
    EXPECT_EQ(allocated_block_count(active_search()), 0);
    EXPECT_EQ(outside_cell_count(active_search()), 0);
}

TEST(CellStore, RepeatedSetUpsDoNotGrowTheStore) {
    reset_engine_for_test();
    settings.row_count = 80;
    settings.col_count = 132;
    settings.gen_count = 19;
    ASSERT_TRUE(set_up_from_settings());
    const int full = allocated_block_count(active_search());
    // The table with its border needs 82 * 134 * 19 = 208772 cells. The division rounds down, so
    // this is a lower bound on the blocks.
    EXPECT_GE(full, 82 * 134 * 19 / CELL_BLOCK);
    for (int i = 0; i < 25; ++i) {
        // Rows run from 1 to 7 and the translation from -1 to 1, while columns and generations
        // stay as they were. No later table is larger than the first, so at most one extra block
        // is tolerated.
        settings.row_count = 1 + i % 7;
        settings.trans_x = i % 3 - 1;
        ASSERT_TRUE(set_up_from_settings());
        EXPECT_LE(allocated_block_count(active_search()), full + 1) << "set-up " << i;
    }
    for (int i = 0; i < 10; ++i) {
        // From the second round on, the preparation starts with no blocks at all, so this also
        // shows that a released store can be filled again.
        ASSERT_TRUE(prepare_engine_search());
        EXPECT_LE(allocated_block_count(active_search()), full + 1);
        release_cells(active_search());
        EXPECT_EQ(allocated_block_count(active_search()), 0);
    }
}

// A quarter-turn wrap on a wide area (possible only from a dump file) sends most of generation 0
// to positions outside the table: more outside cells than the usual room, each one dead space.
TEST(CellStore, ManyOutsideCellsStayDistinctAndDead) {
    reset_engine_for_test();
    settings.row_count = 80;
    settings.col_count = 132;
    settings.gen_count = 3;
    settings.trans_rotation = 1;
    settings.trans_x = 8;
    settings.trans_y = 8;
    ASSERT_TRUE(prepare_engine_search());
    EXPECT_GT(outside_cell_count(active_search()), MAX_OUTSIDE);
    for (int c = 0; c <= 133; ++c) {
        for (int r = 0; r <= 81; ++r) {
            Cell* c0 = find_cell(active_search(), r, c, 0);
            // If two generation-0 cells shared one past cell, its single future link could lead
            // back to only one of them, and the other would fail here. The loops include the
            // border rows and columns.
            ASSERT_EQ(c0->past->future, c0) << r << "," << c;
            if (!in_lookup_range(active_search(), c0->past->row, c0->past->col, c0->past->gen)) {
                ASSERT_EQ(c0->past->state, OFF);
                ASSERT_EQ(c0->past->nbr[0], c0->past);
            }
        }
    }
}

} // namespace
