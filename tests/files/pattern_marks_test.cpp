// SPDX-License-Identifier: MIT
// Patterns from files as marks of the search area: placed at a row and column, in one
// generation or all, dead cells OFF or free; a pattern that does not fit is refused.
#include "files/pattern_marks.h"

#include <gtest/gtest.h>

#include "engine/settings.h"
#include "files/rle.h"

namespace {

// The marks of one generation as a picture of the area: '*' ON, '.' OFF, '?' no mark.
std::string marks_picture(const std::vector<PlacedMark>& marks, int rows, int cols, int gen) {
    std::string grid;
    for (int r = 1; r <= rows; ++r) {
        std::string line(size_t(cols), '?');
        // A later mark on the same cell replaces an earlier one. Columns count from 1 and
        // characters from 0, so a mark in column 4 lands on character 3; m.col has to lie within 1
        // to cols.
        for (const PlacedMark& m : marks) {
            if (m.gen == gen && m.row == r)
                line[size_t(m.col - 1)] = m.value == GRID_ON ? '*' : '.';
        }
        grid += line + "\n";
    }
    return grid;
}

Pattern glider_from_rle() {
    PatternFile file;
    std::string error;
    // EXPECT records a failed read but does not stop, so the caller then gets the pattern as the
    // reader left it.
    EXPECT_TRUE(
        read_pattern_text("#N glider\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!", file, error))
        << error;
    return file.pattern;
}

TEST(PatternMarks, APatternIsPlacedAtItsRowAndColumnInTheChosenGenerations) {
    const Pattern glider = glider_from_rle();
    struct Case {
        const char* what;
        MarksPlacement at;
        std::string gen0, gen1;
    };
    const Case cases[] = {
        {"at 2,3 in generation 1",
         {2, 3, 1, false, false},
         "??????\n??????\n??????\n??????\n",
         "??????\n??.*.?\n??..*?\n??***?\n"},
        {"dead cells left free",
         {1, 4, 0, false, true},
         "????*?\n?????*\n???***\n??????\n",
         "??????\n??????\n??????\n??????\n"},
        {"every generation",
         {2, 1, 0, true, false},
         "??????\n.*.???\n..*???\n***???\n",
         "??????\n.*.???\n..*???\n***???\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PlacedMark> marks;
        std::string error;
        ASSERT_TRUE(place_pattern_marks(glider, c.at, 4, 6, 2, marks, error)) << error;
        EXPECT_EQ(marks_picture(marks, 4, 6, 0), c.gen0);
        EXPECT_EQ(marks_picture(marks, 4, 6, 1), c.gen1);
    }
    // Unknown cells of our own blocks stay free.
    std::vector<PlacedMark> marks;
    std::string error;
    // The default placement puts the top left cell at row 1, column 1 of generation 0 and marks
    // dead cells OFF.
    ASSERT_TRUE(place_pattern_marks(pattern_from_picture({"*?", ".*"}), {}, 2, 2, 1, marks, error));
    EXPECT_EQ(marks_picture(marks, 2, 2, 0), "*?\n.*\n");
}

TEST(PatternMarks, APlacementOutsideTheAreaOrThePeriodIsRefused) {
    const Pattern glider = glider_from_rle();
    struct Case {
        MarksPlacement at;
        const char* error;
    };
    // In an area of 4 x 6 the glider at row 3 would need rows 3 to 5, and at column 5 columns 5 to
    // 7. Row 0 lies before the first row. Generations count from 0, so a period of 2 ends at
    // generation 1.
    const Case cases[] = {
        {{3, 1, 0, false, false},
         "the pattern of 3 rows and 3 columns placed at row 3, column 1 "
         "does not fit the search area of 4 rows and 6 columns"},
        {{1, 5, 0, false, false},
         "the pattern of 3 rows and 3 columns placed at row 1, column 5 "
         "does not fit the search area of 4 rows and 6 columns"},
        {{0, 1, 0, false, false},
         "the pattern of 3 rows and 3 columns placed at row 0, column 1 "
         "does not fit the search area of 4 rows and 6 columns"},
        {{1, 1, 2, false, false}, "generation 2 is outside the period 2 (generations 0 to 1)"},
    };
    for (const Case& c : cases) {
        std::vector<PlacedMark> marks;
        std::string error;
        EXPECT_FALSE(place_pattern_marks(glider, c.at, 4, 6, 2, marks, error));
        EXPECT_EQ(error, c.error);
        // A refusal must add no marks at all, not even those of the part that would fit.
        EXPECT_TRUE(marks.empty());
    }
}

TEST(PatternMarks, TheFormatIsToldFromTheContent) {
    struct Case {
        const char* text;
        PatternFormat format;
    };
    // Comment lines alone do not decide: a # line is RLE when an x = header follows and our own
    // text when rows of * follow. Rows of O are plaintext even without a ! line.
    const Case cases[] = {
        {"#C made by hand\nx = 1, y = 1\no!\n", FORMAT_RLE},
        {"!Name: glider\n.*.\n", FORMAT_CELLS},
        {".O.\n..O\nOOO\n", FORMAT_CELLS},
        {"#\n.*.\n..?\n.\n.\n", FORMAT_TEXT},
        {"*.F\n\n?X*\n", FORMAT_TEXT},
    };
    for (const Case& c : cases) EXPECT_EQ(detect_pattern_format(c.text), c.format) << c.text;
}

} // namespace
