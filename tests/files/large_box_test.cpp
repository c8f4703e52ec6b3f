// SPDX-License-Identifier: MIT
// Boxes beyond the sizes earlier versions fixed (80 rows, 132 columns, period 19): the search
// finds real objects in them, their state files are of the version that says so and load back to
// the same search, a box too large for memory is refused before anything is allocated, and a
// small box costs a small record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "engine/setup.h"
#include "files/dump_file.h"
#include "tests/files/file_test_helpers.h"
#include "tests/support/engine_driver.h"
#include "tests/support/life.h"
#include "tests/support/test_sink.h"

namespace {

// Generation 0 of a box `cols` wide: free in its first `window` columns, OFF beyond them.
std::vector<std::string> window_marks(int rows, int cols, int window) {
    const std::string row =
        std::string(size_t(window), '?') + std::string(size_t(cols - window), '.');
    return std::vector<std::string>(size_t(rows), row);
}

// A glider's box 150 columns wide: generation 0 free in its first five columns, the later
// generations (where it moves a column) in the first eight; OFF beyond.
void mark_glider_window() {
    mark_grid(window_marks(5, 150, 5), 0);
    for (int gen = 1; gen < 4; ++gen) mark_grid(window_marks(5, 150, 8), gen);
}

// Sorted generation-0 cells of every object, to compare two runs whatever their order.
std::vector<CellSet> generation_zero_sets(const SearchRun& run) {
    std::vector<CellSet> sets;
    for (const FoundObject& o : run.objects) sets.push_back(o.phases[0]);
    std::sort(sets.begin(), sets.end());
    return sets;
}

// Every object is real (the independent stepper takes it back to itself, moved, after the
// period) and at least one has `min_cells` cells in generation 0.
void expect_real_objects(const SearchRun& run, const char* name, size_t min_cells) {
    ASSERT_TRUE(run.finished) << name;
    bool large_enough = false;
    for (const FoundObject& o : run.objects) {
        EXPECT_EQ(search_object_fault(o), "") << name;
        if (o.phases[0].size() >= min_cells) large_enough = true;
    }
    EXPECT_TRUE(large_enough) << name << ": " << run.objects.size() << " objects";
}

TEST(LargeBox, BoxesBeyondTheClassicLimitsFindRealObjects) {
    // A glider in a box 150 columns wide, generation 0 free in its first five columns.
    reset_engine_for_test();
    set_box_settings(5, 150, 4, move(1, 1), SYM_NONE);
    fit_view_grid();
    mark_glider_window();
    expect_real_objects(run_engine_search(), "glider, 150 columns", 5);

    // Period 24: a blinker drawn in generation 0 repeats after 24 generations when subperiods
    // are asked for; the other 23 generations are the search's to fill.
    reset_engine_for_test();
    set_box_settings(3, 3, 24, move(0, 0), SYM_NONE);
    settings.find_subperiods = 1;
    fit_view_grid();
    mark_grid({".*.", ".*.", ".*."});
    expect_real_objects(run_engine_search(), "blinker, period 24", 3);
}

TEST(LargeBox, ALargeBoxIsSavedAsTheNewVersionAndLoadsBackToTheSameSearch) {
    reset_engine_for_test();
    set_box_settings(5, 150, 4, move(1, 1), SYM_NONE);
    fit_view_grid();
    mark_glider_window();
    ASSERT_TRUE(prepare_search_record(active_search(), settings, view_grid).ok());
    const std::string path = scratch_path("large_box.qrd");
    ASSERT_TRUE(write_dump(active_search(), path).ok());
    const std::vector<std::string> lines = text_lines(file_text(path));
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines[0], "V 104\n");
    EXPECT_EQ(lines[3].size(), 150u * 2 + 1) << "a grid row holds every column";

