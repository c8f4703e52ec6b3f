// SPDX-License-Identifier: MIT
// A multi-piece state file (the states of several pieces one after another) is refused by the
// one-piece loader, which would continue its first piece only, and each of its pieces loads at
// its own offset.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "control/error_report.h"
#include "engine/trail.h"

#include "files/dump_file.h"
#include "tests/files/file_test_helpers.h"
#include "tests/support/test_sink.h"

namespace {

TEST(MultiPieceFile, OnePieceLoaderRefusesItAndEachPieceLoadsAtItsOffset) {
    reset_engine_for_test();
    settings.row_count = 5;
    settings.col_count = 5;
    settings.gen_count = 4;
    settings.trans_x = 1;
    settings.trans_y = 1;
    ASSERT_TRUE(prepare_engine_search());
    const std::string one = scratch_path("one_piece.qrd");
    EXPECT_TRUE(reported_ok(write_dump(active_search(), one)));
    const std::string piece = file_text(one);
    ASSERT_FALSE(piece.empty());
    const std::string two = scratch_path("two_pieces.qrd");
    put_file(two, piece + piece);

    std::unique_ptr<Search> fresh = make_search();
    fresh->settings = settings;
    clear_search_state(*fresh);
    reports.clear();
    EXPECT_FALSE(reported_ok(read_dump(*fresh, two)));
    ASSERT_FALSE(reports.messages.empty());
    EXPECT_NE(reports.messages.back().find("holds several pieces"), std::string::npos)
        << reports.messages.back();

    for (long offset : {0L, static_cast<long>(piece.size())}) {
        std::unique_ptr<Search> s = make_search();
        s->settings = settings;
        clear_search_state(*s);
        EXPECT_TRUE(reported_ok(read_dump_at(*s, two, offset))) << offset;
        EXPECT_EQ(s->settings.row_count, 5);
    }
    std::remove(one.c_str());
    std::remove(two.c_str());
}

// The text of the active search's state after each of `depths` choices (the first value each
// time, propagated), as a split leaves its pieces deeper and deeper in one search.
std::vector<std::string> states_at_depths(const std::vector<int>& depths) {
    Search& s = active_search();
    std::vector<std::string> states;
    const int prepared = s.setting_top;
    const std::string path = scratch_path("state_text.qrd");
    for (int depth : depths) {
        undo_trail_to(s, prepared);
        for (int made = 0; made < depth; ++made) {
            const CellPick pick = s.choose_next_cell(s, TrialUse::undo);
            if (pick.cell == nullptr || !try_state(s, pick.first, pick.cell, true)) break;
        }
        EXPECT_TRUE(reported_ok(write_dump(s, path)));
        states.push_back(file_text(path));
    }
    std::remove(path.c_str());
    return states;
}

// The trail and result of the state at offset, loaded alone into a fresh record; the message
// of a refused load.
struct LoadedPiece {
    bool loaded = false;
    std::vector<TrailEntry> trail;
    int search_result = 0;
    int solutions_found = 0;
    std::string message;
};
LoadedPiece piece_read(Search& s, bool loaded) {
    LoadedPiece piece;
    piece.loaded = loaded;
    if (loaded) {
        piece.trail = trail_of(s);
        piece.search_result = s.own.search_result;
        piece.solutions_found = s.own.solutions_found;
    } else if (!reports.messages.empty()) {
        piece.message = reports.messages.back();
    }
    return piece;
}
LoadedPiece load_alone(const std::string& path, long offset) {
    std::unique_ptr<Search> s = make_search();
    s->settings = settings;
    clear_search_state(*s);
    reports.clear();
    return piece_read(*s, reported_ok(read_dump_at(*s, path, offset)));
}

bool same_trail(const std::vector<TrailEntry>& a, const std::vector<TrailEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].row != b[i].row || a[i].col != b[i].col || a[i].gen != b[i].gen ||
            a[i].state != b[i].state || a[i].chosen != b[i].chosen)
            return false;
    return true;
}

