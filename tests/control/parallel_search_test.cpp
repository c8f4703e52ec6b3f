// SPDX-License-Identifier: MIT
// A search in pieces and on threads finds exactly the objects of one whole run: the union of the
// pieces' objects (and of those met while splitting) is the whole run's set of patterns, with no
// pattern twice, for split pieces, for several threads, and for threaded runs stopped at limits
// and continued from their saved state with other thread counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "control/parallel_search.h"
#include "control/pieces.h"
#include "control/run_control.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "tests/files/file_test_helpers.h"
#include "tests/support/engine_driver.h"
#include "tests/support/life.h"

namespace {

struct ParallelCase {
    const char* name;
    int rows, cols, gens, dx, dy, symmetry;
    std::vector<std::pair<int SearchSettings::*, int>> limits;
    std::vector<std::string> marks; // generation 0, as mark_grid reads them
};

const ParallelCase CASES[] = {
    {"p2 oscillators 5 x 5", 5, 5, 2, 0, 0, SYM_NONE, {}, {}},
    {"c/4 gliders 5 x 5", 5, 5, 4, 1, 1, SYM_NONE, {}, {}},
    {"mirror-x p2 7 x 7, at most 10 ON",
     7,
     7,
     2,
     0,
     0,
     SYM_MIRROR_X,
     {{&SearchSettings::max_on_gen0, 10}},
     {}},
    {"eight-fold p2 10 x 10", 10, 10, 2, 0, 0, SYM_EIGHT_FOLD, {}, {}},
    {"gliders through a marked cell", 5, 5, 4, 1, 1, SYM_NONE, {}, {"?????", "?*???"}},
    {"p2 6 x 6, near distance 2, 3 ON per column",
     6,
     6,
     2,
     0,
     0,
     SYM_NONE,
     {{&SearchSettings::near_distance, 2}, {&SearchSettings::max_on_per_col, 3}},
     {}},
};

// Objects collected from any thread; the run calls the writer under its output lock.
std::vector<std::string> collected;

std::string pattern_key(Search& s) {
    std::string key;
    for (const CellSet& phase : current_phases(s)) key += picture_of(phase) + "|";
    return key;
}

bool collect_object(Search& s) {
    collected.push_back(pattern_key(s));
    return true;
}

// The threaded runs' observer: it collects the objects.
struct Collector final : ParallelObserver {
    bool write_object(Search& s) override { return collect_object(s); }
} collector;

// Reports may come from several threads at once.
std::mutex report_mutex;
std::vector<std::string> reported_errors;
// Boxes only, from any thread.
struct ErrorRecorder final : ReportSink {
    void error(std::string_view text) override { record(text); }
    void message(std::string_view text) override { record(text); }
    static void record(std::string_view text) {
        std::lock_guard lock(report_mutex);
        reported_errors.emplace_back(text);
    }
} error_recorder;

void set_up_case(const ParallelCase& c) {
    reset_engine_for_test();
    install_report_sink(&error_recorder);
    reported_errors.clear();
    settings.row_count = c.rows;
    settings.col_count = c.cols;
    settings.gen_count = c.gens;
    settings.trans_x = c.dx;
    settings.trans_y = c.dy;
    settings.symmetry = c.symmetry;
    for (auto [field, value] : c.limits) settings.*field = value;
    if (!c.marks.empty()) mark_grid(c.marks);
}

std::vector<std::string> sorted(std::vector<std::string> keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The whole run's patterns, sorted; every one is a real object of the box and none comes twice.
// Its calculations go to calculations when asked for.
std::vector<std::string> whole_run(const ParallelCase& c, long long* calculations = nullptr) {
    set_up_case(c);
    SearchRun run = run_engine_search();
    EXPECT_TRUE(run.finished) << c.name;
    if (calculations != nullptr) *calculations = calculations_made(active_search());
    std::vector<std::string> keys;
    for (const FoundObject& o : run.objects) {
        EXPECT_EQ(search_object_fault(o), "") << c.name;
        std::string key;
        for (const CellSet& phase : o.phases) key += picture_of(phase) + "|";
        keys.push_back(key);
    }
    keys = sorted(keys);
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << c.name;
    EXPECT_FALSE(keys.empty()) << c.name;
    return keys;
}

// Runs a piece in a record of its own to its end, adding its objects to collected; its
// calculations are added to calculations.
void run_piece_alone(const SearchSource& source, const Piece& piece, long long& calculations) {
    PieceRecord record;
    ASSERT_TRUE(build_piece_record(source, record));
    ASSERT_TRUE(enter_piece(record, piece));
    const long long before = calculations_made(*record.search);
    SearchRun run = continue_search_record(*record.search);
    ASSERT_TRUE(run.finished);
    calculations += calculations_made(*record.search) - before;
    for (const FoundObject& o : run.objects) {
        std::string key;
        for (const CellSet& phase : o.phases) key += picture_of(phase) + "|";
        collected.push_back(key);
    }
}

// Builds a record of the source, reads its pieces and cuts them as the goal says, collecting
// the split run's objects afresh; false when a step fails.
bool split_source(const SearchSource& source, PieceRecord& splitter, std::vector<Piece>& pieces,
                  const SplitGoal& goal, int threads, SplitCounts& met) {
    int before = 0;
    if (!build_piece_record(source, splitter) ||
        !read_source_pieces(source, splitter, pieces, before))
        return false;
    collected.clear();
    return split_pieces(source, splitter, pieces, goal, threads, collector, met);
}

TEST(SplitSearch, PiecesTogetherFindExactlyTheWholeRunsObjects) {
    // Without probing every piece is cut at its first open choice; with it the split run searches
    // each piece a little first and finishes the small ones itself; the last goal cuts on past
    // the pieces asked for while one piece's estimate is more than a twelfth of them all.
    const SplitGoal goals[] = {{12, 0}, {12, 200}, {12, 200, 1.0 / 12, 48}};
    for (const SplitGoal& goal : goals)
        for (const ParallelCase& c : CASES) {
            long long whole_calculations = 0;
            const std::vector<std::string> whole = whole_run(c, &whole_calculations);
            set_up_case(c);
            const SearchSource source = source_from_settings();
            PieceRecord splitter;
            std::vector<Piece> pieces;
            SplitCounts met;
            ASSERT_TRUE(split_source(source, splitter, pieces, goal, 1, met)) << c.name;
            EXPECT_EQ(static_cast<int>(collected.size()), met.objects) << c.name;
            if (goal.probe_calculations == 0) {
                ASSERT_FALSE(pieces.empty()) << c.name;
            }
            EXPECT_LE(pieces.size(), static_cast<size_t>(std::max(goal.wanted, goal.most)))
                << c.name;
            // A piece split again is still the same piece of the search.
            long long calculations = 0;
            if (!pieces.empty()) {
                std::vector<Piece> again{pieces.front()};
                ASSERT_TRUE(split_pieces(source, splitter, again, {3, goal.probe_calculations}, 1,
                                         collector, met))
                    << c.name;
                for (const Piece& piece : again) run_piece_alone(source, piece, calculations);
            }
            for (size_t i = 1; i < pieces.size(); ++i)
                run_piece_alone(source, pieces[i], calculations);
            EXPECT_EQ(sorted(collected), whole) << c.name << " in " << pieces.size()
                                                << " pieces, probing " << goal.probe_calculations;
            // The pieces and the split runs take every step of the whole search once: none is
            // searched twice, none left out.
            EXPECT_EQ(calculations + met.calculations, whole_calculations)
                << c.name << " in " << pieces.size() << " pieces, probing "
                << goal.probe_calculations;
            EXPECT_TRUE(reported_errors.empty()) << c.name << ": " << reported_errors.front();
        }
}

// The pieces a split writes, as text: the trail of each, in order.
std::vector<std::string> trails_of(const std::vector<Piece>& pieces) {
    std::vector<std::string> texts;
    for (const Piece& piece : pieces) {
        std::string text;
        for (const TrailEntry& e : piece.trail)
            text += std::to_string(e.row) + "," + std::to_string(e.col) + "," +
                    std::to_string(e.gen) + "=" + std::to_string(e.state) + (e.chosen ? "c " : " ");
        texts.push_back(text);
    }
    return texts;
}

TEST(SplitSearch, CuttingOnThreadsMakesTheSamePiecesAsOneThread) {
    // Rounds of several pieces are cut side by side and the files written side by side; the
    // pieces, the files, the split run's objects and its calculations must not depend on how many
    // threads cut and write them. Without probes these small searches leave pieces to write;
    // with them the split run finishes them, meeting their objects on several threads.
    const SplitGoal goals[] = {{24, 0, 1.0 / 24, 96}, {24, 200, 1.0 / 24, 96}};
    const std::vector<std::string> names = {scratch_path("cut_1.qrd"), scratch_path("cut_2.qrd"),
                                            scratch_path("cut_3.qrd")};
    int cases_with_pieces = 0;
    for (const SplitGoal& goal : goals) {
        for (const ParallelCase& c : CASES) {
            SCOPED_TRACE(std::string(c.name) + ", probe " +
                         std::to_string(goal.probe_calculations));
            set_up_case(c);
            const SearchSource source = source_from_settings();
            std::vector<std::string> first_trails, first_objects, first_files;
            long long first_calculations = -1;
            for (int threads : {1, 4}) {
                PieceRecord splitter;
                std::vector<Piece> pieces;
                SplitCounts met;
                ASSERT_TRUE(split_source(source, splitter, pieces, goal, threads, met));
                const std::vector<std::string> trails = trails_of(pieces);
                const auto files = deal_pieces(pieces, static_cast<int>(names.size()));
                const std::vector<std::string> file_names(names.begin(),
                                                          names.begin() + files.size());
                for (const PieceFileWrite& w :
                     write_piece_files(source, splitter, files, file_names, 7, threads))
                    EXPECT_GT(w.pieces, 0);
                std::vector<std::string> texts;
                int recorded = 0; // the objects found before, counted once across the files
                for (const std::string& name : file_names) {
                    texts.push_back(file_text(name));
                    SearchSource written;
                    PieceRecord reader;
                    std::vector<Piece> read;
                    int found = 0;
                    ASSERT_TRUE(source_from_file(name, written) &&
                                build_piece_record(written, reader) &&
                                read_source_pieces(written, reader, read, found));
                    recorded += found;
                }
                if (!files.empty()) {
                    EXPECT_EQ(recorded, 7);
                }
                if (threads == 1) {
                    first_trails = trails;
                    first_objects = sorted(collected);
                    first_calculations = met.calculations;
                    first_files = texts;
                    if (!files.empty()) ++cases_with_pieces;
                    continue;
                }
                EXPECT_EQ(trails, first_trails);
                EXPECT_EQ(sorted(collected), first_objects);
                EXPECT_EQ(met.calculations, first_calculations);
                EXPECT_EQ(texts, first_files);
            }
        }
    }
    // The comparison of pieces and files needs searches that leave some.
    EXPECT_GT(cases_with_pieces, 2);
    for (const std::string& name : names) std::remove(name.c_str());
}

TEST(SplitSearch, DealingSpreadsThePiecesEvenlyAndKeepsEveryOne) {
    struct DealCase {
        int pieces, groups, expected_groups;
    } const cases[] = {{10, 3, 3}, {2, 5, 2}, {7, 1, 1}, {0, 4, 0}, {64, 64, 64}};
    for (const DealCase& d : cases) {
        std::vector<Piece> pieces(static_cast<size_t>(d.pieces));
        for (int i = 0; i < d.pieces; ++i) pieces[static_cast<size_t>(i)].search_result = i;
        const auto dealt = deal_pieces(pieces, d.groups);
        ASSERT_EQ(static_cast<int>(dealt.size()), d.expected_groups)
            << d.pieces << " in " << d.groups;
        std::vector<int> seen;
        size_t fewest = SIZE_MAX, most = 0;
        for (const auto& group : dealt) {
            fewest = std::min(fewest, group.size());
            most = std::max(most, group.size());
            for (const Piece& piece : group) seen.push_back(piece.search_result);
        }
        std::sort(seen.begin(), seen.end());
        std::vector<int> all(static_cast<size_t>(d.pieces));
        for (int i = 0; i < d.pieces; ++i) all[static_cast<size_t>(i)] = i;
        EXPECT_EQ(seen, all) << d.pieces << " in " << d.groups;
        if (!dealt.empty()) {
            EXPECT_LE(most - fewest, 1u) << d.pieces << " in " << d.groups;
        }
    }
}

TEST(SplitSearch, AskingForMorePiecesThanTheSearchHasEndsWithTheSearch) {
    const ParallelCase& c = CASES[3];
    const std::vector<std::string> whole = whole_run(c);
    set_up_case(c);
    const SearchSource source = source_from_settings();
    PieceRecord splitter;
    std::vector<Piece> pieces;
    SplitCounts met;
    ASSERT_TRUE(split_source(source, splitter, pieces, {1000000, 0}, 1, met));
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(sorted(collected), whole);
}

ParallelConfig collecting_config(int threads) {
    ParallelConfig config;
    config.threads = threads;
    config.observer = &collector;
    return config;
}

// Threads find the whole run's objects and count its calculations exactly, however the work was
// handed round (a choice given away is counted where its other value is tried).
TEST(ThreadedSearch, FourThreadsFindExactlyTheWholeRunsObjects) {
    for (const ParallelCase& c : CASES) {
        long long whole_calculations = 0;
        const std::vector<std::string> whole = whole_run(c, &whole_calculations);
        for (int threads : {2, 4}) {
            set_up_case(c);
            collected.clear();
            const ParallelOutcome outcome =
                run_parallel(source_from_settings(), collecting_config(threads));
            EXPECT_EQ(outcome.end, PARALLEL_COMPLETED) << c.name;
            EXPECT_EQ(outcome.objects, static_cast<long long>(whole.size())) << c.name;
            EXPECT_EQ(outcome.solutions_found, static_cast<int>(whole.size())) << c.name;
            EXPECT_EQ(sorted(collected), whole) << c.name;
            EXPECT_EQ(outcome.calculations, whole_calculations) << c.name << ", " << threads;
        }
    }
}

TEST(SplitSearch, MultiPieceFileNeverWritesThroughALinkPlantedBesideIt) {
    // A fixed temporary name beside the file would be written through a link planted there.
    const std::string path = scratch_path("multi_piece.qrd"), victim = scratch_path("victim");
    put_file(victim, "precious\n");
    std::remove((path + ".tmp").c_str());
    ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
    set_up_case(CASES[0]);
    const SearchSource source = source_from_settings();
    PieceRecord record;
    ASSERT_TRUE(build_piece_record(source, record));
    auto put = [](int, void* r) { return static_cast<PieceRecord*>(r)->search.get(); };
    EXPECT_EQ(write_multi_piece_file(path, 2, put, &record, 0), 2);
    EXPECT_EQ(file_text(victim), "precious\n");
    SearchSource written;
    ASSERT_TRUE(source_from_file(path, written));
    EXPECT_EQ(written.piece_offsets.size(), 2u);
    for (const std::string& f : {path, path + ".tmp", victim}) std::remove(f.c_str());
}

const char* const DUMP = "parallel_test_state.qrd";

// Runs the case in threaded runs stopped by the limit, each continuing the state the last one
// saved with the next thread count, until one completes; returns the number of runs.
int run_stopped_and_continued(const ParallelCase& c, ParallelConfig config,
                              const std::vector<int>& thread_counts) {
    set_up_case(c);
    collected.clear();
    std::remove(DUMP);
    config.observer = &collector;
    config.dump_file = DUMP;
    SearchSource source = source_from_settings();
    for (int run = 0; run < 400; ++run) {
        config.threads = thread_counts[static_cast<size_t>(run) % thread_counts.size()];
        const ParallelOutcome outcome = run_parallel(source, config);
        EXPECT_FALSE(outcome.save_failed) << c.name;
        if (outcome.end == PARALLEL_COMPLETED) return run + 1;
        EXPECT_NE(outcome.end, PARALLEL_FAILED) << c.name;
        if (outcome.end == PARALLEL_FAILED) return run + 1;
        EXPECT_TRUE(source_from_file(DUMP, source));
    }
    ADD_FAILURE() << c.name << ": no end after 400 runs";
    return 400;
}

TEST(ThreadedSearch, StoppedAtLimitsAndContinuedWithOtherThreadCountsFindsTheWholeRunsObjects) {
    struct Stop {
        long long calculations;
        long long objects;
    };
    // The calculation limits cut these searches (a few thousand calculations) into several runs
    // at moments that fall differently on each thread count.
    const Stop stops[] = {{700, 0}, {0, 9}};
    for (int k : {0, 1, 2}) {
        const ParallelCase& c = CASES[static_cast<size_t>(k)];
        const std::vector<std::string> whole = whole_run(c);
        for (const Stop& stop : stops) {
            // The gliders' search is long: only its objects cut it.
            if (k == 1 && stop.calculations != 0) continue;
            ParallelConfig config;
            config.max_calculations = stop.calculations;
            config.max_objects = stop.objects;
            const int runs = run_stopped_and_continued(c, config, {4, 1, 3, 2});
            EXPECT_GT(runs, 1) << c.name << ": the limit never stopped the run";
            EXPECT_EQ(sorted(collected), whole)
                << c.name << " stopped every " << stop.calculations << " calculations / "
                << stop.objects << " objects, " << runs << " runs";
        }
    }
    std::remove(DUMP);
}

TEST(ThreadedSearch, ObjectLimitHoldsForTheWholeRun) {
    const ParallelCase& c = CASES[0];
    const std::vector<std::string> whole = whole_run(c);
    set_up_case(c);
    collected.clear();
    ParallelConfig config = collecting_config(4);
    config.max_objects = 5;
    const ParallelOutcome outcome = run_parallel(source_from_settings(), config);
    EXPECT_EQ(outcome.end, PARALLEL_OBJECTS);
    EXPECT_EQ(collected.size(), 5u);
}

TEST(ThreadedSearch, CompletedSearchSavedSaysSoWhenLoaded) {
    const ParallelCase& c = CASES[1];
    const std::vector<std::string> whole = whole_run(c);
    set_up_case(c);
    collected.clear();
    ParallelConfig config = collecting_config(3);
    config.dump_file = DUMP;
    ASSERT_EQ(run_parallel(source_from_settings(), config).end, PARALLEL_COMPLETED);
    SearchSource source;
    ASSERT_TRUE(source_from_file(DUMP, source));
    collected.clear();
    const ParallelOutcome again = run_parallel(source, collecting_config(2));
    EXPECT_EQ(again.end, PARALLEL_COMPLETED);
    EXPECT_EQ(again.objects, 0);
    EXPECT_EQ(again.solutions_found, static_cast<int>(whole.size()));
    std::remove(DUMP);
}

} // namespace
