// SPDX-License-Identifier: MIT
// The field's pattern formats: every block written is read back the same by our reader and, when
// bgolly is installed, by Golly, which also steps each object back to itself after its period;
// the reader's variants of RLE and plaintext; bad files named by line and column.
#include "files/rle.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/files/file_test_helpers.h"
#include "tests/files/known_objects.h"

namespace {

// The tests that need Golly look for it at this one path; elsewhere on the system it counts as not
// installed.
const char* const BGOLLY = "/usr/bin/bgolly";

struct Classified {
    std::string name;
    Pattern gen0;
    ObjectInfo info;
};

// The result keeps the order of known_objects(), and tests pick entries by position (0 is the
// block, 11 the glider). An object that fails to classify is reported but still added, so the
// positions after it do not shift.
std::vector<Classified> classified_objects() {
    std::vector<Classified> out;
    for (const KnownObject& k : known_objects()) {
        Classified c{k.name, pattern_from_picture(k.picture), {}};
        std::string error;
        EXPECT_TRUE(classify_object(c.gen0, life_rule_map(), {}, c.info, error)) << error;
        out.push_back(c);
    }
    return out;
}

// The rule written here has to name the same rule as the life_rule_map() the objects are
// classified under, since Golly steps the written file by this text.
BlockText block_text(const Classified& c) {
    return {c.name, "B3/S23", object_comments(c.info)};
}

// The helper returns a value, so it can only use EXPECT: after a failed read the test goes on with
// whatever the reader left in the record, and the checks that follow may fail as well.
PatternFile read_back(const std::string& text) {
    PatternFile file;
    std::string error;
    EXPECT_TRUE(read_pattern_text(text, file, error)) << error << "\n" << text;
    return file;
}

// The "rle" string of a JSON line, unescaped.
std::string json_rle(const std::string& line) {
    const std::string key = "\"rle\":\"";
    size_t i = line.find(key);
    if (i == std::string::npos) return "";
    std::string out;
    // An escape is consumed as a pair, so an escaped quote inside the string does not end it; the
    // first bare quote does.
    for (i += key.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            out += line[i] == 'n' ? '\n' : line[i];
        } else {
            out += line[i];
        }
    }
    return out;
}

bool have_bgolly() {
    return access(BGOLLY, X_OK) == 0;
}

// What Golly makes of a pattern file after `generations` steps, read back by our reader.
Pattern golly_run(const std::string& input_text, const std::string& suffix, int generations) {
    const std::string in = scratch_path("golly_in" + suffix);
    const std::string out = scratch_path("golly_out.rle");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Golly opens it.
    std::ofstream(in, std::ios::binary) << input_text;
    // The output name is the same on each call, so an old file has to go first; otherwise a run
    // that wrote nothing would be judged by the result of the one before.
    std::remove(out.c_str());
    // The paths stand in single quotes for the shell, so a scratch directory with spaces works,
    // but one with a single quote in its name would break the command.
    const std::string command = std::string(BGOLLY) + " -q -q -m " + std::to_string(generations) +
                                " -o '" + out + "' '" + in + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    PatternFile file;
    std::string error;
    EXPECT_TRUE(read_pattern_file(out, file, error)) << error;
    std::remove(in.c_str());
    std::remove(out.c_str());
    return file.pattern;
}

