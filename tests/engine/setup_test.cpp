// SPDX-License-Identifier: MIT
// The web of cells: neighbours, symmetry rings, the wrap from the last generation, freezing and
// the range check.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <tuple>
#include <vector>

#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "engine/setup.h"
#include "tests/support/engine_driver.h"
#include "tests/support/test_sink.h"

namespace {

using Position = std::tuple<int, int, int>; // row, column, generation

// The order is row, column, generation, matching the arguments of find_cell, so positions can be
// compared by value instead of by cell address.
Position position_of(const Cell* c) {
    return {c->row, c->col, c->gen};
}

// Follows next_in_ring until it is back at the start, so a cell linked to itself gives a ring of
// one. The step limit ends the walk if the links run into a loop that misses the start; the set
// then holds what was visited and the caller's comparison can fail instead of hanging.
std::set<Position> ring_of(const Cell* start) {
    std::set<Position> ring;
    const Cell* c = start;
    int steps = 0;
    do {
        ring.insert(position_of(c));
        c = c->next_in_ring;
    } while (c != start && ++steps < 100000);
    return ring;
}

// Counts the start cell as well, since the body runs before the test. There is no step limit here,
// so the ring must lead back to its start.
int leaders_in_ring(const Cell* start) {
    int leaders = 0;
    const Cell* c = start;
    do {
        leaders += c->leader;
        c = c->next_in_ring;
    } while (c != start);
    return leaders;
}

// One byte for each symmetry: bit b is set when image b, as numbered by symmetry_image, belongs to
// the symmetry.
const uint8_t* const IMAGE_SETS = SYMMETRY_IMAGE_SETS;

// Sets up an area with the settings made so far.
void set_up_area(int rows, int cols, int gens) {
    // Only the sizes are set here. Symmetry and transform settings must be made after the engine
    // reset and before this call, because the web is built from them.
    settings.row_count = rows;
    settings.col_count = cols;
    settings.gen_count = gens;
    // The rule is parsed before the web is set up. A failed ASSERT returns only from this helper,
    // not from the test that called it.
    ASSERT_TRUE(parse_rule(active_search(), settings.rule_string));
    ASSERT_TRUE(set_up_from_settings());
}

TEST(SetUp, SymmetryTablesAreTheKnownImageSets) {
    for (int s = 0; s < SYMMETRY_COUNT; ++s) {
        EXPECT_EQ(SYMMETRY_IMAGE_MASKS[s], IMAGE_SETS[s]) << s;
        // 0x66 selects images 1, 2, 5 and 6. A symmetry needs a square area exactly when its set
        // contains one of these.
        EXPECT_EQ(symmetry_needs_square(s), (IMAGE_SETS[s] & 0x66) != 0) << s;
    }
}

// Works out each cell's orbit from the image set and compares it with the ring the engine linked.
// The sizes include odd and even sides, single rows and columns and a lone cell, where several
// images fall on the same cell.
TEST(SetUp, RingsAreExactlyTheOrbitsWithOneLeaderEach) {
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {5, 5}, {6, 6}, {7, 7},
                                         {4, 7}, {5, 6}, {3, 8}, {1, 4}, {6, 1}};
    for (auto [rows, cols] : sizes) {
        for (int sym = 0; sym < SYMMETRY_COUNT; ++sym) {
            if (rows != cols && symmetry_needs_square(sym)) continue;
            reset_engine_for_test();
            settings.symmetry = sym;
            set_up_area(rows, cols, 2);
            int faults = 0;
            for (int g = 0; g < 2; ++g) {
                for (int r = 1; r <= rows; ++r) {
                    for (int c = 1; c <= cols; ++c) {
                        // A set is needed because images can coincide: the centre (3,3) of a 5 by
                        // 5 area maps to itself under every mirror and rotation, so its orbit has
                        // one cell. The generation is part of the position, so a ring that strayed
                        // into another generation fails too.
                        std::set<Position> orbit;
                        for (int bit = 0; bit < 8; ++bit) {
                            if (IMAGE_SETS[sym] & (1 << bit)) {
                                auto [ir, ic] = symmetry_image(bit, rows, cols, r, c);
                                orbit.insert({ir, ic, g});
                            }
                        }
                        const Cell* cell = find_cell(active_search(), r, c, g);
                        // The count goes up only on a mismatch, because && skips the increment
                        // otherwise. The three checks share it, so at most four failures are
                        // printed for one area and symmetry.
                        if (ring_of(cell) != orbit && ++faults < 5) {
                            ADD_FAILURE()
                                << "symmetry " << sym << ", " << rows << "x" << cols
                                << ": ring of (" << r << "," << c << "," << g << ") has "
                                << ring_of(cell).size() << " cells, orbit " << orbit.size();
                        }
                        // Only generation-0 rings feed the counters the limits watch.
                        if (cell->counted != (g == 0 ? 1 : 0) && ++faults < 5) {
                            ADD_FAILURE()
                                << "symmetry " << sym << ", " << rows << "x" << cols << ": (" << r
                                << "," << c << "," << g << ") counted " << int{cell->counted};
                        }
                        // The sum over the whole ring is checked from each of its cells, so both a
                        // missing and a second leader are caught.
                        if (leaders_in_ring(cell) != 1 && ++faults < 5) {
                            ADD_FAILURE() << "symmetry " << sym << ", " << rows << "x" << cols
                                          << ": ring of (" << r << "," << c << "," << g << ") has "
                                          << leaders_in_ring(cell) << " leaders";
                        }
                    }
                }
            }
        }
    }
}

