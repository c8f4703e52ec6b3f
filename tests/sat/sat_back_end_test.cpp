// SPDX-License-Identifier: MIT
// The SAT back end searches the backtracker's space: the same objects on boxes of every kind,
// a stop and continue anywhere (between objects or in the middle of a solve) finds exactly the
// rest, and settings it has no clauses for are refused by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/error_report.h"
#include "control/run_control.h"
#include "engine/observer.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "files/dump_file.h"
#include "sat/sat_finder.h"
#include "tests/support/engine_driver.h"
#include "tests/support/test_sink.h"

namespace {

struct BoxCase {
    const char* name;
    int rows, cols, period;
    WrapChoice wrap;
    int symmetry;
    const char* rule;
    std::vector<std::pair<const char*, int>> values; // further settings by name
    std::vector<std::string> marks;                  // generation 0, as mark_grid reads them
};

void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.name;
}

void set_case(const BoxCase& c, int engine) {
    reset_engine_for_test();
    set_box_settings(c.rows, c.cols, c.period, c.wrap, c.symmetry);
    settings.rule_string = c.rule;
    for (const auto& [name, value] : c.values) settings.*find_setting(name)->field = value;
    settings.search_engine = engine;
    if (!c.marks.empty()) mark_grid(c.marks);
}

std::vector<std::vector<CellSet>> sorted_phases(const SearchRun& run) {
    std::vector<std::vector<CellSet>> phases;
    for (const FoundObject& o : run.objects) phases.push_back(o.phases);
    std::sort(phases.begin(), phases.end());
    return phases;
}

// Boxes larger than the enumerator takes, with every kind of constraint the clauses express.
const BoxCase CASES[] = {
    {"gliders_6x6", 6, 6, 4, move(1, 1), SYM_NONE, "B3/S23", {}, {}},
    {"p2_mirror_both_7x7", 7, 7, 2, {}, SYM_MIRROR_BOTH, "B3/S23", {}, {}},
    {"p3_eight_fold_12x12", 12, 12, 3, {}, SYM_EIGHT_FOLD, "B3/S23", {}, {}},
    {"glide_reflection_5x5", 5, 5, 2, move(0, 1, 1, 1), SYM_NONE, "B3/S23", {}, {}},
    {"quarter_turn_5x5", 5, 5, 1, move(0, 0, 1, 0), SYM_NONE, "B3/S23", {}, {}},
    {"hensel_p2_6x6", 6, 6, 2, {}, SYM_MIRROR_X, "B2-a/S12", {}, {}},
    {"map_still_lifes_5x5",
     5,
     5,
     1,
     {},
     SYM_NONE,
     "MAPARYXfhZofugWaH7oaIDogBZofuhogOiAaIDogIAAgAAWaH7oaIDogGiA6ICAAIAAaIDogIAAgACAAIAAAAAAAA",
     {},
     {}},
    {"hexagonal_p2_5x5", 5, 5, 2, {}, SYM_NONE, "B2/S34H", {}, {}},
    {"still_lifes_limits_5x6",
     5,
     6,
     1,
     {},
     SYM_NONE,
     "B3/S23",
     {{"max_on_gen0", 7}, {"max_on_per_col", 2}, {"force_on_col", 3}, {"max_col_width", 3}},
     {}},
    {"p2_forced_row_subperiods_5x5",
     5,
     5,
     2,
     {},
     SYM_NONE,
     "B3/S23",
     {{"force_on_row", 2}, {"find_subperiods", 1}},
     {}},
    {"p2_marks_and_frozen_6x6",
     6,
     6,
     2,
     {},
     SYM_NONE,
     "B3/S23",
     {},
     {"??????", "?*????", "??f???", "??????", "?????.", "??????"}},
};

class SatBoxTest : public ::testing::TestWithParam<BoxCase> {};