TEST(Rle, EveryObjectWrittenIsReadBackWithItsNameRuleAndComments) {
    // Each object goes through all three writers, and the equality of patterns covers the position
    // on the plane as well as the cells.
    for (const Classified& c : classified_objects()) {
        SCOPED_TRACE(c.name);
        const BlockText text = block_text(c);
        const std::string rle = rle_text(c.gen0, text);
        const PatternFile from_rle = read_back(rle);
        EXPECT_EQ(from_rle.format, FORMAT_RLE);
        EXPECT_EQ(from_rle.pattern, c.gen0);
        EXPECT_EQ(from_rle.rule, "B3/S23");
        EXPECT_EQ(from_rle.name, c.name);
        EXPECT_EQ(from_rle.comments, text.comments);

        const PatternFile from_cells = read_back(cells_text(c.gen0, text));
        EXPECT_EQ(from_cells.format, FORMAT_CELLS);
        EXPECT_EQ(from_cells.pattern, c.gen0);
        EXPECT_EQ(from_cells.name, c.name);
        EXPECT_EQ(from_cells.comments, text.comments);

        const std::string line = jsonl_line(c.gen0, text, &c.info);
        // The first line break must be the last character: a JSON Lines record may not be split
        // over several lines, so those inside the RLE have to be escaped.
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        EXPECT_NE(line.find("\"apgcode\":\"" + c.info.apgcode + "\""), std::string::npos);
        EXPECT_NE(line.find("\"period\":" + std::to_string(c.info.period)), std::string::npos);
        // The RLE inside the JSON has only the header and the data, with no #N or #C lines, so
        // only pattern and rule can be compared.
        const PatternFile from_json = read_back(json_rle(line));
        EXPECT_EQ(from_json.pattern, c.gen0);
        EXPECT_EQ(from_json.rule, "B3/S23");
    }
}

TEST(Rle, TheCommentLinesSayWhatTheObjectIs) {
    const Classified glider = classified_objects()[11];
    // The position depends on the order of known_objects(); this stops the test with a clear
    // message if an object is added before the glider.
    ASSERT_EQ(glider.name, "glider");
    // In the data b is a dead cell, o a live one, $ ends a row and a number repeats what follows.
    // Row .O. becomes bo, its last dead cell being left out, ..O becomes 2bo and OOO becomes 3o.
    EXPECT_EQ(rle_text(glider.gen0, block_text(glider)), "#N glider\n"
                                                         "#C kind: spaceship\n"
                                                         "#C period: 4\n"
                                                         "#C displacement: dx 1, dy 1\n"
                                                         "#C speed: c/4 diagonal\n"
                                                         "#C populations: 5 5 5 5\n"
                                                         "#C bbox: 3 x 3\n"
                                                         "#C apgcode: xq4_153\n"
                                                         "x = 3, y = 3, rule = B3/S23\n"
                                                         "bo$2bo$3o!\n");
    EXPECT_EQ(cells_text(glider.gen0, {"glider", "", {"period: 4"}}),
              "!Name: glider\n! period: 4\n.O.\n..O\nOOO\n");
    EXPECT_EQ(jsonl_line(glider.gen0, {"g", "B3/S23", {}}, &glider.info),
              "{\"name\":\"g\",\"rule\":\"B3/S23\",\"kind\":\"spaceship\",\"period\":4,\"dx\":1,"
              "\"dy\":1,\"speed\":\"c/4 diagonal\",\"image\":\"none\",\"image_period\":0,"
              "\"population\":5,\"populations\":[5,5,5,5],\"bbox\":[3,3],\"apgcode\":\"xq4_153\","
              "\"rle\":\"x = 3, y = 3, rule = B3/S23\\nbo$2bo$3o!\\n\"}\n");
    // An object that does not move has a null speed; strings are JSON whatever they hold (a
    // name taken from a file: quotes, a line break, a control byte, bytes that are not UTF-8).
    const Classified block = classified_objects()[0];
    ASSERT_EQ(block.info.kind, KIND_STILL_LIFE);
    const std::string still =
        jsonl_line(block.gen0, {"a \"b\"\n\x01\xff", "B3/S23", {}}, &block.info);
    EXPECT_EQ(still.rfind("{\"name\":\"a \\\"b\\\"\\n\\u0001\xef\xbf\xbd\",", 0), 0u) << still;
    EXPECT_NE(still.find(",\"speed\":null,"), std::string::npos) << still;
    // Unknown cells cannot be said in a two-state format: written dead, and counted.
    const std::string partial = rle_text(pattern_from_picture({"*?", "?*"}), {});
    // Two of the four cells are unknown. With an empty BlockText there is no #N line and no rule
    // in the header, only the count of the cells lost.
    EXPECT_EQ(partial, "#C unknown cells written as dead: 2\nx = 2, y = 2\no$bo!\n");
}

