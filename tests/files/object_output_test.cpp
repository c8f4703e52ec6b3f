// SPDX-License-Identifier: MIT
// Found objects appended to the output file: the window, the characters, the separator between
// generations, the closing lines, and what happens when the file cannot be written; the field's
// formats, incomplete objects and the front end's hooks.
#include "control/error_report.h"
#include "control/run_control.h"
#include "engine/search_state.h"
#include "files/object_output.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/rle.h"

#include "tests/files/file_test_helpers.h"
#include "tests/support/engine_driver.h"
#include "tests/support/test_sink.h"

namespace {

// A prepared 4 x 6 search of period 2 whose cells are then painted by hand, one picture per
// generation: '*' ON, '.' OFF, '?' unknown, 'X' unknown and excluded.
void paint_cells(const std::vector<std::vector<std::string>>& generations) {
    // Clears the engine before the settings are written, since the search is prepared from them.
    // save_objects is on here; tests that need other output settings change the active search's
    // own settings after this call.
    reset_engine_for_test();
    settings.row_count = 4;
    settings.col_count = 6;
    settings.gen_count = 2;
    settings.save_objects = 1;
    ASSERT_TRUE(prepare_engine_search());
    // A program-wide count that the status line shows as “written (n)”, so it is restarted for
    // each painted search.
    objects_written = 0;
    for (int gen = 0; gen < 2; ++gen) {
        // find_cell counts rows and columns from 1, the pictures from 0; generations start at 0 in
        // both.
        for (int row = 1; row <= 4; ++row) {
            for (int col = 1; col <= 6; ++col) {
                Cell* cell = find_cell(active_search(), row, col, gen);
                const char mark = generations[gen][row - 1][col - 1];
                // Both '?' and 'X' become unknown; the excluded flag alone tells them apart and is
                // set or cleared for each painted cell.
                cell->state = mark == '*' ? ON : (mark == '.' ? OFF : UNK);
                cell->excluded = mark == 'X';
            }
        }
    }
    // Drops whatever was reported up to here, so that the tests can check exact counts of what the
    // writing itself reports.
    reports.clear();
}

const std::vector<std::string> EMPTY = {"......", "......", "......", "......"};

struct FormatCase {
    const char* name;
    std::vector<std::vector<std::string>> generations;
    // Copied into save_all_generations: 0 draws generation 0 alone, 1 draws the generations side
    // by side with “ ... ” between them.
    int all_generations;
    std::string expected;
};

// The window in the first case: generation 0 has cells at row 2, column 2 and row 3, column 4, and
// generation 1 has one at row 3, column 5. That makes rows 2 to 3 by columns 2 to 5, so generation
// 0 is drawn four wide. Unknown and excluded cells stretch the window as live ones do, an all-off
// object shrinks it to one cell, and two lines of a full stop close each object.
const FormatCase FORMAT_CASES[] = {
    // One window serves every generation: generation 1 widens the window of generation 0.
    {"generation_0_in_the_common_window",
     {{"......", ".*....", "...*..", "......"}, {"......", "......", "....*.", "......"}},
     0,
     "*...\n..*.\n.\n.\n"},
    {"all_generations_side_by_side",
     {{"......", ".*....", "...*..", "......"}, {"......", "......", "....*.", "......"}},
     1,
     "*... ... ....\n..*. ... ...*\n.\n.\n"},
    {"cells_only_in_generation_1",
     {EMPTY, {"*.*...", "......", "......", "......"}},
     0,
     "...\n.\n.\n"},
    {"unknown_and_excluded_cells",
     {{"?.X...", "......", "......", "......"}, EMPTY},
     0,
     "?.X\n.\n.\n"},
    {"every_cell_off", {EMPTY, EMPTY}, 0, ".\n.\n.\n"},
    {"every_cell_off_all_generations", {EMPTY, EMPTY}, 1, ". ... .\n.\n.\n"},
};

class ObjectFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ObjectFormatTest, WritesTheWindowOfTheObject) {
    const FormatCase& c = GetParam();
    paint_cells(c.generations);
    // Must follow paint_cells, whose reset and preparation set the search up anew.
    active_search().settings.save_all_generations = c.all_generations;
    const std::string path = scratch_path(std::string("object_") + c.name + ".txt");
    // Objects are appended, so a file left by an earlier run would add to the text compared.
    std::remove(path.c_str());
    write_object_reported(active_search(), path);
    EXPECT_EQ(file_text(path), c.expected);
    EXPECT_EQ(objects_written, 1);
    ASSERT_EQ(reports.statuses.size(), 1u);
    EXPECT_EQ(reports.statuses[0], "“" + path + "” written (1)");
    EXPECT_TRUE(reports.messages.empty());
    release_cells(active_search());
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, ObjectFormatTest, ::testing::ValuesIn(FORMAT_CASES),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             // GoogleTest builds the test names from this, so a case name must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(ObjectOutput, ObjectsAreAppendedInTheOrderFound) {
    paint_cells({{"*.....", "......", "......", "......"}, EMPTY});
    const std::string path = scratch_path("two_objects.txt");
    put_file(path, "kept\n");
    write_object_reported(active_search(), path);
    // Moves the one live cell from the top left to the bottom right corner. The window follows it,
    // so both objects come out as the same three lines.
    find_cell(active_search(), 1, 1, 0)->state = OFF;
    find_cell(active_search(), 4, 6, 0)->state = ON;
    write_object_reported(active_search(), path);
    EXPECT_EQ(file_text(path), "kept\n*\n.\n.\n*\n.\n.\n");
    EXPECT_EQ(objects_written, 2);
    ASSERT_EQ(reports.statuses.size(), 2u);
    EXPECT_EQ(reports.statuses[1], "“" + path + "” written (2)");
    release_cells(active_search());
    std::remove(path.c_str());
}

