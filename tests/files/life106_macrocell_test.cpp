// SPDX-License-Identifier: MIT
// Life 1.06 and macrocell files read as patterns: their live cells over their bounding box, the
// rule of a "#R" line, the faults of a damaged file named by line; and round trips through
// bgolly, which reads and writes both formats as Golly does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "files/rle.h"
#include "tests/files/file_test_helpers.h"
#include "tests/support/golly.h"
#include "tests/support/macrocell.h"

namespace {

std::string read_picture(const std::string& text, PatternFormat format, std::string* rule) {
    EXPECT_EQ(detect_pattern_format(text), format) << text;
    PatternFile file;
    std::string error;
    EXPECT_TRUE(read_pattern_text(text, file, error)) << error << "\n" << text;
    EXPECT_EQ(file.format, format);
    if (rule != nullptr) *rule = file.rule;
    return picture_of(file.pattern);
}

TEST(Life106AndMacrocell, TheirLiveCellsAreReadOverTheirBoundingBox) {
    struct Case {
        const char* what;
        const char* text;
        PatternFormat format;
        const char* picture;
        const char* rule;
    };
    const Case cases[] = {
        {"a glider at negative places", "#Life 1.06\n#D a glider\n0 -1\n1 0\n-1 1\n0 1\n1 1\n",
         FORMAT_LIFE106, ".*.\n..*\n***\n", ""},
        {"spaces, CR LF and a rule line", "#Life 1.06\r\n#R B36/S23\r\n  5  7 \r\n\r\n7 7\r\n",
         FORMAT_LIFE106, "*.*\n", "B36/S23"},
        {"an empty Life 1.06 file", "#Life 1.06\n", FORMAT_LIFE106, "", ""},
        {"a macrocell glider as bgolly writes it",
         "[M2] (golly 3.3)\n#R B3/S23\n$$$$$$$.*$\n$$$$$$$..**$\n4 0 0 1 2\n..*$***$\n..**$\n"
         "4 4 5 0 0\n5 0 3 0 6\n",
         FORMAT_MACROCELL, ".*........**\n..*.......**\n***.........\n", "B3/S23"},
        {"one leaf under nodes of several levels",
         "[M2]\n#C a blinker\n***$\n4 1 0 0 0\n5 0 0 0 2\n6 3 0 0 0\n", FORMAT_MACROCELL, "***\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string rule;
        EXPECT_EQ(read_picture(c.text, c.format, &rule), c.picture);
        EXPECT_EQ(rule, c.rule);
    }
}

TEST(Life106AndMacrocell, ADamagedFileIsRefusedNamingItsLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"#Life 1.06\n0 0\n1 x\n", "line 3, column 1: expected a live cell"},
        {"#Life 1.06\n0 0 0\n", "line 2, column 1: expected a live cell"},
        {"#Life 1.06\n0 1099511627777\n", "line 2, column 1: expected a live cell"},
        {"#Life 1.06\n0 0\n900000000 0\n", "too large to read"},
        {"[M2]\n.*q$\n", "line 2, column 3: unexpected character 'q' in a leaf"},
        {"[M2]\n.........*$\n", "line 2, column 9: a leaf is 8 x 8 cells"},
        {"[M2]\n*$\n4 1 2 0 0\n", "line 3, column 1: child 2 is no node of level 3"},
        {"[M2]\n*$\n5 1 0 0 0\n", "child 1 is no node of level 4"},
        {"[M2]\n1 0 1 2 0\n", "line 2, column 1: a multi-state macrocell file"},
        {"[M2]\n*$\n4 1 0 0\n", "line 3, column 1: expected a node"},
        {"[M2]\n*$\n63 1 0 0 0\n", "a node of level 63"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PatternFile file;
        std::string error;
        EXPECT_FALSE(read_pattern_text(c.text, file, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Live cells as (row, column), and back.
std::set<std::pair<int, int>> cells_of(const Pattern& p) {
    std::set<std::pair<int, int>> cells;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (pattern_cell(p, x, y) == PAT_ON) cells.insert({y, x});
    return cells;
}

// The same cells up to a move: both shifted to their top left live cell.
std::set<std::pair<int, int>> normalised(const std::set<std::pair<int, int>>& cells) {
    if (cells.empty()) return cells;
    int top = cells.begin()->first, left = cells.begin()->second;
    for (auto [r, c] : cells) top = std::min(top, r), left = std::min(left, c);
    std::set<std::pair<int, int>> out;
    for (auto [r, c] : cells) out.insert({r - top, c - left});
    return out;
}

bool run_bgolly(const std::string& in, const std::string& out) {
    const std::string command =
        "bgolly -a HashLife -q -q -m 0 -o '" + out + "' '" + in + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

PatternFile read_file(const std::string& path) {
    PatternFile file;
    std::string error;
    EXPECT_TRUE(read_pattern_file(path, file, error)) << error;
    return file;
}

// Patterns of the round trips: sparse soups of several sizes, one reaching across many leaves
// and nodes, and two cells far apart (a root many levels up).
std::vector<Pattern> round_trip_patterns() {
    std::mt19937 random(27);
    std::vector<Pattern> patterns;
    for (const auto& [width, height, percent] :
         {std::tuple{1, 1, 100}, {9, 7, 40}, {70, 45, 30}, {200, 3, 50}}) {
        Pattern p = make_pattern(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (int(random() % 100) < percent) set_pattern_cell(p, x, y, PAT_ON);
        patterns.push_back(p);
    }
    Pattern far = make_pattern(5000, 3);
    set_pattern_cell(far, 0, 0, PAT_ON);
    set_pattern_cell(far, 4999, 2, PAT_ON);
    patterns.push_back(far);
    return patterns;
}

TEST(Life106AndMacrocell, BgollyAndThisReaderAgreeCellForCell) {
    if (!golly_available()) GTEST_SKIP() << "bgolly is not installed";
    int n = 0;
    for (const Pattern& p : round_trip_patterns()) {
        SCOPED_TRACE("pattern " + std::to_string(n));
        const std::string base = scratch_path("trip" + std::to_string(n++));
        const auto cells = normalised(cells_of(p));
        // RLE written here, macrocell written by bgolly, read back here and by the tests' own
        // macrocell reader.
        put_file(base + ".rle", rle_text(p, BlockText{"", "B3/S23", {}}));
        ASSERT_TRUE(run_bgolly(base + ".rle", base + ".mc"));
        const PatternFile mc = read_file(base + ".mc");
        EXPECT_EQ(mc.format, FORMAT_MACROCELL);
        EXPECT_EQ(mc.rule, "B3/S23");
        EXPECT_EQ(normalised(cells_of(mc.pattern)), cells);
        MacrocellCells theirs;
        ASSERT_TRUE(read_macrocell(base + ".mc", theirs));
        EXPECT_EQ(normalised(theirs), cells);
        // Life 1.06 written by hand with the cells about the origin, read here and by bgolly,
        // which writes it out again as RLE.
        std::string life = "#Life 1.06\n";
        for (auto [r, c] : cells)
            life += std::to_string(c - p.width / 2) + " " + std::to_string(r - 3) + "\n";
        put_file(base + ".lif", life);
        const PatternFile lif = read_file(base + ".lif");
        EXPECT_EQ(lif.format, FORMAT_LIFE106);
        EXPECT_EQ(normalised(cells_of(lif.pattern)), cells);
        ASSERT_TRUE(run_bgolly(base + ".lif", base + "-from-lif.rle"));
        EXPECT_EQ(normalised(cells_of(read_file(base + "-from-lif.rle").pattern)), cells);
        for (const char* ext : {".rle", ".mc", ".lif", "-from-lif.rle"})
            std::remove((base + ext).c_str());
    }
}

} // namespace