TEST(Rle, DataLinesStayWithinSeventyCharactersAndEmptyRowsAreCounted) {
    // A wide pattern with an irregular spread of cells and a gap of empty rows.
    Pattern p = make_pattern(157, 9);
    // A fixed seed gives the same cells on every run, and unsigned arithmetic wraps without
    // undefined behaviour. The choice uses the bits from 16 up, as the low bits of such a
    // generator repeat quickly; about one cell in three is ON.
    unsigned seed = 12345;
    for (int y = 0; y < 9; ++y) {
        // Rows 3 to 6 stay empty. The end of row 2 and those four rows make five row ends in a
        // run, which is the 5$ looked for below.
        if (y >= 3 && y <= 6) continue;
        for (int x = 0; x < 157; ++x) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 3 == 0) set_pattern_cell(p, x, y, PAT_ON);
        }
    }
    const std::string rle = rle_text(p, {"", "B3/S23", {}});
    size_t start = 0;
    int lines = 0;
    while (start < rle.size()) {
        const size_t end = rle.find('\n', start);
        EXPECT_LE(end - start, 70u) << rle.substr(start, end - start);
        start = end + 1;
        ++lines;
    }
    // One line is the header, so more than four lines means the data really was wrapped and the
    // length limit was put to use.
    EXPECT_GT(lines, 4);
    EXPECT_NE(rle.find("5$"), std::string::npos);
    // Wrapping must not change what is read.
    EXPECT_EQ(read_back(rle).pattern, p);
}

TEST(Rle, GollyReadsEveryBlockAsWeWroteItAndStepsTheObjectBackToItself) {
    if (!have_bgolly()) GTEST_SKIP() << "bgolly is not installed (Debian package golly)";
    for (const Classified& c : classified_objects()) {
        SCOPED_TRACE(c.name);
        const BlockText text = block_text(c);
        const std::string rle = rle_text(c.gen0, text);
        // Zero steps test only how Golly reads the block. Shapes are compared without their
        // position, because a spaceship has moved after its period.
        EXPECT_TRUE(same_shape(golly_run(rle, ".rle", 0), c.gen0));
        EXPECT_TRUE(same_shape(golly_run(rle, ".rle", c.info.period), c.gen0));
        // One step must change any object of a longer period. Without this check a Golly that
        // never stepped at all would pass the test above and the one below.
        EXPECT_FALSE(c.info.period > 1 && same_shape(golly_run(rle, ".rle", 1), c.gen0));
        EXPECT_TRUE(
            same_shape(golly_run(cells_text(c.gen0, text), ".cells", c.info.period), c.gen0));
    }
}

TEST(Rle, ACollectionLaysTheObjectsOutApartOnAGrid) {
    std::vector<CollectEntry> entries;
    // The label of each entry is its apgcode, which holds no spaces, so the %63s below reads it
    // whole.
    for (const Classified& c : classified_objects()) entries.push_back({c.gen0, c.info.apgcode});
    const int gap = 6;
    const std::string rle = collect_rle(entries, {"collection", "B3/S23", {"15 objects"}}, gap);
    const PatternFile file = read_back(rle);
    EXPECT_EQ(file.name, "collection");
    EXPECT_EQ(file.rule, "B3/S23");
    // The collection's own comment, 15 objects, comes first and one line per entry follows, so
    // entry i is described by comment i + 1.
    ASSERT_EQ(file.comments.size(), entries.size() + 1);
    int total = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        // "#C 3 at 26, 0: xs5_253": the entry's place in the collection.
        int number = 0, x = 0, y = 0;
        char label[64] = {};
        // All four fields must be read, or x and y would not be the entry's place. The limit of 63
        // leaves room in label for the closing zero.
        ASSERT_EQ(
            std::sscanf(file.comments[i + 1].c_str(), "%d at %d, %d: %63s", &number, &x, &y, label),
            4)
            << file.comments[i + 1];
        EXPECT_EQ(number, int(i) + 1);
        EXPECT_EQ(label, entries[i].label);
        const Pattern& e = entries[i].pattern;
        // The entry's own box holds it, and the gap around it is empty.
        EXPECT_EQ(crop(file.pattern, {x, y, e.width, e.height}).cells, e.cells);
        // The box widened by the gap on every side must hold no more live cells than the entry
        // itself, so no neighbour comes nearer than 6 cells. At the edge of the collection x - gap
        // is negative and crop cuts the box to the pattern.
        EXPECT_EQ(population(crop(file.pattern,
                                  {x - gap, y - gap, e.width + 2 * gap, e.height + 2 * gap})),
                  population(e));
        total += population(e);
    }
    // Equal totals show that no live cell lies outside the entries' boxes.
    EXPECT_EQ(population(file.pattern), total);
    // Only this check needs Golly; the rest of the test runs without it.
    if (have_bgolly()) {
        EXPECT_TRUE(same_shape(golly_run(rle, ".rle", 0), file.pattern));
    }
    EXPECT_EQ(collect_rle({}, {}), "x = 0, y = 0\n!\n");
}