// The pieces after the first are read over the record without a new set-up when they belong to
// its search: each must come out exactly as when it is loaded alone, and a piece of another
// search (another grid, another wrap) must be left to the full load, a damaged one refused with
// its message.
TEST(MultiPieceFile, LaterPiecesReadOverTheRecordAsTheyLoadAlone) {
    reset_engine_for_test();
    set_box_settings(6, 6, 3, WrapChoice{}, 0);
    ASSERT_TRUE(prepare_engine_search());
    const std::vector<std::string> pieces = states_at_depths({4, 0, 9, 2});
    ASSERT_EQ(pieces.size(), 4u);
    ASSERT_NE(pieces[0], pieces[1]);
    ASSERT_NE(pieces[0], pieces[2]);

    // The same box with one cell drawn ON: another search with the same parameters.
    reset_engine_for_test();
    set_box_settings(6, 6, 3, WrapChoice{}, 0);
    view_grid[0][2][2] = GRID_ON;
    ASSERT_TRUE(prepare_engine_search());
    const std::string other_grid = states_at_depths({3}).front();
    view_grid[0][2][2] = GRID_UNKNOWN;

    // A piece whose first recorded cell is recorded again with the other value.
    std::string damaged = pieces[2];
    const size_t first_s = damaged.find("\nS ") + 1;
    std::string line = damaged.substr(first_s, damaged.find('\n', first_s) + 1 - first_s);
    const size_t state_at = line.size() - 6; // "... STATE CHOSEN MARK\n"
    ASSERT_TRUE(line[state_at] == '0' || line[state_at] == '1') << line;
    line[state_at] = line[state_at] == '0' ? '1' : '0';
    damaged.insert(damaged.find("\nS ", first_s) + 1, line);

    // A piece whose parameter line has another wrap (the translation unchanged): another
    // search; and one that differs only in the search's own state (its objects found): the same.
    const auto with_parameter = [](const std::string& state, const char* name, int value) {
        std::vector<std::string> lines = text_lines(state);
        std::istringstream numbers(lines[1].substr(2));
        std::vector<std::string> values;
        for (std::string n; numbers >> n;) values.push_back(n);
        values.at(static_cast<size_t>(parameter_position(name))) = std::to_string(value);
        lines[1] = "P";
        for (const std::string& n : values) lines[1] += " " + n;
        lines[1] += "\n";
        return resealed(without_seals(joined(lines)));
    };
    const std::string other_wrap = with_parameter(pieces[1], "wrap_col_shift", -1);
    const std::string counted = with_parameter(pieces[3], "solutions_found", 5);

    const std::vector<std::string> file_pieces = {pieces[0], pieces[1],  other_grid, pieces[2],
                                                  pieces[3], other_wrap, counted,    damaged};
    std::string text;
    std::vector<long> offsets;
    for (const std::string& piece : file_pieces) {
        offsets.push_back(static_cast<long>(text.size()));
        text += piece;
    }
    const std::string path = scratch_path("read_again.qrd");
    put_file(path, text);
    const std::string name = path;

    reset_engine_for_test();
    std::unique_ptr<Search> record = make_search();
    record->settings = settings;
    clear_search_state(*record);
    TrailBase base;
    ASSERT_TRUE(reported_ok(read_dump_at(*record, name.c_str(), offsets[0], &base)));
    const ReadAgain expected[] = {READ_AGAIN_DONE, READ_AGAIN_DONE,  READ_AGAIN_OTHER_SEARCH,
                                  READ_AGAIN_DONE, READ_AGAIN_DONE,  READ_AGAIN_OTHER_SEARCH,
                                  READ_AGAIN_DONE, READ_AGAIN_FAILED};
    for (size_t i = 1; i < offsets.size(); ++i) {
        SCOPED_TRACE(i);
        const LoadedPiece alone = load_alone(path, offsets[i]);
        reports.clear();
        Error error;
        const ReadAgain again = read_dump_again_at(*record, name, offsets[i], base, 1, &error);
        report_error_value(error);
        EXPECT_EQ(again, expected[i]);
        if (again == READ_AGAIN_OTHER_SEARCH) continue;
        const LoadedPiece read = piece_read(*record, again == READ_AGAIN_DONE);
        EXPECT_EQ(read.loaded, alone.loaded);
        EXPECT_TRUE(same_trail(read.trail, alone.trail));
        EXPECT_EQ(read.search_result, alone.search_result);
        EXPECT_EQ(read.solutions_found, alone.solutions_found);
        EXPECT_TRUE(file_pieces[i] != counted || read.solutions_found == 5);
        EXPECT_EQ(read.message, alone.message);
    }
    EXPECT_FALSE(load_alone(path, offsets.back()).message.empty());
    std::remove(path.c_str());
}

} // namespace
