// SPDX-License-Identifier: MIT
// The combination of solutions: the cells with the same state in every solution, the cut that
// steers the search away from solutions that change nothing, and its survival in a dump file.
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "control/error_report.h"
#include "control/run_control.h"
#include "engine/combine.h"
#include "engine/search_state.h"
#include "engine/setup.h"
#include "files/dump_file.h"
#include "tests/files/file_test_helpers.h"
#include "tests/support/brute_force.h"
#include "tests/support/engine_driver.h"
#include "tests/support/test_sink.h"

namespace {

using Combination = std::map<std::pair<int, int>, int>; // (row, column) of generation 0 -> state

// A 3 x 3 still-life area set up without the preparation pass, so that the cell states can be
// laid down by hand as if the search had reached a solution. Marks: (1,1) ON and (3,3) OFF are
// fixed, (2,2) excluded, (1,3) frozen, the rest free.
void set_up_marked_area() {
    // Marks go into initial_grid after the search is prepared, so preparation never acts on them;
    // they only decide which cells may join the combination.
    reset_engine_for_test();
    settings.row_count = 3;
    settings.col_count = 3;
    settings.gen_count = 1;
    ASSERT_TRUE(prepare_engine_search());
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row) active_search().initial_grid[0][col][row] = GRID_UNKNOWN;
    }
    // initial_grid is indexed [generation][column][row] from 0, while find_cell takes row, column,
    // generation from 1: the frozen cell (1,3) is therefore [0][2][0].
    active_search().initial_grid[0][0][0] = GRID_ON;
    active_search().initial_grid[0][2][2] = GRID_OFF;
    active_search().initial_grid[0][1][1] = GRID_EXCLUDED;
    active_search().initial_grid[0][2][0] = GRID_FROZEN;
}

// Lays down a solution: '*' ON, '.' OFF, '?' unknown; row 1 first.
void lay_down(const std::vector<std::string>& rows) {
    for (int row = 1; row <= 3; ++row) {
        for (int col = 1; col <= 3; ++col) {
            const char mark = rows[row - 1][col - 1];
            // The state is written directly instead of through set_cell, so the combination's
            // counters do not move and no cut can refuse the value. Any mark other than '*' and
            // '.' counts as unknown.
            find_cell(active_search(), row, col, 0)->state =
                mark == '*' ? ON : (mark == '.' ? OFF : UNK);
        }
    }
}

// Collects the non-zero combined marks, where 0 means that a cell is not in the combination. Must
// run before release_cells, because it reads the live cells. The size comes from the active
// search's own settings, so it also holds for a search that was loaded from a file.
Combination combination_of_cells() {
    Combination combination;
    for (int row = 1; row <= active_search().settings.row_count; ++row) {
        for (int col = 1; col <= active_search().settings.col_count; ++col) {
            const uint8_t combined = find_cell(active_search(), row, col, 0)->combined;
            if (combined != 0) combination[{row, col}] = combined;
        }
    }
    return combination;
}

// Nine cells less the two fixed ones, (1,1) and (3,3), leave seven. The excluded cell (2,2) and
// the frozen cell (1,3) do join.
TEST(Combination, FirstSolutionGivesEveryCellTheUserLeftOpen) {
    set_up_marked_area();
    lay_down({"*.*", "**.", ".*."});
    update_combination(active_search());
    EXPECT_EQ(active_search().own.combining, 1);
    const Combination expected = {{{1, 2}, OFF}, {{1, 3}, ON},  {{2, 1}, ON}, {{2, 2}, ON},
                                  {{2, 3}, OFF}, {{3, 1}, OFF}, {{3, 2}, ON}};
    EXPECT_EQ(combination_of_cells(), expected) << "fixed cells never join";
    EXPECT_EQ(active_search().own.combine_cell_count, 7);
    // The solution is still on the cells, so each of the seven has a state (known) and already has
    // its combined value (none open).
    EXPECT_EQ(active_search().own.combine_cells_known, 7);
    EXPECT_EQ(active_search().own.combine_cells_open, 0);
    release_cells(active_search());
}

// One second solution and what must be left of the combination that the first solution, "*.*"
// "**." ".*.", started. Both solutions keep the fixed cells (1,1) ON and (3,3) OFF.
struct NarrowingCase {
    const char* name;
    std::vector<std::string> second;
    Combination expected;
};