TEST(Rle, TheReaderTakesTheVariantsPeopleAndProgramsWrite) {
    const std::vector<std::string> glider = {".*.", "..*", "***"};
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> picture;
        PatternFormat format;
        std::string rule;
    };
    // Some cases turn on detail. In o3$bo! the run 3$ ends rows 0 to 2, so bo falls in row 3 and
    // row 4 is filled with dead cells to reach y = 5. The rule takes the rest of the header line,
    // commas included. In our own blocks X reads as unknown, only the first generation of a row is
    // taken, and the clipboard's #R line leaves the rule empty.
    const Case cases[] = {
        {"plain RLE", "x = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n", glider, FORMAT_RLE, "B3/S23"},
        {"comments, CRLF, no rule", "#N glider\r\n#C a comment\r\nx = 3, y = 3\r\nbo$2bo$3o!\r\n",
         glider, FORMAT_RLE, ""},
        {"runs across lines, a count split from its tag", "x=3,y=3,rule=b3s23\nbo$2b\no$\n3\no\n!",
         glider, FORMAT_RLE, "b3s23"},
        {"missing trailing dead cells and '!'",
         "x = 4, y = 2\no\n$bo",
         {"*...", ".*.."},
         FORMAT_RLE,
         ""},
        {"'$' runs for empty rows",
         "x = 2, y = 5\no3$bo!",
         {"*.", "..", "..", ".*", ".."},
         FORMAT_RLE,
         ""},
        {"rule with a comma, spaces in the data",
         "x = 1, y = 1, rule = B3/S23:T10,10\n o !",
         {"*"},
         FORMAT_RLE,
         "B3/S23:T10,10"},
        {"old-style rule comment", "#r 23/3\nx = 1, y = 1\no!", {"*"}, FORMAT_RLE, "23/3"},
        {"text after '!' is ignored", "x = 1, y = 1\no!\nsaved by hand\n", {"*"}, FORMAT_RLE, ""},
        {"byte-order mark", "\xEF\xBB\xBFx = 1, y = 1\no!", {"*"}, FORMAT_RLE, ""},
        {"plaintext", "!Name: glider\n!\n.O.\n..O\nOOO\n", glider, FORMAT_CELLS, ""},
        {"plaintext with short rows and CRLF",
         "!Name: x\r\n.O\r\n\r\nO\r\n",
         {".*", "..", "*."},
         FORMAT_CELLS,
         ""},
        {"our own block, to standard output", "#\n.*.\n..*\n***\n.\n.\n", glider, FORMAT_TEXT, ""},
        {"our own block with unknown cells", "*?.\nX.*\n.\n.\n", {"*?.", "?.*"}, FORMAT_TEXT, ""},
        {"our own block of all generations",
         "*.. ... .*.\n.** ... .*.\n.\n.\n",
         {"*..", ".**"},
         FORMAT_TEXT,
         ""},
        {"the clipboard's text", "#P 0 0\r\n#R S23/B3\r\n.*.\r\n..*\r\n***\r\n", glider,
         FORMAT_TEXT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PatternFile file = read_back(c.text);
        EXPECT_EQ(file.format, c.format);
        // Pictures are compared, not records, so the pattern's position on the plane plays no
        // part.
        EXPECT_EQ(picture_of(file.pattern), picture_of(pattern_from_picture(c.picture)));
        EXPECT_EQ(file.rule, c.rule);
    }
    // The name is kept out of the comments, and the carriage return is stripped from the line.
    EXPECT_EQ(read_back("#N glider\r\n#C a comment\r\nx = 1, y = 1\r\no!").comments,
              std::vector<std::string>{"a comment"});
}

