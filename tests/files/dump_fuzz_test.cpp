// SPDX-License-Identifier: MIT
// Thousands of damaged dump files (a fixed seed, so every run sees the same ones) fed to the
// reader: each is loaded or refused, never crashes or hangs, and a refused one keeps no cells.
// Under the address and undefined-behaviour sanitizers this also shows that nothing leaks or
// reads out of bounds. Most damaged files are sealed afresh, so that they reach the reader's
// checks of every line rather than being refused by the checksum; the last test leaves the seal
// as it was and asks that a damaged file be refused or give the very objects of the undamaged one.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/error_report.h"
#include "control/run_control.h"
#include "engine/combine.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "files/dump_file.h"
#include "tests/files/file_test_helpers.h"
#include "tests/support/engine_driver.h"
#include "tests/support/test_sink.h"

namespace {

// Runs `turns` turns of a prepared search (objects handled as the search thread does) and returns
// its dump file's text.
std::string dump_after(int turns, const std::string& path) {
    int result = RESULT_PENDING;
    for (int i = 0; i < turns; ++i) {
        if (result == RESULT_PENDING) {
            settings.stop_each_calculation = 1;
            active_search().stop_requested = false;
            result = search_loop(active_search());
            active_search().stop_requested = false;
        } else if (result == RESULT_FOUND) {
            result = RESULT_PENDING;
            if (accept_object(active_search())) {
                if (settings.combine_only) update_combination(active_search());
            }
        } else {
            break;
        }
    }
    EXPECT_TRUE(reported_ok(write_dump(active_search(), path)));
    release_cells(active_search());
    return file_text(path);
}

// Genuine files to start from: an oscillator search with choices on its stack, a combine search
// with a combination, a spaceship search with a wrap and symmetry, frozen and excluded marks.
std::vector<std::string> seed_files(const std::string& path) {
    std::vector<std::string> seeds;
    reset_engine_for_test();
    settings.row_count = 5;
    settings.col_count = 5;
    settings.gen_count = 2;
    EXPECT_TRUE(prepare_engine_search());
    seeds.push_back(dump_after(12, path));

    set_combine_box();
    EXPECT_TRUE(prepare_engine_search());
    seeds.push_back(dump_after(10, path));

    reset_engine_for_test();
    settings.row_count = 6;
    settings.col_count = 6;
    settings.gen_count = 4;
    settings.trans_x = 1;
    settings.trans_y = 1;
    settings.symmetry = SYM_DIAG_BACKWARD;
    mark_grid({"x?????", "??????", "??????", "?????f"});
    EXPECT_TRUE(prepare_engine_search());
    seeds.push_back(dump_after(5, path));
    return seeds;
}

// Numbers a damaged file may carry where a number stood: the edges of every range the reader or
// the set-up checks, and values far beyond any of them. Sizes stay small, so that a file that
// does load prepares quickly.
const char* const ODD_NUMBERS[] = {"0",          "1",
                                   "2",          "3",
                                   "4",          "5",
                                   "-1",         "-2",
                                   "-8",         "8",
                                   "9",          "-9",
                                   "20",         "81",
                                   "133",        "999",
                                   "2147483647", "-2147483648",
                                   "4294967296", "99999999999999999999",
                                   "-",          ""};

class Mutator {
  public:
    explicit Mutator(uint32_t seed) : random_(seed) {}

    std::string mutate(std::string text) {
        const int rounds = 1 + pick(3);
        for (int i = 0; i < rounds; ++i) text = mutate_once(std::move(text));
        return text;
    }

  private:
    int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
    std::string odd_number() {
        return ODD_NUMBERS[pick(sizeof ODD_NUMBERS / sizeof ODD_NUMBERS[0])];
    }