// In the middle case (1,2) is unknown and (2,2) turns from ON to OFF, so two of the seven cells
// leave and five stay. The first case flips all seven, so none stays.
const NarrowingCase NARROWING_CASES[] = {
    {"complementary_solution_leaves_nothing", {"**.", "..*", "*.."}, {}},
    {"differing_and_unknown_cells_leave",
     {"*?*", "*..", ".*."},
     {{{1, 3}, ON}, {{2, 1}, ON}, {{2, 3}, OFF}, {{3, 1}, OFF}, {{3, 2}, ON}}},
    {"equal_solution_keeps_everything",
     {"*.*", "**.", ".*."},
     {{{1, 2}, OFF},
      {{1, 3}, ON},
      {{2, 1}, ON},
      {{2, 2}, ON},
      {{2, 3}, OFF},
      {{3, 1}, OFF},
      {{3, 2}, ON}}},
};

class NarrowingTest : public ::testing::TestWithParam<NarrowingCase> {};

TEST_P(NarrowingTest, LaterSolutionRemovesTheCellsItChanges) {
    const NarrowingCase& c = GetParam();
    set_up_marked_area();
    lay_down({"*.*", "**.", ".*."});
    update_combination(active_search());
    lay_down(c.second);
    // combining is already 1 from the first solution, so this call narrows the combination instead
    // of starting a new one.
    update_combination(active_search());
    EXPECT_EQ(combination_of_cells(), c.expected);
    EXPECT_EQ(active_search().own.combine_cell_count, int(c.expected.size()));
    // A cell that stays has the same state in the second solution, which is now on the cells, so
    // all remaining cells are known and none is open.
    EXPECT_EQ(active_search().own.combine_cells_known, int(c.expected.size()));
    EXPECT_EQ(active_search().own.combine_cells_open, 0);
    release_cells(active_search());
}

INSTANTIATE_TEST_SUITE_P(Solutions, NarrowingTest, ::testing::ValuesIn(NARROWING_CASES),
                         [](const ::testing::TestParamInfo<NarrowingCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name to be unique, hence the style of the case names.
                             return std::string(info.param.name);
                         });

TEST(Combination, ClearingRestartsFromTheNextSolution) {
    set_up_marked_area();
    lay_down({"*.*", "**.", ".*."});
    update_combination(active_search());
    lay_down({"**.", "..*", "*.."});
    update_combination(active_search());
    ASSERT_TRUE(combination_of_cells().empty());
    // An emptied combination still counts as started. Setting this one field to 0 is enough to
    // make the next update take its solution as the first, so the same solution that emptied the
    // combination now fills it with seven cells.
    active_search().own.combining = 0;
    lay_down({"**.", "..*", "*.."});
    update_combination(active_search());
    const Combination expected = {{{1, 2}, ON}, {{1, 3}, OFF}, {{2, 1}, OFF}, {{2, 2}, OFF},
                                  {{2, 3}, ON}, {{3, 1}, ON},  {{3, 2}, OFF}};
    EXPECT_EQ(combination_of_cells(), expected);
    EXPECT_EQ(active_search().own.combine_cell_count, 7);
    release_cells(active_search());
}

TEST(Combination, SettingThatCompletesTheCombinationIsCut) {
    reset_engine_for_test();
    settings.row_count = 3;
    settings.col_count = 3;
    settings.gen_count = 1;
    ASSERT_TRUE(set_up_from_settings());
    Cell* a = find_cell(active_search(), 1, 1, 0);
    Cell* b = find_cell(active_search(), 3, 3, 0);
    Cell* other = find_cell(active_search(), 2, 2, 0);
    // A combination of two cells is built by hand, so the counters must be made to agree with it:
    // two cells, none with a state yet, both open.
    a->combined = ON;
    b->combined = OFF;
    active_search().own.combining = 1;
    active_search().own.combine_cell_count = 2;
    active_search().own.combine_cells_known = 0;
    active_search().own.combine_cells_open = 2;

    // Known counts combination cells that have a state, open those without their combined value. A
    // matching value moves both: known 0 to 1, open 2 to 1.
    ASSERT_TRUE(set_cell(active_search(), a, ON, 1));
    EXPECT_EQ(active_search().own.combine_cells_known, 1);
    EXPECT_EQ(active_search().own.combine_cells_open, 1);
    EXPECT_TRUE(set_cell(active_search(), other, ON, 1))
        << "cells outside the combination are not cut";
    // OFF is this cell's combined value, so open would fall from 1 to 0: a solution from here
    // could remove nothing from the combination.
    EXPECT_FALSE(set_cell(active_search(), b, OFF, 1))
        << "every combination cell would have its combined value";
    back_up(active_search());
    EXPECT_EQ(b->state, UNK);
    EXPECT_EQ(active_search().own.combine_cells_known, 1) << "backing up restores the counters";
    EXPECT_EQ(active_search().own.combine_cells_open, 1);
    EXPECT_TRUE(set_cell(active_search(), b, ON, 1))
        << "a differing value makes a new solution possible";
    // The differing value raises known from 1 to 2 but leaves open at 1. From then on this branch
    // can narrow the combination.
    EXPECT_EQ(active_search().own.combine_cells_known, 2);
    EXPECT_EQ(active_search().own.combine_cells_open, 1);

    // With nothing open every setting is refused.
    active_search().own.combine_cells_open = 0;
    // This cell is outside the combination and is refused all the same, so the refusal depends on
    // the open counter and not on the cell being set. Its state stays unknown without backing up.
    EXPECT_FALSE(set_cell(active_search(), find_cell(active_search(), 2, 1, 0), OFF, 1));
    EXPECT_EQ(find_cell(active_search(), 2, 1, 0)->state, UNK);
    release_cells(active_search());
}