TEST(ObjectOutput, FullStopNameWritesToTheStandardOutput) {
    paint_cells({{".**...", "......", "......", "......"}, EMPTY});
    ::testing::internal::CaptureStdout();
    // The name “.” stands for standard output. Each object then starts with a line “#”, which a
    // file does not get, and it is counted as usual.
    write_object_reported(active_search(), ".");
    write_object_reported(active_search(), ".");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "#\n**\n.\n.\n#\n**\n.\n.\n");
    EXPECT_EQ(objects_written, 2);
    EXPECT_TRUE(reports.statuses.empty()) << "the status line is left alone";
    release_cells(active_search());
}

TEST(ObjectOutput, UnwritablePathIsReportedAndNotCounted) {
    paint_cells({{"*.....", "......", "......", "......"}, EMPTY});
    // The folder does not exist, and opening a file to append does not make one. Each attempt
    // reports anew, and the count stays at 0.
    const std::string path = scratch_path("no_such_folder/objects.txt");
    write_object_reported(active_search(), path);
    write_object_reported(active_search(), path);
    ASSERT_EQ(reports.messages.size(), 2u);
    EXPECT_EQ(reports.messages[1], "Cannot create “" + path + "”\n");
    EXPECT_EQ(objects_written, 0);
    EXPECT_TRUE(reports.statuses.empty());
    release_cells(active_search());
}

struct SwitchCase {
    const char* name;
    int save_objects;
    int partial_results_interval;
    const char* file_name; // null: the scratch file
    bool written;
};

// Either switch alone is enough: partial results write objects even with save_objects at 0. An
// empty name turns the output off without a message.
const SwitchCase SWITCH_CASES[] = {
    {"saving_off_and_no_partial_results", 0, 0, nullptr, false},
    {"partial_results_write_objects_too", 0, 5, nullptr, true},
    {"saving_on", 1, 0, nullptr, true},
    {"empty_name", 1, 0, "", false},
};

class OutputSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(OutputSwitchTest, WritesOnlyWhenAsked) {
    const SwitchCase& c = GetParam();
    paint_cells({{"*.....", "......", "......", "......"}, EMPTY});
    active_search().settings.save_objects = c.save_objects;
    active_search().settings.partial_results_interval = c.partial_results_interval;
    const std::string path = scratch_path(std::string("switch_") + c.name + ".txt");
    std::remove(path.c_str());
    // Tests the pointer, not the text: null means the scratch file, while an empty name is passed
    // on as it is.
    write_object_reported(active_search(), c.file_name ? c.file_name : path);
    EXPECT_EQ(file_exists(path), c.written);
    EXPECT_EQ(objects_written, c.written ? 1 : 0);
    EXPECT_TRUE(reports.messages.empty());
    release_cells(active_search());
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Switches, OutputSwitchTest, ::testing::ValuesIn(SWITCH_CASES),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ObjectOutput, DiskFullIsReportedAndNotCounted) {
    paint_cells({{"*.*...", ".*....", "......", "......"}, EMPTY});
    const std::string path = scratch_path("full.txt");
    // These 9 bytes leave room for 1 below the limit of 10, while the object needs 12: “*.*” and
    // “.*.” with their line ends, and two closing lines.
    put_file(path, "12345678\n");
    {
        // Writes past the file's present size fail as on a full disk.
        FileSizeLimit limit(10);
        write_object_reported(active_search(), path);
    }
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Error writing “" + path + "”\n");
    EXPECT_EQ(objects_written, 0);
    EXPECT_TRUE(reports.statuses.empty());
    release_cells(active_search());
    std::remove(path.c_str());
}

TEST(ObjectOutput, ImpossibleCellStateStopsTheObject) {
    paint_cells({{"*.*...", ".*....", "......", "......"}, EMPTY});
    find_cell(active_search(), 2, 2, 0)->state = 5;
    const std::string path = scratch_path("bad_state.txt");
    std::remove(path.c_str());
    write_object_reported(active_search(), path);
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Bad cell state");
    // The object is drawn whole before it is appended in one write: no part of it is written.
    EXPECT_EQ(file_text(path), "") << "a torn object would stay in the output";
    EXPECT_EQ(objects_written, 0);
    EXPECT_TRUE(reports.statuses.empty());
    release_cells(active_search());
    std::remove(path.c_str());
}

} // namespace