    std::string mutate_once(std::string text) {
        std::vector<std::string> lines = text_lines(text);
        if (lines.empty()) return "V 103\n";
        const size_t line = static_cast<size_t>(pick(static_cast<int>(lines.size())));
        switch (pick(10)) {
        case 0: // a line lost
            lines.erase(lines.begin() + static_cast<long>(line));
            break;
        case 1: // a line twice
            lines.insert(lines.begin() + static_cast<long>(line), lines[line]);
            break;
        case 2: // two lines swapped
            std::swap(lines[line],
                      lines[static_cast<size_t>(pick(static_cast<int>(lines.size())))]);
            break;
        case 3: // the file cut short anywhere, even inside a line
            return text.substr(0, static_cast<size_t>(pick(static_cast<int>(text.size()) + 1)));
        case 4: { // one character changed
            const char replacements[] = "0123456789 -+\t\r\nSFEPRVx\xff";
            if (text.empty()) return text;
            text[static_cast<size_t>(pick(static_cast<int>(text.size())))] =
                replacements[pick(sizeof replacements - 1)];
            return text;
        }
        case 5: { // a number of a line replaced by an odd one
            std::string& l = lines[line];
            std::vector<size_t> starts;
            for (size_t i = 0; i < l.size(); ++i) {
                const bool digit = (l[i] >= '0' && l[i] <= '9') || l[i] == '-';
                if (digit && (i == 0 || l[i - 1] == ' ')) starts.push_back(i);
            }
            if (starts.empty()) break;
            const size_t start = starts[static_cast<size_t>(pick(static_cast<int>(starts.size())))];
            size_t end = start;
            while (end < l.size() && l[end] != ' ' && l[end] != '\n' && l[end] != '\r') ++end;
            l.replace(start, end - start, odd_number());
            break;
        }
        case 6: { // a made-up set or combination line
            const std::string kind = pick(2) ? "S " : "F ";
            std::string made = kind;
            for (int i = 0; i < 5; ++i) made += odd_number() + " ";
            lines.insert(lines.begin() + static_cast<long>(line), made + ".\n");
            break;
        }
        case 7: { // a line far longer than the reader takes in
            std::string longer;
            for (int i = 0; i < 1500; ++i) longer += static_cast<char>("0123 "[pick(5)]);
            lines.insert(lines.begin() + static_cast<long>(line), longer + "\n");
            break;
        }
        case 8: // line ends changed to CR LF or lost
            for (std::string& l : lines) {
                if (pick(4) == 0 && !l.empty() && l.back() == '\n') {
                    l = pick(2) ? l.substr(0, l.size() - 1) + "\r\n" : l.substr(0, l.size() - 1);
                }
            }
            break;
        default: { // a stretch of bytes removed
            const size_t from = static_cast<size_t>(pick(static_cast<int>(text.size())));
            return text.erase(from, static_cast<size_t>(pick(40)));
        }
        }
        return joined(lines);
    }

    std::mt19937 random_;
};

TEST(DumpFuzz, DamagedFilesNeverCrashTheReader) {
    const std::string path = scratch_path("fuzz.qrd");
    const std::string again = scratch_path("fuzz_again.qrd");
    const std::vector<std::string> seeds = seed_files(path);
    for (const std::string& seed : seeds) ASSERT_GT(seed.size(), 20u);

    Mutator mutator(20261222);
    int loaded = 0;
    int refused = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::string damaged =
            resealed(mutator.mutate(seeds[static_cast<size_t>(i) % seeds.size()]));
        put_file(path, damaged);
        reset_engine_for_test();
        prepare_for_load();
        set_state_file(path);
        if (reported_ok(load_search(settings.state_file_name))) {
            ++loaded;
            // What loads can be written and loaded again.
            EXPECT_TRUE(reported_ok(write_dump(active_search(), again)));
            release_cells(active_search());
            reset_engine_for_test();
            prepare_for_load();
            set_state_file(again);
            EXPECT_TRUE(reported_ok(load_search(settings.state_file_name)))
                << "a written state must load\n"
                << file_text(again);
            release_cells(active_search());
        } else {
            ++refused;
            ASSERT_EQ(reports.messages.size() + reports.errors.size(), 1u)
                << "a refusal shows one message\n"
                << damaged;
            ASSERT_EQ(allocated_block_count(active_search()), 0) << damaged;
        }
    }
    std::printf("[ counts   ] %d damaged states sealed afresh: %d refused by their lines, %d "
                "loaded\n",
                refused + loaded, refused, loaded);
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
    std::remove(path.c_str());
    std::remove(again.c_str());
}

// The objects a state file gives when it is loaded and searched to the end (sorted), or nothing
// when it is refused.
struct LoadOutcome {
    bool loaded = false;
    std::vector<std::vector<CellSet>> objects;
};

LoadOutcome load_and_finish(const std::string& path) {
    LoadOutcome outcome;
    reset_engine_for_test();
    prepare_for_load();
    set_state_file(path);
    if (!reported_ok(load_search(settings.state_file_name))) return outcome;
    outcome.loaded = true;
    const SearchRun rest = continue_engine_search();
    EXPECT_TRUE(rest.finished);
    for (const FoundObject& o : rest.objects) outcome.objects.push_back(o.phases);
    std::sort(outcome.objects.begin(), outcome.objects.end());
    release_cells(active_search());
    return outcome;
}