// Runs a combine search to its end the way the search thread does in combine mode; with a dump
// path, it stops after `stop` turns, saves, loads the file into a fresh program state and goes on.
Combination run_combine_search(int stop, const std::string& dump_path) {
    set_combine_box();
    EXPECT_TRUE(prepare_engine_search());
    int turns = 0;
    bool dumped = false;
    for (;;) {
        // Tested before the turn is counted, so it holds once at most: 0 saves before the first
        // search step, and a found solution not yet accepted can be what is saved.
        if (!dump_path.empty() && turns == stop) {
            dumped = true;
            EXPECT_TRUE(reported_ok(write_dump(active_search(), dump_path)));
            // The second write goes to the same path, so the first text has to be kept before it
            // is overwritten.
            const std::string first = file_text(dump_path);
            release_cells(active_search());
            reset_engine_for_test();
            prepare_for_load();
            set_state_file(dump_path);
            EXPECT_TRUE(reported_ok(load_search(settings.state_file_name)));
            EXPECT_TRUE(reported_ok(write_dump(active_search(), dump_path)));
            EXPECT_EQ(file_text(dump_path), first) << "write, load, write must agree";
        }
        ++turns;
        if (active_search().own.search_result == RESULT_PENDING) {
            // Set on every turn and not once before the loop, so that it also applies to the
            // search that a load has put in place. The stop request is cleared on both sides of
            // the call, so none carries over into or out of a step.
            active_search().settings.stop_each_calculation = 1;
            active_search().stop_requested = false;
            active_search().own.search_result = search_loop(active_search());
            active_search().stop_requested = false;
            continue;
        }
        if (active_search().own.search_result == RESULT_FOUND) {
            // Put back to pending before the object is judged: accepted or not, the next turn
            // searches on. A rejected object is neither counted nor combined.
            active_search().own.search_result = RESULT_PENDING;
            if (accept_object(active_search())) {
                active_search().own.solutions_found += 1;
                update_combination(active_search());
            }
            continue;
        }
        // Neither pending nor found: the search is over.
        break;
    }
    EXPECT_EQ(active_search().own.combining, 1);
    // Without this check a stop beyond the last turn would pass without ever having saved or
    // loaded.
    EXPECT_EQ(dumped, !dump_path.empty()) << "the search ended before the stopping point";
    Combination combination = combination_of_cells();
    release_cells(active_search());
    return combination;
}