TEST(Rle, BadFilesAreRefusedWithTheLineAndColumn) {
    struct Case {
        std::string text;
        const char* error;
    };
    // Lines and columns count from 1, and blank and comment lines are counted too. A bad run is
    // reported at its tag, not its count: 4o in a row of 3 is column 2. Something absent is
    // reported just past the end, as column 16 after a header of 15 characters. The 100000 x
    // 100000 header passes the limit on each side and is refused for its area.
    const Case cases[] = {
        {"x = 3, y = 3\nbo$2bq$3o!", "line 2, column 6: unexpected character 'q' in the RLE data"},
        {"#C\nx = 3, y = 2\n4o!", "line 3, column 2: row 1 is longer than x = 3"},
        {"x = 3, y = 2\no$o$o!", "line 2, column 5: more rows than y = 2"},
        {"x = 3\no!", "line 1, column 1: the RLE header needs both x = and y ="},
        {"x = three, y = 1\no!", "line 1, column 5: x must be a whole number from 0 to 1000000"},
        {"x = 3, y = 1, z\no!", "line 1, column 16: expected \"name = value\" in the RLE header"},
        {"x = 3, y = 1\n0o!", "line 2, column 2: a run count of 0"},
        {"x = 3, y = 1\no\n2", "line 3, column 2: the RLE data ends inside a run"},
        {"x = 100000, y = 100000\no!",
         "line 1, column 1: the pattern is too large to read (x = 100000, y = 100000)"},
        {"!Name: bad\n.O.\n.O+\n", "line 3, column 3: unexpected character '+' in a pattern row"},
        {"\r\n\r\n..*\r\n.#.\r\n", "line 4, column 2: unexpected character '#' in a pattern row"},
        {"*..\n.\n.\n.*.\n.\n.\n", "line 4, column 1: a second pattern follows the first"},
        {std::string("*.\n.\x01\n"),
         "line 2, column 2: unexpected character 0x01 in a pattern row"},
    };
    for (const Case& c : cases) {
        PatternFile file;
        std::string error;
        EXPECT_FALSE(read_pattern_text(c.text, file, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// LifeHistory, as Golly saves a Life pattern with its history: states 1, 3 and 5 are the live
// cells, 2, 4 and 6 dead ones it remembers; the pattern is Life's. Other multi-state RLE is
// refused at the first cell of another state, naming its rule.
TEST(Rle, LifeHistoryIsReadAsItsLifePatternAndOtherMultiStateRleIsRefused) {
    PatternFile file;
    std::string error;
    // By state, A.BCDE gives O..O.O, since A, C and E (1, 3, 5) are live and B and D are dead;
    // F2A2.o gives .OO..O. The plain o counts as live here as well.
    ASSERT_TRUE(read_pattern_text("#C with history\nx = 6, y = 2, rule = LifeHistory\n"
                                  "A.BCDE$F2A2.o!\n",
                                  file, error))
        << error;
    EXPECT_EQ(file.rule, "B3/S23");
    const char* const rows[] = {"O..O.O", ".OO..O"};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pattern_cell(file.pattern, x, y), rows[y][x] == 'O' ? PAT_ON : PAT_OFF)
                << x << "," << y;
    // The rule's name is matched whatever its case, and a bounded grid after the colon does not
    // prevent it.
    ASSERT_TRUE(read_pattern_text("x = 2, y = 1, rule = lifehistory:T10,10\nCE!", file, error))
        << error;
    EXPECT_EQ(pattern_cell(file.pattern, 1, 0), PAT_ON);

    // A letter A to X stands for states 1 to 24, and a p before it adds 24, so pC is 24 + 3 = 27
    // and X alone is 24. The place given is that of the p. Even under LifeHistory a p must be
    // followed by a letter for a state, so pz is an unexpected character.
    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"x = 3, y = 1, rule = Generations\n.AB!",
         "line 2, column 2: a cell of state 1 (rule Generations): only two-state patterns and "
         "LifeHistory can be read"},
        {"x = 2, y = 1, rule = B3/S23\nbpC!",
         "line 2, column 2: a cell of state 27 (rule B3/S23): only two-state patterns and "
         "LifeHistory can be read"},
        {"x = 2, y = 1\nXo!",
         "line 2, column 1: a cell of state 24 (no rule given): only two-state patterns and "
         "LifeHistory can be read"},
        {"x = 2, y = 1, rule = LifeHistory\npz!",
         "line 2, column 1: unexpected character 'p' in the RLE data"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(read_pattern_text(c.text, file, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Rle, AFileErrorNamesTheFile) {
    const std::string path = scratch_path("bad.rle");
    std::ofstream(path) << "x = 1, y = 1\nq!\n";
    PatternFile file;
    std::string error;
    EXPECT_FALSE(read_pattern_file(path, file, error));
    // For a fault in the content the path comes before the line and column.
    EXPECT_EQ(error, path + ": line 2, column 1: unexpected character 'q' in the RLE data");
    // With the file gone, the same path now tests the other kind of error, which has no line or
    // column to give.
    std::remove(path.c_str());
    EXPECT_FALSE(read_pattern_file(path, file, error));
    EXPECT_EQ(error, "Cannot open \u201c" + path + "\u201d");
}

} // namespace

namespace {

TEST(Rle, DamagedFilesAreReadOrRefusedWithAPlaceButNeverMisread) {
    // Mutations of good files: whatever the reader accepts must survive a write and a read
    // unchanged, and whatever it refuses must say where.
    const std::string seeds[] = {
        "#N glider\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n",
        "x = 12, y = 4\n2o3b2o$o2$12o!\n",
        "!Name: x\n.O.\n..O\nOOO\n",
        "#\n*?.\n.X*\n.\n.\n",
    };
    // The letters are those that mean something in one of the formats, so many mutations stay
    // close to a valid file instead of failing at the first odd byte.
    const std::string alphabet = "0123456789bo$!.*O?X#xy=, \n\r";
    unsigned seed = 2024;
    // The seed is captured by reference, so each call moves the one sequence on and a failure can
    // be repeated exactly. The result runs from 0 to n - 1, and n must not be 0.
    const auto next = [&seed](unsigned n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int accepted = 0, refused = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string text = seeds[i % 4];
        // One to three edits are made. The shortest seed text has more than three characters, so
        // the text cannot become empty and next() is never asked for a number below 0 choices.
        for (int k = int(next(3)) + 1; k > 0; --k) {
            const size_t at = next(unsigned(text.size()));
            const char c = alphabet[next(unsigned(alphabet.size()))];
            switch (next(3)) {
            case 0:
                text[at] = c;
                break;
            case 1:
                text.insert(text.begin() + long(at), c);
                break;
            default:
                text.erase(at, 1);
                break;
            }
        }
        PatternFile file;
        std::string error;
        if (read_pattern_text(text, file, error)) {
            ++accepted;
            // The cell list must match the stated size before the pattern is written out again.
            ASSERT_EQ(file.pattern.cells.size(), size_t(file.pattern.width * file.pattern.height));
            PatternFile again;
            ASSERT_TRUE(read_pattern_text(rle_text(file.pattern, {}), again, error)) << text;
            Pattern known = file.pattern;
            // The RLE writer puts unknown cells down as dead, so they are made dead here too;
            // otherwise a pattern from our own blocks with a ? would differ after a correct round
            // trip.
            for (uint8_t& v : known.cells) v = v == PAT_ON ? PAT_ON : PAT_OFF;
            EXPECT_EQ(again.pattern, known) << text;
        } else {
            ++refused;
            EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
        }
    }
    // Both outcomes must be common, or the loop would have tested little: with no file accepted,
    // for example, the round trip above would never have run.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
}

} // namespace