// A back end's state after it has reported `objects` objects of the glider box.
std::string back_end_state(int engine, int objects, const std::string& path) {
    reset_engine_for_test();
    set_box_settings(5, 5, 4, {0, 0, 1, 1}, SYM_NONE);
    settings.search_engine = engine;
    EXPECT_TRUE(prepare_engine_search());
    Search& s = active_search();
    for (int found = 0; found < objects;) {
        s.own.search_result = run_search_step(s);
        EXPECT_EQ(s.own.search_result, RESULT_FOUND);
        if (s.own.search_result != RESULT_FOUND) break;
        s.own.search_result = RESULT_PENDING;
        if (accept_object(s)) {
            count_solution(s);
            ++found;
        }
    }
    EXPECT_TRUE(reported_ok(write_dump(s, path)));
    release_cells(s);
    return file_text(path);
}

TEST(DumpFuzz, ADamagedStateIsRefusedOrGivesTheObjectsOfTheUndamagedOne) {
    const std::string path = scratch_path("sealed_fuzz.qrd");
    std::vector<std::string> seeds = seed_files(path);
    // The SAT back end's reported patterns (K lines), and a portfolio that has reported one.
    seeds.push_back(back_end_state(ENGINE_SAT, 3, path));
    seeds.push_back(back_end_state(ENGINE_PORTFOLIO, 1, path));
    ASSERT_NE(seeds[3].find("\nK "), std::string::npos) << seeds[3];
    std::vector<LoadOutcome> genuine;
    for (const std::string& seed : seeds) {
        put_file(path, seed);
        genuine.push_back(load_and_finish(path));
        ASSERT_TRUE(genuine.back().loaded) << seed;
    }

    Mutator mutator(20270104);
    constexpr int MUTATIONS = 3000;
    int refused = 0, loaded = 0;
    for (int i = 0; i < MUTATIONS; ++i) {
        const size_t seed = static_cast<size_t>(i) % seeds.size();
        const std::string damaged = mutator.mutate(seeds[seed]);
        if (damaged == seeds[seed]) continue;
        put_file(path, damaged);
        const LoadOutcome outcome = load_and_finish(path);
        if (!outcome.loaded) {
            ++refused;
            continue;
        }
        ++loaded;
        ASSERT_EQ(outcome.objects, genuine[seed].objects)
            << "a damaged state loaded and gave other objects\n"
            << damaged;
    }
    std::printf("[ counts   ] %d mutated states: %d refused, %d loaded and gave the objects of "
                "the undamaged state\n",
                refused + loaded, refused, loaded);
    EXPECT_GT(refused, MUTATIONS * 9 / 10);
    std::remove(path.c_str());
}

// A loaded file goes on as a search: after steps that back up into the recorded trail, what it
// writes must load again. Every swap of two recorded cells of a genuine trail (an implied cell
// moved before a choice, a choice moved past what it implied) is tried: every pair of a chosen
// and an implied cell.
// Runs `turns` calculations of the loaded or prepared search record (objects tested and passed
// over, as with --all) and returns the text of the dump it writes then.
std::string record_after(int turns, const std::string& path) {
    Search& s = active_search();
    for (int i = 0; i < turns; ++i) {
        if (s.own.search_result == RESULT_PENDING) {
            s.settings.stop_each_calculation = 1;
            s.stop_requested = false;
            s.own.search_result = search_loop(s);
            s.stop_requested = false;
        } else if (s.own.search_result == RESULT_FOUND) {
            s.own.search_result = RESULT_PENDING;
            if (accept_object(s)) count_solution(s);
        } else {
            break;
        }
    }
    EXPECT_TRUE(reported_ok(write_dump(s, path)));
    release_cells(s);
    return file_text(path);
}

// The chosen flag of a set line "S row col gen state chosen mark".
bool chosen_entry(const std::string& line) {
    int row = 0, col = 0, gen = 0, state = 0, chosen = 0;
    return std::sscanf(line.c_str(), "S %d %d %d %d %d", &row, &col, &gen, &state, &chosen) == 5 &&
           chosen == 1;
}

struct SwappedTrailCase {
    const char* name;
    int rows, cols, gens, dx, dy;
    int turns; // how far the genuine search goes before its file is taken
};

void PrintTo(const SwappedTrailCase& c, std::ostream* out) {
    *out << c.name;
}