namespace {

// A blinker in both generations of the painted box.
const std::vector<std::vector<std::string>> BLINKER = {{"......", "..***.", "......", "......"},
                                                       {"...*..", "...*..", "...*..", "......"}};

struct FieldFormatCase {
    const char* name;
    int format;
    const char* begins; // the text of the first block
};

const FieldFormatCase FIELD_FORMAT_CASES[] = {
    {"rle", OUTPUT_RLE, "#N xp2_7\n#C kind: oscillator\n#C period: 2\n"},
    {"cells", OUTPUT_CELLS, "!Name: xp2_7\n! kind: oscillator\n! period: 2\n"},
    {"jsonl", OUTPUT_JSONL, "{\"name\":\"xp2_7\",\"rule\":\"B3/S23\",\"kind\":\"oscillator\""},
};

class FieldFormatTest : public ::testing::TestWithParam<FieldFormatCase> {};

// The window's output file in RLE (and the tool's other formats): the object read back is the
// blinker, named by its apgcode, and the output is counted and reported as the text format is.
TEST_P(FieldFormatTest, WritesTheObjectAndWhatItIs) {
    const FieldFormatCase& c = GetParam();
    paint_cells(BLINKER);
    active_search().settings.output_format = c.format;
    const std::string path = scratch_path(std::string("field_") + c.name);
    std::remove(path.c_str());
    EXPECT_TRUE(write_object_reported(active_search(), path));
    const std::string text = file_text(path);
    EXPECT_EQ(text.rfind(c.begins, 0), 0u) << text;
    // The JSON line is searched as text; the other two formats are read back through
    // read_pattern_text, which gives their comment lines without the “#C” or “!” before them.
    if (c.format != OUTPUT_JSONL) {
        PatternFile file;
        std::string error;
        ASSERT_TRUE(read_pattern_text(text, file, error)) << error;
        // Generation 0 alone is read back: the three cells of row 2, with nothing of the upright
        // second generation.
        EXPECT_EQ(picture_of(file.pattern), "***\n");
        EXPECT_NE(std::find(file.comments.begin(), file.comments.end(), "apgcode: xp2_7"),
                  file.comments.end());
    } else {
        // The census that the apgcode belongs to, as the other formats name it in a comment.
        EXPECT_NE(text.find("\"apgcode\":\"xp2_7\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"namespace\":\"b3s23\""), std::string::npos) << text;
    }
    EXPECT_EQ(objects_written, 1);
    ASSERT_EQ(reports.statuses.size(), 1u);
    EXPECT_EQ(reports.statuses[0], "“" + path + "” written (1)");
    release_cells(active_search());
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, FieldFormatTest, ::testing::ValuesIn(FIELD_FORMAT_CASES),
                         [](const ::testing::TestParamInfo<FieldFormatCase>& info) {
                             return std::string(info.param.name);
                         });

// A partial result is written all the same: its unknown cells dead, said in a comment, and
// nothing that only a whole object has.
TEST(ObjectOutput, IncompleteObjectsAreWrittenWithoutWhatTheyAre) {
    // Row 2 holds ON, unknown, ON in columns 3 to 5: a box 3 x 1, written obo with the unknown
    // cell dead and counted as 1 in the comment.
    paint_cells({{"......", "..*?*.", "......", "......"}, EMPTY});
    active_search().settings.output_format = OUTPUT_RLE;
    const std::string path = scratch_path("incomplete.rle");
    std::remove(path.c_str());
    EXPECT_TRUE(write_object_reported(active_search(), path));
    EXPECT_EQ(file_text(path), "#N incomplete object\n#C unknown cells written as dead: 1\n"
                               "x = 3, y = 1, rule = B3/S23\nobo!\n");
    EXPECT_EQ(objects_written, 1);
    release_cells(active_search());
    std::remove(path.c_str());
}

// An object the front end leaves out is neither written nor counted, and is no failure.
TEST(ObjectOutput, HooksSeeEachObjectAndMayLeaveItOut) {
    static int seen = 0;
    static int written = 0;
    // Static locals keep their values if the test is repeated in one process, so the counts start
    // again here. Being static, they can be used in the hooks without a capture.
    seen = written = 0;
    static bool let_through = false;
    // Asked for each of the two writes, also the one that is then left out. The blinker comes
    // classified even though the output is the plain text format, so a hook can judge by apgcode.
    object_output_hooks.should_write = [](const CapturedObject& object) {
        ++seen;
        EXPECT_TRUE(object.classified) << object.not_classified;
        EXPECT_EQ(object.info.apgcode, "xp2_7");
        return let_through;
    };
    object_output_hooks.written = [](const CapturedObject&) { ++written; };
    paint_cells(BLINKER);
    const std::string path = scratch_path("hooked.txt");
    std::remove(path.c_str());
    let_through = false;
    EXPECT_TRUE(write_object_reported(active_search(), path));
    EXPECT_FALSE(file_exists(path));
    EXPECT_EQ(objects_written, 0);
    let_through = true;
    EXPECT_TRUE(write_object_reported(active_search(), path));
    // The window spans both phases, rows 1 to 3 and columns 3 to 5, so the flat blinker of
    // generation 0 has an empty row above and below it.
    EXPECT_EQ(file_text(path), "...\n***\n...\n.\n.\n");
    EXPECT_EQ(objects_written, 1);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(written, 1);
    // The hooks are program-wide. Left in place, they would go on judging and counting the objects
    // of later tests.
    object_output_hooks = ObjectOutputHooks{};
    release_cells(active_search());
    std::remove(path.c_str());
}

// In the field's formats nothing of an object with an impossible cell reaches the file.
TEST(ObjectOutput, ImpossibleCellStateWritesNoBlock) {
    paint_cells(BLINKER);
    find_cell(active_search(), 2, 4, 0)->state = 5;
    active_search().settings.output_format = OUTPUT_RLE;
    const std::string path = scratch_path("bad_state.rle");
    std::remove(path.c_str());
    // A bad cell makes the call return false, unlike an object left out by a hook, which returns
    // true.
    EXPECT_FALSE(write_object_reported(active_search(), path));
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Bad cell state");
    // Stronger than comparing with an empty text: the file must not be there at all.
    EXPECT_FALSE(file_exists(path));
    EXPECT_EQ(objects_written, 0);
    release_cells(active_search());
}

} // namespace
