// The search order and the choosers: the order the sort keys promise, the empty list, and the
// fact that no option of the order changes which objects a search finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/order.h"
#include "engine/rules.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "tests/support/brute_force.h"
#include "tests/support/engine_driver.h"

namespace {

// A prepared search of the given size with the settings made so far.
void prepare(int rows, int cols, int gens) {
    ASSERT_TRUE(prepare_box_search(rows, cols, gens));
}

std::vector<Cell*> search_list() {
    std::vector<Cell*> list;
    for (Cell* c = active_search().search_position; c && list.size() < 100000; c = c->search_next) {
        list.push_back(c);
    }
    return list;
}

TEST(SearchOrder, DefaultsGoColumnByColumnOuterRowsFirstLowerGenerationFirst) {
    reset_engine_for_test();
    prepare(6, 4, 3);
    std::vector<Cell*> list = search_list();
    // Every unknown leader is listed once.
    size_t unknown = 0;
    for (int g = 0; g < 3; ++g) {
        for (int c = 1; c <= 4; ++c) {
            for (int r = 1; r <= 6; ++r) {
                const Cell* cell = find_cell(active_search(), r, c, g);
                unknown += cell->leader && cell->state == UNK && !cell->excluded;
            }
        }
    }
    EXPECT_EQ(list.size(), unknown);
    for (size_t i = 1; i < list.size(); ++i) {
        const Cell* a = list[i - 1];
        const Cell* b = list[i];
        ASSERT_LE(a->col, b->col) << i;
        if (a->col == b->col) {
            int da = std::abs(a->row - 3), db = std::abs(b->row - 3); // middle row (6 + 1) / 2
            ASSERT_GE(da, db) << "rows " << a->row << ", " << b->row;
            if (a->row == b->row) {
                ASSERT_LT(a->gen, b->gen);
            }
        }
    }
}

TEST(SearchOrder, ParentsOnlyTakesTheLastGenerationFirst) {
    reset_engine_for_test();
    settings.parents_only = 1;
    prepare(4, 3, 3);
    std::vector<Cell*> list = search_list();
    ASSERT_FALSE(list.empty());
    for (size_t i = 1; i < list.size(); ++i) {
        const Cell* a = list[i - 1];
        const Cell* b = list[i];
        if (a->row == b->row && a->col == b->col) {
            EXPECT_GT(a->gen, b->gen) << a->row << "," << a->col;
        }
    }
}

TEST(SearchOrder, AnEmptyListGivesNoCellToEveryChooser) {
    reset_engine_for_test();
    mark_grid({"....", "....", "...."});
    prepare(3, 4, 1);
    EXPECT_EQ(active_search().search_position, nullptr);
    EXPECT_EQ(choose_first_unknown(active_search()), nullptr);
    EXPECT_EQ(choose_near_previous(active_search()), nullptr);
    EXPECT_EQ(choose_greatest_impact(active_search()), nullptr);
}

TEST(SearchOrder, ImpactWindowZeroTakesTheFirstUnknownCell) {
    reset_engine_for_test();
    settings.impact_window = 0;
    prepare(5, 5, 2);
    Cell* first = active_search().search_position;
    ASSERT_NE(first, nullptr);
    active_search().preferred_state = ON;
    EXPECT_EQ(choose_greatest_impact(active_search()), first);
    EXPECT_EQ(active_search().preferred_state, 0);
}

TEST(SearchOrder, ImpactTrialsLeaveTheCellsAsTheyWere) {
    reset_engine_for_test();
    settings.symmetry = SYM_MIRROR_Y;
    settings.max_on_per_col = 2;
    prepare(6, 6, 2);
    ASSERT_TRUE(try_state(active_search(), ON, active_search().search_position, 1));
    EngineSnapshot before = snapshot_engine();
    int measured = 0;
    for (Cell* c = active_search().search_position; c; c = c->search_next) {
        if (c->state != UNK) continue;
        measure_impact(active_search(), c);
        ++measured;
        ASSERT_EQ(snapshot_difference(before, snapshot_engine()), "") << measured;
    }
    EXPECT_GT(measured, 0);
    EXPECT_NE(choose_greatest_impact(active_search()), nullptr);
}

TEST(SearchOrder, FirstStateFollowsTheAdjacentGenerationsWhenAsked) {
    reset_engine_for_test();
    settings.try_impact_first = 0;
    settings.try_on_if_adjacent_on = 1;
    prepare(5, 5, 3);
    Cell* c = find_cell(active_search(), 3, 3, 1);
    ASSERT_EQ(c->state, UNK);
    EXPECT_EQ(first_state(active_search(), c), OFF);
    ASSERT_TRUE(set_cell(active_search(), find_cell(active_search(), 3, 3, 0), ON, 1));
    EXPECT_EQ(first_state(active_search(), c), ON);
    active_search().settings.try_on_if_adjacent_on = 0;
    EXPECT_EQ(first_state(active_search(), c), OFF);
}

// Which objects exist does not depend on the order in which the search decides cells.
TEST(SearchOrder, NoOrderOptionChangesWhatIsFound) {
    struct OrderCase {
        const char* name;
        std::function<void()> set;
    };
    const OrderCase orders[] = {
        {"impact first", [] {}},
        {"impact, OFF preferred", [] { settings.impact_prefer_on = 0; }},
        {"impact, small window",
         [] {
             settings.impact_window = 3;
             settings.impact_threshold = 0;
         }},
        {"first unknown", [] { settings.try_impact_first = 0; }},
        {"near previous",
         [] {
             settings.try_impact_first = 0;
             settings.try_near_first = 1;
         }},
        {"all orders of keys",
         [] {
             settings.try_impact_first = 0;
             settings.sort_all_gens_first = 0;
             settings.sort_diagonal = 1;
             settings.sort_wide = 1;
         }},
        {"knightship, middle first",
         [] {
             settings.try_impact_first = 0;
             settings.sort_knightship = 1;
             settings.sort_middle_first = 1;
             settings.try_on_if_adjacent_on = 1;
         }},
    };
    struct Box {
        const char* name;
        int rows, cols, period, dx, dy;
    };
    const Box boxes[] = {{"period 2, 4x4", 4, 4, 2, 0, 0}, {"gliders 4x4", 4, 4, 4, 1, 1}};
    for (const Box& box : boxes) {
        BoxQuery q;
        q.rows = box.rows;
        q.cols = box.cols;
        q.period = box.period;
        q.wrap.dx = box.dx;
        q.wrap.dy = box.dy;
        std::vector<BoxMask> expected = box_objects(q);
        for (const OrderCase& order : orders) {
            reset_engine_for_test();
            settings.row_count = box.rows;
            settings.col_count = box.cols;
            settings.gen_count = box.period;
            settings.trans_x = box.dx;
            settings.trans_y = box.dy;
            order.set();
            SearchRun run = run_engine_search();
            ASSERT_TRUE(run.finished) << box.name << ", " << order.name;
            EXPECT_EQ(run.sorted_masks(), expected) << box.name << ", " << order.name;
        }
    }
}

} // namespace