TEST(Combination, CombineSearchFindsTheCellsCommonToEveryStillLife) {
    // Every still life of the 4 x 4 box with (1, 1) ON and (2, 2) OFF, enumerated independently.
    BoxQuery query;
    const std::vector<BoxMask> lifes = box_objects(query, [](BoxMask mask) {
        return (mask & box_bit(4, 1, 1)) != 0 && (mask & box_bit(4, 2, 2)) == 0;
    });
    // With a single object every cell would be common to all, and with none both flags below would
    // stay true.
    ASSERT_GE(lifes.size(), 2u);
    Combination expected;
    for (int row = 1; row <= 4; ++row) {
        for (int col = 1; col <= 4; ++col) {
            if ((row == 1 && col == 1) || (row == 2 && col == 2)) continue; // fixed by the user
            const BoxMask bit = box_bit(4, row, col);
            bool all_on = true;
            bool all_off = true;
            // The conditional picks which flag to clear: a live cell disproves all_off, a dead one
            // all_on. A cell live in one object and dead in another loses both and is left out.
            for (BoxMask mask : lifes) (mask & bit ? all_off : all_on) = false;
            if (all_on) expected[{row, col}] = ON;
            if (all_off) expected[{row, col}] = OFF;
        }
    }
    ASSERT_FALSE(expected.empty()) << "the case should leave a combination";

    // No path means no save. The cut may skip objects that agree with the whole combination, but
    // those would remove nothing, so the result still equals the one from the full enumeration.
    EXPECT_EQ(run_combine_search(-1, ""), expected);

    // Saved and loaded at several points, the search ends with the same combination: before the
    // first step, with the first solution pending, with a combination to carry, near the end.
    const std::string path = scratch_path("combine.qrd");
    for (int stop : {0, 2, 3, 8, 16, 17}) {
        // Names the stopping point in failures reported from inside the helper too.
        SCOPED_TRACE("stopped after " + std::to_string(stop) + " turns");
        EXPECT_EQ(run_combine_search(stop, path), expected);
    }
    std::remove(path.c_str());
}

} // namespace

namespace {

TEST(Combination, DumpCarriesTheCombinationAndMarksTheStack) {
    // The combine search of the test above, stopped after its second solution.
    const std::string path = scratch_path("combine_layout.qrd");
    std::string text;
    reset_engine_for_test();
    settings.row_count = 4;
    settings.col_count = 4;
    settings.gen_count = 1;
    settings.combine_only = 1;
    mark_grid({"*???", "?.??", "????", "????"});
    ASSERT_TRUE(prepare_engine_search());
    // Stops right after the second accepted solution, while the search still has settings on its
    // stack to be written.
    while (active_search().own.solutions_found < 2) {
        if (active_search().own.search_result == RESULT_PENDING) {
            active_search().settings.stop_each_calculation = 1;
            active_search().stop_requested = false;
            active_search().own.search_result = search_loop(active_search());
            active_search().stop_requested = false;
        } else {
            // Any other result means the search ended before its second solution.
            ASSERT_EQ(active_search().own.search_result, RESULT_FOUND);
            active_search().own.search_result = RESULT_PENDING;
            if (accept_object(active_search())) {
                active_search().own.solutions_found += 1;
                update_combination(active_search());
            }
        }
    }
    const Combination combination = combination_of_cells();
    ASSERT_FALSE(combination.empty());
    EXPECT_TRUE(reported_ok(write_dump(active_search(), path)));

    Combination in_file;
    int stack_lines = 0;
    for (const std::string& line : text_lines(file_text(path))) {
        int row = 0, col = 0, gen = 0, on = 0, free_flag = 0;
        char mark = 0;
        if (line[0] == 'F') {
            ASSERT_EQ(std::sscanf(line.c_str(), "F %d %d %d %d", &row, &col, &gen, &on), 4);
            // sscanf accepts any amount of white space, so the exact spacing is compared
            // separately: (1,3) ON in generation 0 must read "F   1   3  0 1 " and a line end.
            EXPECT_EQ(line, "F   " + std::to_string(row) + "   " + std::to_string(col) + "  " +
                                std::to_string(gen) + " " + std::to_string(on) + " \n");
            in_file[{row, col}] = on ? ON : OFF;
        }
        if (line[0] == 'S') {
            ++stack_lines;
            // The space before %c skips blanks, so the mark itself is read and not the separator.
            ASSERT_EQ(std::sscanf(line.c_str(), "S %d %d %d %d %d %c", &row, &col, &gen, &on,
                                  &free_flag, &mark),
                      6);
            const uint8_t state = on ? ON : OFF;
            const auto combined = combination.find({row, col});
            // '.' is a cell outside the combination, '=' one set to its combined value, '!' one
            // set against it. If (1,3) is combined ON, a stack line setting it OFF must end in
            // '!'.
            const char expected = combined == combination.end() ? '.'
                                  : combined->second == state   ? '='
                                                                : '!';
            EXPECT_EQ(mark, expected) << line;
        }
    }
    // Guards the mark check above, which would pass unnoticed if the file had no stack lines.
    EXPECT_GT(stack_lines, 0);
    EXPECT_EQ(in_file, combination);
    release_cells(active_search());
    std::remove(path.c_str());
}

} // namespace
