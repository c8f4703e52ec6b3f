// SPDX-License-Identifier: MIT
// Two searches at once: each record holds all of its search, so two threads searching two
// records find exactly what each finds alone. Run under ThreadSanitizer by `make tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "engine/report.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "tests/support/engine_driver.h"
#include "tests/support/test_sink.h"

namespace {

// A sink safe to call from both search threads: it only counts.
std::atomic<int> titles_shown{0};
std::atomic<int> boxes_shown{0};
struct CountingSink final : ReportSink {
    void error(std::string_view) override { ++boxes_shown; }
    void message(std::string_view) override { ++boxes_shown; }
    void title(std::string_view) override { ++titles_shown; }
} counting_sink;

struct Problem {
    SearchSettings settings;
    CellGrid grid;
    const CellGrid& drawn() const { return grid; }
};

// Gliders in a 5 x 5 box under Life, and half-turn symmetric oscillators of a 5 x 5 box under
// another rule, so that the two records differ in size, period, translation and transition table.
Problem problem(int which) {
    reset_settings_to_defaults();
    if (which == 0) {
        settings.row_count = 5;
        settings.col_count = 5;
        settings.gen_count = 4;
        settings.trans_x = 1;
        settings.trans_y = 1;
    } else {
        settings.row_count = 5;
        settings.col_count = 5;
        settings.gen_count = 2;
        settings.rule_string = "B36/S23";
        settings.symmetry = SYM_ORIGIN;
    }
    settings.screen_update_interval = 100;
    return Problem{settings, view_grid};
}

// Prepares a record of its own and runs it to the end: the generation-0 patterns it found.
std::vector<uint64_t> search_alone(const Problem& p) {
    std::unique_ptr<Search> s = make_search();
    if (prepare_search_record(*s, p.settings, p.drawn()).failed()) return {};
    SearchRun run = continue_search_record(*s, 600);
    if (!run.finished) return {};
    return run.sorted_masks();
}

TEST(TwoSearches, OnTwoThreadsEachFindsWhatItFindsAlone) {
    install_report_sink(&counting_sink);
    const Problem problems[2] = {problem(0), problem(1)};
    std::vector<uint64_t> alone[2];
    for (int i = 0; i < 2; ++i) {
        alone[i] = search_alone(problems[i]);
        ASSERT_FALSE(alone[i].empty()) << "problem " << i << " should have objects";
    }
    ASSERT_NE(alone[0], alone[1]);

    std::vector<uint64_t> together[2];
    std::latch start(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            together[i] = search_alone(problems[i]);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], alone[1]);
    EXPECT_EQ(boxes_shown.load(), 0);
    EXPECT_GT(titles_shown.load(), 0);
    install_test_sink();
}

} // namespace