const SwappedTrailCase SWAPPED_TRAIL_CASES[] = {
    {"spaceship_5x5_p4", 5, 5, 4, 1, 1, 3000},
    {"spaceship_5x5_p4_early", 5, 5, 4, 1, 1, 400},
    {"spaceship_6x4_p3", 4, 6, 3, 1, 0, 1500},
};

class SwappedTrailTest : public ::testing::TestWithParam<SwappedTrailCase> {};

TEST_P(SwappedTrailTest, WhatLoadsWritesBackLoadableAfterSteps) {
    const SwappedTrailCase& c = GetParam();
    const std::string path = scratch_path(std::string("swapped_") + c.name + ".qrd");
    const std::string again = path + ".again";
    reset_engine_for_test();
    set_box_settings(c.rows, c.cols, c.gens, {0, 0, c.dx, c.dy}, SYM_NONE);
    settings.order_follows_motion = 0;
    ASSERT_TRUE(prepare_engine_search());
    const std::string genuine = record_after(c.turns, path);
    std::vector<std::string> lines = text_lines(genuine);
    std::vector<size_t> trail;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("S ", 0) == 0) trail.push_back(i);
    ASSERT_GT(trail.size(), 10u) << genuine;

    // The genuine trail comes back as it was written.
    put_file(path, genuine);
    reset_engine_for_test();
    prepare_for_load();
    set_state_file(path);
    ASSERT_TRUE(reported_ok(load_search(settings.state_file_name)));
    ASSERT_EQ(record_after(0, again), genuine);

    int loaded = 0;
    for (size_t a = 0; a < trail.size(); ++a) {
        for (size_t b = a + 1; b < trail.size(); ++b) {
            if (chosen_entry(lines[trail[a]]) == chosen_entry(lines[trail[b]])) continue;
            std::vector<std::string> damaged = lines;
            std::swap(damaged[trail[a]], damaged[trail[b]]);
            put_file(path, resealed(joined(damaged)));
            reset_engine_for_test();
            prepare_for_load();
            set_state_file(path);
            if (!reported_ok(load_search(settings.state_file_name))) continue;
            ++loaded;
            const std::string written = record_after(60, again);
            reset_engine_for_test();
            prepare_for_load();
            set_state_file(again);
            ASSERT_TRUE(reported_ok(load_search(settings.state_file_name)))
                << "lines " << trail[a] + 1 << " and " << trail[b] + 1
                << " swapped: the state written after 60 steps must load\n"
                << written;
            release_cells(active_search());
        }
    }
    EXPECT_GT(loaded, 0);
    std::remove(path.c_str());
    std::remove(again.c_str());
}