TEST(SetUp, NeighboursAndGenerationsAreLinkedBothWays) {
    reset_engine_for_test();
    set_up_area(3, 4, 3);
    // The offsets run row by row from upper left to lower right, leaving out the cell itself.
    // Opposite directions therefore have indices that add up to 7, such as 0 for (-1,-1) and 7 for
    // (1,1), which is why nbr[7 - i] must lead back. At the edge of the area this also checks
    // links from border cells.
    const int dr[] = {-1, -1, -1, 0, 0, 1, 1, 1};
    const int dc[] = {-1, 0, 1, -1, 1, -1, 0, 1};
    for (int g = 0; g < 3; ++g) {
        for (int r = 1; r <= 3; ++r) {
            for (int c = 1; c <= 4; ++c) {
                Cell* cell = find_cell(active_search(), r, c, g);
                for (int i = 0; i < 8; ++i) {
                    EXPECT_EQ(cell->nbr[i], find_cell(active_search(), r + dr[i], c + dc[i], g));
                    EXPECT_EQ(cell->nbr[i]->nbr[7 - i], cell);
                }
                // Generations form a cycle of three. Adding 2 modulo 3 steps back by one without
                // going negative: the past of generation 0 is generation 2.
                EXPECT_EQ(cell->future, find_cell(active_search(), r, c, (g + 1) % 3));
                EXPECT_EQ(cell->past, find_cell(active_search(), r, c, (g + 2) % 3));
            }
        }
    }
    // A border cell that is not next to the area links only to itself.
    Cell* corner = find_cell(active_search(), 0, 0, 1);
    // Of the eight positions around (0,0), only (1,1) lies in the area, and it is the last
    // direction, index 7.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(corner->nbr[i], corner);
    EXPECT_EQ(corner->nbr[7], find_cell(active_search(), 1, 1, 1));
}

// The smallest web: with one generation, the cell is its own past and future.
TEST(SetUp, OneCellWithPeriodOne) {
    reset_engine_for_test();
    set_up_area(1, 1, 1);
    Cell* cell = find_cell(active_search(), 1, 1, 0);
    EXPECT_EQ(cell->past, cell);
    EXPECT_EQ(cell->future, cell);
    // A set of pointers shows that the eight border cells are separate, not one shared dead cell.
    // They must be OFF and not marked as chosen.
    std::set<const Cell*> around(cell->nbr, cell->nbr + 8);
    EXPECT_EQ(around.size(), 8u);
    for (const Cell* n : cell->nbr) {
        EXPECT_EQ(n->state, OFF);
        EXPECT_EQ(n->chosen, 0);
    }
}

