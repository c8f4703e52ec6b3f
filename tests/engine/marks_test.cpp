// SPDX-License-Identifier: MIT
// Searches shaped by the user's marks: parents of a given pattern, frozen and excluded cells,
// and fixed cells in later generations, each checked against exhaustive enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/cell.h"
#include "engine/settings.h"
#include "tests/support/brute_force.h"
#include "tests/support/engine_driver.h"
#include "tests/support/test_sink.h"

namespace {

// Every pattern of a rows x cols box (as a mask) whose next generation is exactly `child`,
// with nothing born outside the box.
std::vector<BoxMask> parents_of(const CellSet& child, int rows, int cols) {
    std::vector<BoxMask> parents;
    for (BoxMask mask = 0; mask < (BoxMask(1) << (rows * cols)); ++mask) {
        if (step_life(cells_of_mask(mask, cols), conway_rule()) == child) parents.push_back(mask);
    }
    return parents;
}

void set_size(int rows, int cols, int gens) {
    settings.row_count = rows;
    settings.col_count = cols;
    settings.gen_count = gens;
}

TEST(Marks, ParentsOfAFullyMarkedPatternAreExactlyItsPredecessorsInTheBox) {
    const std::vector<std::string> children[] = {
        {"....", ".**.", ".**.", "...."},
        {"....", ".*..", ".*..", ".*.."},
        {"....", "....", "....", "...."},
    };
    for (const auto& child : children) {
        reset_engine_for_test();
        settings.parents_only = 1;
        set_size(4, 4, 2);
        mark_grid(child, 1);
        SearchRun run = run_engine_search();
        ASSERT_TRUE(run.finished);
        CellSet wanted = cells_from_picture(child);
        for (const FoundObject& o : run.objects) {
            EXPECT_EQ(o.phases[1], wanted);
            EXPECT_EQ(step_life(o.phases[0], conway_rule()), wanted) << "not a parent:\n"
                                                                     << picture_of(o.phases[0]);
        }
        EXPECT_EQ(run.sorted_masks(), parents_of(wanted, 4, 4)) << picture_of(wanted);
    }
}

TEST(Marks, ParentsOnlyLeavesGenerationZeroUnlinkedToTheLast) {
    // Three generations: generation 0 leads to 1 and 2, but need not follow from 2.
    reset_engine_for_test();
    settings.parents_only = 1;
    set_size(4, 4, 3);
    mark_grid({"....", ".**.", ".**.", "...."}, 2);
    SearchRun run = run_engine_search();
    ASSERT_TRUE(run.finished);
    size_t expected = 0;
    CellSet block = cells_from_picture({"....", ".**.", ".**.", "...."});
    for (BoxMask mask = 0; mask < (1u << 16); ++mask) {
        CellSet g0 = cells_of_mask(mask, 4);
        CellSet g1 = step_life(g0, conway_rule());
        bool inside = std::all_of(g1.begin(), g1.end(), [](auto p) {
            return p.first >= 1 && p.first <= 4 && p.second >= 1 && p.second <= 4;
        });
        if (inside && step_life(g1, conway_rule()) == block) ++expected;
    }
    EXPECT_EQ(run.objects.size(), expected);
    for (const FoundObject& o : run.objects) {
        EXPECT_EQ(step_life(o.phases[0], conway_rule()), o.phases[1]);
        EXPECT_EQ(step_life(o.phases[1], conway_rule()), block);
    }
}

TEST(Marks, FrozenCellsKeepOneStateInEveryGeneration) {
    reset_engine_for_test();
    set_size(4, 4, 2);
    for (int g = 0; g < 2; ++g) {
        view_grid[g][1][1] = GRID_FROZEN; // row 2, column 2
        view_grid[g][2][0] = GRID_FROZEN; // row 1, column 3
    }
    SearchRun run = run_engine_search();
    ASSERT_TRUE(run.finished);
    BoxQuery q;
    q.period = 2;
    std::vector<BoxMask> expected = box_objects(q, [](BoxMask mask) {
        BoxMask next = mask_of_cells(step_life(cells_of_mask(mask, 4), conway_rule()), 4);
        BoxMask frozen = box_bit(4, 2, 2) | box_bit(4, 1, 3);
        return (mask & frozen) == (next & frozen);
    });
    EXPECT_EQ(run.sorted_masks(), expected);
    for (const FoundObject& o : run.objects) EXPECT_EQ(search_object_fault(o), "");
}

TEST(Marks, FixedCellsInALaterGenerationHoldInEveryObject) {
    reset_engine_for_test();
    set_size(4, 4, 2);
    mark_grid({"?..?", "????", "?*??", "????"}, 1);
    SearchRun run = run_engine_search();
    ASSERT_TRUE(run.finished);
    BoxQuery q;
    q.period = 2;
    std::vector<BoxMask> expected = box_objects(q, [](BoxMask mask) {
        CellSet next = step_life(cells_of_mask(mask, 4), conway_rule());
        return next.count({3, 2}) == 1 && next.count({1, 2}) == 0 && next.count({1, 3}) == 0;
    });
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(run.sorted_masks(), expected);
}

// An excluded cell is never chosen, so an object may be reported with excluded cells still
// unknown: a family of patterns. Every family must hold at least one real object, and together
// the families must hold every object of the box.
TEST(Marks, ExcludedCellsLeftUnknownStandForEveryValidCompletion) {
    reset_engine_for_test();
    set_size(4, 4, 1);
    mark_grid({"????", "?x??", "????", "??x?"});
    SearchRun run = run_engine_search();
    ASSERT_TRUE(run.finished);
    std::set<BoxMask> covered;
    for (const FoundObject& o : run.objects) {
        std::vector<std::pair<int, int>> open(o.unknown[0].begin(), o.unknown[0].end());
        bool any = false;
        for (uint32_t pick = 0; pick < (1u << open.size()); ++pick) {
            CellSet completion = o.phases[0];
            for (size_t i = 0; i < open.size(); ++i) {
                if (pick & (1u << i)) completion.insert(open[i]);
            }
            if (object_fault(completion, 1, WrapChoice{}, 4, 4, conway_rule()).empty()) {
                any = true;
                covered.insert(mask_of_cells(completion, 4));
            }
        }
        EXPECT_TRUE(any) << "no completion is an object:\n" << picture_of(o.phases[0]);
    }
    std::vector<BoxMask> all = box_objects(BoxQuery{});
    EXPECT_EQ(std::vector<BoxMask>(covered.begin(), covered.end()), all);
}

} // namespace