INSTANTIATE_TEST_SUITE_P(Genuine, SwappedTrailTest, ::testing::ValuesIn(SWAPPED_TRAIL_CASES),
                         [](const ::testing::TestParamInfo<SwappedTrailCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

// A hand-made 4 x 4 period-2 file of an open grid whose parameter line carries the given values.
std::string file_with_parameters(const std::vector<std::pair<const char*, int>>& values,
                                 int rows = 4, int cols = 4) {
    reset_engine_for_test();
    settings.row_count = rows;
    settings.col_count = cols;
    DerivedSettings derived;
    SearchOwnState own;
    for (const auto& [name, value] : values)
        setting_place(*find_setting(name), settings, derived, own) = value;
    std::string text = "V 102\nP";
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about " " + std::to_string(...).
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const SettingInfo* param = parameter_setting(i);
        text += ' ';
        text +=
            std::to_string(param != nullptr ? setting_value(*param, settings, derived, own) : 0);
    }
    text += "\nR B3/S23\n";
    for (int line = 0; line < 2 * rows; ++line) {
        for (int col = 0; col < cols; ++col) text += "2 ";
        text += "\n";
    }
    return text + "E\n";
}

struct ExtremeCase {
    const char* name;
    std::vector<std::pair<const char*, int>> values;
    int rows;
    int cols;
};

void PrintTo(const ExtremeCase& c, std::ostream* out) {
    *out << c.name;
}

const ExtremeCase EXTREME_CASES[] = {
    {"symmetry_beyond_the_table", {{"symmetry", 12}, {"wrap_col_shift", -1}}, 4, 4},
    {"negative_symmetry", {{"symmetry", -3}, {"wrap_row_shift", 1}}, 4, 4},
    {"forced_column_far_away", {{"force_on_col", 99999}}, 4, 4},
    {"forced_row_negative", {{"force_on_row", -7}}, 4, 4},
    {"huge_near_distance", {{"near_distance", 2147483647}}, 4, 4},
    {"negative_near_distance", {{"near_distance", -2147483647}}, 4, 4},
    {"huge_column_width", {{"max_col_width", 2147483647}}, 4, 4},
    {"huge_limits", {{"max_on_gen0", 2147483647}, {"max_on_per_col", -5}}, 4, 4},
    {"mirror_from_far_column", {{"wrap_flip_rows", 99999}, {"mirror_rows_from_col", -4}}, 4, 4},
    {"quarter_turn_on_a_long_area", {{"wrap_quarter_turn", 1}}, 3, 9},
    {"huge_impact_window", {{"impact_window", 2147483647}, {"impact_threshold", -1}}, 4, 4},
    {"result_code_unknown", {{"search_result", 77}}, 4, 4},
    {"combination_counters_without_cells",
     {{"combining", 1}, {"combine_cell_count", 5}, {"combine_cells_open", 0}},
     4,
     4},
};

class ExtremeParameterTest : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeParameterTest, LoadsOrIsRefusedAndTheSearchRuns) {
    const ExtremeCase& c = GetParam();
    const std::string path = scratch_path(std::string("extreme_") + c.name + ".qrd");
    put_file(path, file_with_parameters(c.values, c.rows, c.cols));
    reset_engine_for_test();
    prepare_for_load();
    set_state_file(path);
    if (reported_ok(load_search(settings.state_file_name))) {
        // What loads can be written and loaded again.
        const std::string again = path + ".again";
        EXPECT_TRUE(reported_ok(write_dump(active_search(), again)));
        const std::string written = file_text(again);
        release_cells(active_search());
        reset_engine_for_test();
        prepare_for_load();
        set_state_file(again);
        ASSERT_TRUE(reported_ok(load_search(settings.state_file_name)))
            << "a written state must load\n"
            << written;
        std::remove(again.c_str());
        // A few steps of the loaded search, with the object tests.
        for (int i = 0; i < 50; ++i) {
            if (active_search().own.search_result == RESULT_PENDING) {
                active_search().settings.stop_each_calculation = 1;
                active_search().stop_requested = false;
                active_search().own.search_result = search_loop(active_search());
                active_search().stop_requested = false;
            } else if (active_search().own.search_result == RESULT_FOUND) {
                active_search().own.search_result = RESULT_PENDING;
                accept_object(active_search());
            } else {
                break;
            }
        }
        release_cells(active_search());
    } else {
        EXPECT_EQ(reports.messages.size() + reports.errors.size(), 1u);
        EXPECT_EQ(allocated_block_count(active_search()), 0);
    }
    std::remove(path.c_str());
}

// The parameter line goes into the three parts of a search's settings: what the user asked,
// the wrap (as the file records it, even where the translation would derive another) and the
// search's own state; written again, the line is the same.
TEST(DumpFuzz, ALoadedStateKeepsTheWrapAndTheStateItsFileRecords) {
    const std::string path = scratch_path("recorded_wrap.qrd");
    const std::string text = file_with_parameters(
        {{"wrap_col_shift", -1}, {"wrap_flip_cols", 3}, {"solutions_found", 12}});
    put_file(path, text);
    reset_engine_for_test();
    prepare_for_load();
    set_state_file(path);
    ASSERT_TRUE(reported_ok(load_search(settings.state_file_name)))
        << (reports.messages.empty() ? "" : reports.messages[0]);
    const Search& s = active_search();
    EXPECT_EQ(s.settings.trans_x, 0);
    EXPECT_EQ(s.derived.wrap_col_shift, -1);
    EXPECT_EQ(s.derived.wrap_flip_cols, 3);
    EXPECT_EQ(s.derived.wrap_row_shift, 0);
    EXPECT_EQ(s.own.solutions_found, 12);
    EXPECT_EQ(s.own.search_result, RESULT_PENDING);
    EXPECT_EQ(settings.trans_x, 0) << "the edited settings are the file's";
    const std::string again = path + ".again";
    EXPECT_TRUE(reported_ok(write_dump(active_search(), again)));
    release_cells(active_search());
    EXPECT_EQ(text_lines(file_text(again))[1], text_lines(text)[1]);
    for (const std::string& name : {path, again}) std::remove(name.c_str());
}

INSTANTIATE_TEST_SUITE_P(HandMade, ExtremeParameterTest, ::testing::ValuesIn(EXTREME_CASES),
                         [](const ::testing::TestParamInfo<ExtremeCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