TEST(SetUp, TheWrapLinksGenerationZeroToTheMappedLastGeneration) {
    // A move of 8 exceeds every side used here, so each source cell then lies outside the area and
    // must still be found in the web.
    const std::pair<int, int> moves[] = {{0, 0}, {1, 0}, {0, -1}, {2, 1}, {-3, 2}, {8, -8}};
    const std::pair<int, int> sizes[] = {{5, 5}, {4, 6}, {6, 3}};
    for (int choice = 0; choice < 8; ++choice) {
        // The choice number packs both parts: 6 gives rotation 2 with flip 1.
        WrapChoice wrap;
        wrap.rotation = choice % 4;
        wrap.flip = choice / 4;
        for (auto [rows, cols] : sizes) {
            bool quarter = wrap.rotation % 2 == 1;
            // A quarter turn swaps rows and columns, so it is tried only on the square size.
            if (quarter && rows != cols) continue;
            for (auto [dx, dy] : moves) {
                for (int gens : {1, 3}) {
                    reset_engine_for_test();
                    // The same values go to two places: the engine links its web from settings,
                    // while transform_cell works out the expected source from wrap.
                    settings.trans_rotation = wrap.rotation;
                    settings.trans_flip = wrap.flip;
                    settings.trans_x = wrap.dx = dx;
                    settings.trans_y = wrap.dy = dy;
                    set_up_area(rows, cols, gens);
                    // The range takes in the border, rows 0 and rows + 1 and likewise for columns.
                    // There, only the two-way link is checked; the mapped position is compared for
                    // cells inside the area.
                    for (int r = 0; r <= rows + 1; ++r) {
                        for (int c = 0; c <= cols + 1; ++c) {
                            Cell* c0 = find_cell(active_search(), r, c, 0);
                            SCOPED_TRACE(testing::Message()
                                         << "transform " << choice << ", move " << dx << "," << dy
                                         << ", " << rows << "x" << cols << ", period " << gens
                                         << ", cell " << r << "," << c);
                            EXPECT_EQ(c0->past->future, c0);
                            if (r == 0 || r == rows + 1 || c == 0 || c == cols + 1) continue;
                            auto [tr, tc] = transform_cell(wrap, rows, cols, r, c);
                            // The move is added after the transform, dy to the row and dx to the
                            // column. With a period of 1, gens - 1 is 0, so the link stays within
                            // the single generation.
                            EXPECT_EQ(c0->past,
                                      find_cell(active_search(), tr + dy, tc + dx, gens - 1));
                        }
                    }
                }
            }
        }
    }
}

// Fixed positions worked out by hand, so these links are checked without relying on
// transform_cell.
TEST(SetUp, KnownWrapLinks) {
    // Rotate 180 on 4 x 4: (1, 1) comes from (4, 4).
    reset_engine_for_test();
    settings.trans_rotation = 2;
    set_up_area(4, 4, 2);
    EXPECT_EQ(find_cell(active_search(), 1, 1, 0)->past, find_cell(active_search(), 4, 4, 1));
    EXPECT_EQ(find_cell(active_search(), 4, 4, 1)->future, find_cell(active_search(), 1, 1, 0));

    // One cell to the right: (3, 1) comes from (3, 2); the right border from dead space.
    reset_engine_for_test();
    settings.trans_x = 1;
    set_up_area(5, 6, 2);
    EXPECT_EQ(find_cell(active_search(), 3, 1, 0)->past, find_cell(active_search(), 3, 2, 1));
    // Column 7 is the right border of a 6-column area, and the move takes its source one further,
    // to column 8. The web must have a cell there as well, and it must be OFF.
    Cell* beyond = find_cell(active_search(), 3, 7, 0)->past;
    EXPECT_EQ(beyond->col, 8);
    EXPECT_EQ(beyond->state, OFF);
    EXPECT_EQ(beyond, find_cell(active_search(), 3, 8, 1));
}