// With either encoding of the transitions (the counting one where the rule is decided by a count:
// the totalistic, hexagonal and map cases).
TEST_P(SatBoxTest, FindsExactlyTheBacktrackersObjects) {
    const BoxCase& c = GetParam();
    set_case(c, ENGINE_BACKTRACK);
    const SearchRun backtracked = run_engine_search();
    for (int encoding : {SAT_ENCODING_BLOCK, SAT_ENCODING_COUNTS}) {
        SCOPED_TRACE(encoding == SAT_ENCODING_BLOCK ? "block clauses" : "counters");
        set_case(c, ENGINE_SAT);
        ASSERT_EQ(prepare_engine_search(), backtracked.prepared);
        if (!backtracked.prepared) return;
        active_search().sat_encoding = encoding;
        const SearchRun solved = continue_engine_search();
        ASSERT_TRUE(backtracked.finished && solved.finished);
        EXPECT_GT(backtracked.objects.size(), 0u) << "the case should have objects";
        EXPECT_EQ(sorted_phases(solved), sorted_phases(backtracked));
        for (const FoundObject& o : solved.objects) EXPECT_EQ(search_object_fault(o), "");
        EXPECT_EQ(solved.rejected, 0) << "the clauses rule out what accept_object refuses";
    }
}

// Whichever back end wins the race for the first object, the portfolio's objects are the
// backtracker's, on two threads and on four, with the solvers starting at once (the race open
// from the first calculation on these small boxes) and after the backtracker's head start.
TEST_P(SatBoxTest, ThePortfolioFindsExactlyTheBacktrackersObjects) {
    const BoxCase& c = GetParam();
    set_case(c, ENGINE_BACKTRACK);
    const SearchRun backtracked = run_engine_search();
    const int64_t head_start = make_search()->portfolio_head_start;
    for (auto [threads, head] : {std::pair{2, int64_t{0}}, {4, int64_t{0}}, {2, head_start}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, head start " + std::to_string(head));
        set_case(c, ENGINE_PORTFOLIO);
        ASSERT_EQ(prepare_engine_search(), backtracked.prepared);
        if (!backtracked.prepared) return;
        active_search().portfolio_threads = threads;
        active_search().portfolio_head_start = head;
        const SearchRun raced = continue_engine_search();
        ASSERT_TRUE(raced.finished);
        EXPECT_EQ(sorted_phases(raced), sorted_phases(backtracked));
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, SatBoxTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The distance rule as the settings describe it: an ON cell right of column 1 has an ON cell
// within the distance in the columns to its left. The backtracker applies it as cells are set,
// so it misses objects whose left cells were set after the cell they allow; the SAT back end
// finds those too.
TEST(SatBackEnd, TheDistanceRuleHoldsForEveryObjectAndNoneOfTheBacktrackersIsMissed) {
    const BoxCase c{"still_lifes_near_5x5", 5, 5, 1, {}, SYM_NONE, "B3/S23",
                    {{"near_distance", 1}}, {}};
    set_case(c, ENGINE_BACKTRACK);
    const auto backtracked = sorted_phases(run_engine_search());
    set_case(c, ENGINE_SAT);
    const SearchRun solved = run_engine_search();
    ASSERT_TRUE(solved.finished);
    const auto found = sorted_phases(solved);
    EXPECT_TRUE(std::includes(found.begin(), found.end(), backtracked.begin(), backtracked.end()));
    for (const FoundObject& o : solved.objects) {
        EXPECT_EQ(search_object_fault(o), "");
        for (auto [r, col] : o.phases[0]) {
            bool near = col == 1;
            for (int dr = -1; dr <= 1; ++dr) near = near || o.phases[0].count({r + dr, col - 1});
            EXPECT_TRUE(near) << "(" << r << ", " << col << ")";
        }
    }
}

// Stops the search at its n-th step boundary (one per conflict at an interval of 1).
struct StopAtBoundary final : RunObserver {
    int boundaries_left = 0;
    bool should_stop(Search&) override { return --boundaries_left == 0; }
};

std::string scratch(const std::string& name) {
    return ::testing::TempDir() + "qrv_sat_" + std::to_string(getpid()) + "_" + name;
}

using Phases = std::vector<std::vector<CellSet>>;

// Steps the prepared active search until `count` more objects have passed the tests, adding
// them to found.
void take_objects(size_t count, Phases& found) {
    Search& s = active_search();
    for (const size_t wanted = found.size() + count; found.size() < wanted;) {
        s.own.search_result = run_search_step(s);
        ASSERT_EQ(s.own.search_result, RESULT_FOUND);
        s.own.search_result = RESULT_PENDING;
        if (accept_object(s)) {
            found.push_back(current_phases());
            count_solution(s);
        }
    }
}

// Saves the active search to path, loads it into a fresh record and runs it to the end, adding
// what it finds to found, which it sorts.
void save_load_and_finish(const std::string& path, Phases& found) {
    ASSERT_TRUE(reported_ok(write_dump(active_search(), path)));
    release_cells(active_search());
    reset_engine_for_test();
    ASSERT_TRUE(reported_ok(load_search(path)))
        << (reports.messages.empty() ? "" : reports.messages[0]);
    // A portfolio whose race was decided continues as the back end that won it.
    EXPECT_EQ(active_search().finder != nullptr, active_search().own.back_end != ENGINE_BACKTRACK);
    const SearchRun rest = continue_engine_search();
    ASSERT_TRUE(rest.finished);
    for (const FoundObject& o : rest.objects) found.push_back(o.phases);
    std::sort(found.begin(), found.end());
    release_cells(active_search());
    std::remove(path.c_str());
}

// Runs a SAT or portfolio search, stopping it after `objects` objects or at its `conflicts`-th
// conflict (calculation, while the portfolio races), saves it, loads it into a fresh record and
// runs it to the end: the objects of both parts are the whole run's, each once.
class ResumeTest : public ::testing::TestWithParam<int> {};

TEST_P(ResumeTest, StoppedSavedAndContinuedFindsExactlyTheRest) {
    const int engine = GetParam();
    const BoxCase& c = CASES[2]; // the eight-fold p3 box: several objects, some conflicts
    set_case(c, engine);
    const SearchRun whole = run_engine_search();
    ASSERT_TRUE(whole.finished);
    const auto expected = sorted_phases(whole);
    ASSERT_GE(expected.size(), 4u);
    const std::string path = scratch("resume.qrd");
    struct Stop {
        size_t objects;
        int conflicts; // 0: stop between objects
    };
    for (Stop stop : {Stop{0, 1}, Stop{1, 0}, Stop{expected.size() / 2, 0}, Stop{2, 3}}) {
        SCOPED_TRACE("stop after " + std::to_string(stop.objects) + " objects, " +
                     std::to_string(stop.conflicts) + " conflicts");
        set_case(c, engine);
        ASSERT_TRUE(prepare_engine_search());
        Search& s = active_search();
        Phases found;
        ASSERT_NO_FATAL_FAILURE(take_objects(stop.objects, found));
        if (stop.conflicts > 0) {
            s.settings.screen_update_interval = 1;
            StopAtBoundary stop_at;
            stop_at.boundaries_left = stop.conflicts;
            s.observer = &stop_at;
            s.own.search_result = run_search_step(s);
            if (s.own.search_result == RESULT_FOUND) {
                s.own.search_result = RESULT_PENDING;
                if (accept_object(s)) found.push_back(current_phases());
            }
            s.observer = nullptr;
        }
        save_load_and_finish(path, found);
        EXPECT_EQ(found, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ResumeTest, ::testing::Values(ENGINE_SAT, ENGINE_PORTFOLIO),
                         [](const auto& info) {
                             return std::string(info.param == ENGINE_SAT ? "sat" : "portfolio");
                         });

// Gliders at speed c/4 in a 6 x 6 box over 12 generations: the backtracker takes seconds to
// reach the first, the SAT solver a few milliseconds, so the solver (nearly always) wins the race
// and finds the rest on the record itself. Whoever wins, each glider is found once.
TEST(SatBackEnd, APortfolioThatTheSolverWinsFindsEveryObjectOnce) {
    const BoxCase c{"gliders_6x6_12", 6, 6, 12, move(3, 3), SYM_NONE, "B3/S23", {}, {}};
    set_case(c, ENGINE_SAT);
    const SearchRun solved = run_engine_search();
    ASSERT_TRUE(solved.finished);
    ASSERT_GT(solved.objects.size(), 0u);
    set_case(c, ENGINE_PORTFOLIO);
    const SearchRun raced = run_engine_search();
    ASSERT_TRUE(raced.finished);
    EXPECT_EQ(sorted_phases(raced), sorted_phases(solved));
    for (const FoundObject& o : raced.objects) {
        EXPECT_EQ(search_object_fault(o), "");
        EXPECT_EQ(o.phases[0].size(), 5u);
    }
}

// The engine is chosen when the search is prepared: one chosen while it is paused applies to the
// next search, not to this one (whose state would no longer match its back end).
TEST(SatBackEnd, TheEngineOfAPreparedSearchStays) {
    set_case(CASES[0], ENGINE_SAT);
    ASSERT_TRUE(prepare_engine_search());
    settings.search_engine = ENGINE_BACKTRACK;
    adopt_run_settings(active_search(), settings);
    EXPECT_EQ(active_search().settings.search_engine, ENGINE_SAT);
    EXPECT_EQ(active_search().own.back_end, ENGINE_SAT);
    release_cells(active_search());
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number at a position of a state file's parameter line.
int parameter_in_file(const std::string& path, int position) {
    std::istringstream text(file_text(path));
    std::string line;
    while (std::getline(text, line) && line.rfind("P ", 0) != 0) {
    }
    std::istringstream numbers(line.substr(1));
    int value = -1;
    for (int i = 0; i <= position; ++i) numbers >> value;
    return value;
}

// A state records the back end that searches when it is saved (the portfolio's winner once its
// race is decided, while the record's settings keep what the user chose); a load goes on with
// that back end and leaves the engine the user has chosen since alone. Saved again, the loaded
// state is the same file.
TEST(SatBackEnd, AStateRecordsTheBackEndThatSearchesAndALoadKeepsTheUsersChoice) {
    // The eight-fold p3 box (several objects; the backtracker leads a portfolio there), and
    // gliders at c/4 over 12 generations, where a solver wins the race at (nearly) every run.
    const BoxCase gliders{"gliders_6x6_12", 6, 6, 12, move(3, 3), SYM_NONE, "B3/S23", {}, {}};
    const std::string path = scratch("back_end.qrd"), again = scratch("back_end_again.qrd");
    const int engine_at = parameter_position("back_end");
    ASSERT_EQ(engine_at, 8);
    struct Case {
        const BoxCase* box;
        int chosen;     // at Prepare
        size_t objects; // taken before the save
        int edited;     // the user's choice when the state is loaded
    };
    const Case cases[] = {
        {&CASES[2], ENGINE_SAT, 1, ENGINE_BACKTRACK},
        {&CASES[2], ENGINE_SAT, 2, ENGINE_PORTFOLIO},
        {&CASES[2], ENGINE_PORTFOLIO, 1, ENGINE_BACKTRACK},
        {&CASES[2], ENGINE_PORTFOLIO, 3, ENGINE_SAT},
        {&CASES[2], ENGINE_BACKTRACK, 1, ENGINE_SAT},
        {&gliders, ENGINE_PORTFOLIO, 1, ENGINE_BACKTRACK},
        {&gliders, ENGINE_PORTFOLIO, 2, ENGINE_PORTFOLIO},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.box->name) + ": chosen " + std::to_string(k.chosen) + ", " +
                     std::to_string(k.objects) + " objects, loaded with " +
                     std::to_string(k.edited) + " chosen");
        set_case(*k.box, ENGINE_SAT);
        const auto expected = sorted_phases(run_engine_search());
        set_case(*k.box, k.chosen);
        ASSERT_TRUE(prepare_engine_search());
        Phases found;
        ASSERT_NO_FATAL_FAILURE(take_objects(k.objects, found));
        const Search& s = active_search();
        const int searching = s.own.back_end;
        if (k.chosen != ENGINE_PORTFOLIO) {
            EXPECT_EQ(searching, k.chosen);
        } else if (s.finder->progress_name() != nullptr) {
            // A solver has won the race and goes on alone: the saved state is a SAT search's.
            EXPECT_EQ(searching, ENGINE_SAT);
        }
        EXPECT_EQ(s.settings.search_engine, k.chosen);
        ASSERT_TRUE(reported_ok(write_dump(active_search(), path)));
        EXPECT_EQ(parameter_in_file(path, engine_at), searching);
        release_cells(active_search());

        settings.search_engine = k.edited;
        ASSERT_TRUE(reported_ok(load_search(path)))
            << (reports.messages.empty() ? "" : reports.messages[0]);
        EXPECT_EQ(active_search().own.back_end, searching);
        EXPECT_EQ(active_search().finder != nullptr, searching != ENGINE_BACKTRACK);
        EXPECT_EQ(settings.search_engine, k.edited);
        ASSERT_TRUE(reported_ok(write_dump(active_search(), again)));
        EXPECT_EQ(file_text(again), file_text(path));
        // What it finds from there is the rest of the search's objects, each once.
        const SearchRun rest = continue_engine_search();
        ASSERT_TRUE(rest.finished);
        for (const FoundObject& o : rest.objects) found.push_back(o.phases);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
        release_cells(active_search());
    }
    std::remove(path.c_str());
    std::remove(again.c_str());
}

// The same gliders with subperiods allowed and the first-unknown order: the backtracker finds
// the empty box at once (its first object), then takes seconds over the rest, which a solver
// enumerates in milliseconds; the portfolio reports the backtracker's object and then the
// solver's others, each once, also when it is saved after its first object and continued.
TEST(SatBackEnd, APortfolioThatTheBacktrackerLeadsGetsTheRestFromTheSolverOnce) {
    const BoxCase c{"gliders_6x6_12_subperiods",
                    6,
                    6,
                    12,
                    move(3, 3),
                    SYM_NONE,
                    "B3/S23",
                    {{"find_subperiods", 1}, {"try_impact_first", 0}},
                    {}};
    set_case(c, ENGINE_SAT);
    const auto expected = sorted_phases(run_engine_search());
    ASSERT_EQ(expected.size(), 7u); // the empty box and six gliders
    set_case(c, ENGINE_PORTFOLIO);
    const SearchRun raced = run_engine_search();
    ASSERT_TRUE(raced.finished);
    EXPECT_EQ(sorted_phases(raced), expected);
    for (const FoundObject& o : raced.objects) EXPECT_EQ(search_object_fault(o), "");

    set_case(c, ENGINE_PORTFOLIO);
    ASSERT_TRUE(prepare_engine_search());
    Phases found;
    ASSERT_NO_FATAL_FAILURE(take_objects(1, found));
    save_load_and_finish(scratch("portfolio.qrd"), found);
    EXPECT_EQ(found, expected);
}

// The window waits at each object, and the portfolio's solvers stop meanwhile (idle). With no
// head start on boxes the backtracker ends in a moment, the race is often decided before a
// solver has taken its first turn; a pause after that, and after the end, returns at once, and
// the objects are the backtracker's.
TEST(SatBackEnd, APortfolioPausedAtEachObjectFindsTheBacktrackersObjects) {
    for (const BoxCase& c : {CASES[0], CASES[1], CASES[3]}) {
        SCOPED_TRACE(c.name);
        set_case(c, ENGINE_BACKTRACK);
        const auto expected = sorted_phases(run_engine_search());
        set_case(c, ENGINE_PORTFOLIO);
        ASSERT_TRUE(prepare_engine_search());
        Search& s = active_search();
        s.portfolio_head_start = 0;
        Phases found;
        for (;;) {
            s.own.search_result = run_search_step(s);
            if (s.own.search_result != RESULT_FOUND) break;
            s.own.search_result = RESULT_PENDING;
            if (accept_object(s)) {
                found.push_back(current_phases());
                count_solution(s);
            }
            s.finder->idle();
        }
        EXPECT_NE(s.own.search_result, RESULT_PENDING);
        s.finder->idle();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
        release_cells(s);
    }
}

// Settings the clauses cannot say are refused when the search is prepared, naming the setting.
TEST(SatBackEnd, RefusesWhatItCannotExpressByName) {
    struct Refusal {
        const char* setting;
        int value;
        std::vector<std::string> marks;
        const char* named;
    };
    const Refusal refusals[] = {
        {"combine_only", 1, {}, "combine_only"},
        {"partial_results_interval", 2, {}, "partial_results_interval"},
        {"symmetry", 0, {"?x??"}, "excluded"},
    };
    for (const Refusal& r : refusals) {
        for (int engine : {ENGINE_SAT, ENGINE_PORTFOLIO}) {
            reset_engine_for_test();
            set_box_settings(4, 4, 1, {}, SYM_NONE);
            settings.*find_setting(r.setting)->field = r.value;
            settings.search_engine = engine;
            if (!r.marks.empty()) mark_grid(r.marks);
            EXPECT_FALSE(reported_ok(prepare_search(false))) << r.setting;
            ASSERT_FALSE(reports.errors.empty()) << r.setting;
            EXPECT_NE(reports.errors.back().find(r.named), std::string::npos)
                << reports.errors.back();
            EXPECT_EQ(search_state.load(), SEARCH_NONE);
        }
    }
}

} // namespace