    std::unique_ptr<Search> loaded = make_search();
    ASSERT_TRUE(read_dump(*loaded, path).ok());
    EXPECT_EQ(loaded->settings.col_count, 150);
    EXPECT_EQ(loaded->initial_grid, active_search().initial_grid);
    const SearchRun original = continue_engine_search();
    const SearchRun again = continue_search_record(*loaded);
    EXPECT_EQ(generation_zero_sets(again), generation_zero_sets(original));
    EXPECT_FALSE(original.objects.empty());
    release_cells(*loaded);
    std::remove(path.c_str());

    // Grid rows longer than the 999 characters a line of the classic version may have: a block
    // in a box 600 columns wide, every other cell OFF.
    reset_engine_for_test();
    set_box_settings(4, 600, 1, move(0, 0), SYM_NONE);
    fit_view_grid();
    std::string middle = std::string(300, '.') + "**" + std::string(298, '.');
    mark_grid({std::string(600, '.'), middle, middle, std::string(600, '.')});
    ASSERT_TRUE(prepare_search_record(active_search(), settings, view_grid).ok());
    ASSERT_TRUE(write_dump(active_search(), path).ok());
    EXPECT_EQ(text_lines(file_text(path))[3].size(), 600u * 2 + 1);
    std::unique_ptr<Search> wide = make_search();
    ASSERT_TRUE(read_dump(*wide, path).ok())
        << (reports.messages.empty() ? "" : reports.messages.back());
    EXPECT_EQ(wide->initial_grid, active_search().initial_grid);
    EXPECT_EQ(wide->initial_grid[0][300][1], GRID_ON);
    release_cells(*wide);
    std::remove(path.c_str());

    // A classic box is still written as the version before, which every release reads.
    reset_engine_for_test();
    set_box_settings(5, 5, 4, move(1, 1), SYM_NONE);
    ASSERT_TRUE(prepare_search_record(active_search(), settings, view_grid).ok());
    EXPECT_EQ(dump_version_for(active_search().settings, active_search().derived), DUMP_VERSION);
    EXPECT_EQ(DUMP_VERSION, 103);
}

TEST(LargeBox, ABoxTooLargeForMemoryIsRefusedWithWhatItNeeds) {
    reset_engine_for_test();
    set_box_settings(3, 3, 2, move(0, 0), SYM_NONE);
    ASSERT_TRUE(set_up_from_settings());
    const int blocks = allocated_block_count(active_search());
    reports.clear();
    settings.row_count = 30000;
    settings.col_count = 30000;
    settings.gen_count = 30000;
    EXPECT_FALSE(set_up_from_settings());
    ASSERT_EQ(reports.errors.size(), 1u);
    const std::string error = reports.errors[0];
    EXPECT_NE(error.find("A search of 30000 x 30000 cells over 30000 generations needs "),
              std::string::npos)
        << error;
    EXPECT_NE(error.find(memory_text(search_memory_bytes(settings))), std::string::npos) << error;
    EXPECT_NE(error.find(" are available."), std::string::npos) << error;
    // Refused before the old web was released or anything new made.
    EXPECT_EQ(allocated_block_count(active_search()), blocks);
    // The front end's grid does not grow to it either.
    const int grid_gens = view_grid.gens;
    EXPECT_FALSE(fit_view_grid());
    EXPECT_EQ(view_grid.gens, grid_gens);
}

TEST(LargeBox, MemoryFollowsTheBox) {
    SearchSettings small = settings;
    small.row_count = 6;
    small.col_count = 8;
    small.gen_count = 4;
    // A thread of a 6 x 8 x 4 search holds kilobytes: its record and one block of cells.
    EXPECT_LT(search_memory_bytes(small), uint64_t(1) << 20);
    SearchSettings large = small;
    large.row_count = 1000;
    large.col_count = 1000;
    large.gen_count = 64;
    EXPECT_GT(search_memory_bytes(large), uint64_t(64) * 1000 * 1000 * sizeof(Cell));
    EXPECT_EQ(memory_text(1536), "1.5 KiB");
    EXPECT_EQ(memory_text(uint64_t(3) << 30), "3.0 GiB");
    EXPECT_EQ(memory_text(100), "100 bytes");
}

} // namespace