// The ring size is the number of symmetry images times the three generations. Row 1, column 2 of a
// 4 by 5 area lies on neither mirror axis, so one mirror gives 2 x 3 = 6 cells and both give 4 x 3
// = 12.
TEST(SetUp, AFrozenPositionIsOneRingOfAllGenerations) {
    struct Case {
        int symmetry;
        size_t ring_size;
    };
    for (Case c : {Case{SYM_NONE, 3}, Case{SYM_MIRROR_X, 6}, Case{SYM_MIRROR_BOTH, 12}}) {
        reset_engine_for_test();
        settings.row_count = 4;
        settings.col_count = 5;
        settings.gen_count = 3;
        settings.symmetry = c.symmetry;
        for (int g = 0; g < 3; ++g) view_grid[g][1][0] = GRID_FROZEN; // row 1, column 2
        // The whole preparation is run here instead of set_up_area, since the frozen marks are in
        // the view grid and not in the settings.
        ASSERT_TRUE(prepare_engine_search());
        Cell* cell = find_cell(active_search(), 1, 2, 0);
        EXPECT_EQ(ring_of(cell).size(), c.ring_size) << c.symmetry;
        // Joining the generations leaves one leader for each of them, so the count stays 3 however
        // many images the symmetry adds.
        EXPECT_EQ(leaders_in_ring(cell), 3) << c.symmetry;
        // Its later generations are tied to generation 0 and its counters.
        const Cell* m = cell;
        do {
            EXPECT_EQ(m->counted, 1) << c.symmetry;
            m = m->next_in_ring;
        } while (m != cell);
    }
}

TEST(SetUp, OutOfRangeSizesAreRefusedAndTheOldWebStays) {
    struct Case {
        int rows, cols, gens, trans_x, trans_y;
    };
    // Each case breaks one value and keeps the others legal, so the refusal can only come from
    // that value. The limits are tried one step beyond, and INT_MIN is included because its
    // negation doesn't fit in an int: a check built on the absolute value would overflow.
    const Case cases[] = {{0, 5, 2, 0, 0},
                          {MAX_ROWS + 1, 5, 2, 0, 0},
                          {5, 0, 2, 0, 0},
                          {5, MAX_COLS + 1, 2, 0, 0},
                          {5, 5, 0, 0, 0},
                          {5, 5, MAX_GENS + 1, 0, 0},
                          {5, 5, 2, MAX_SHIFT + 1, 0},
                          {5, 5, 2, 0, -MAX_SHIFT - 1},
                          {-4, 5, 2, 0, 0},
                          {5, 5, -1, 0, 0},
                          {5, 5, 2, INT_MIN, 0},
                          {5, 5, 2, 0, INT_MIN}};
    for (const Case& c : cases) {
        reset_engine_for_test();
        // A valid web is built first so that there is something to preserve. Its first table entry
        // and block count are recorded, and must be the same after the refusal.
        set_up_area(3, 3, 2);
        Cell* before = active_search().lookup_table[0];
        int blocks = allocated_block_count(active_search());
        // Dropping earlier reports makes the count below stand for the refused call alone.
        reports.clear();
        settings.row_count = c.rows;
        settings.col_count = c.cols;
        settings.gen_count = c.gens;
        settings.trans_x = c.trans_x;
        settings.trans_y = c.trans_y;
        EXPECT_FALSE(set_up_from_settings());
        // ASSERT is needed here because the next line reads errors[0], which must not happen on an
        // empty list.
        ASSERT_EQ(reports.errors.size(), 1u);
        EXPECT_EQ(reports.errors[0], "ROW, COL, GEN, or TRANS out of range");
        EXPECT_EQ(active_search().lookup_table[0], before);
        EXPECT_EQ(allocated_block_count(active_search()), blocks);
    }
}

} // namespace
