// SPDX-License-Identifier: MIT
// The search loop between calls: stopping after every calculation, the title total, the
// periodic dump interval and the observer's step boundaries and progress clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "control/run_control.h"
#include "engine/implication.h"
#include "engine/observer.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "tests/support/brute_force.h"
#include "tests/support/engine_driver.h"
#include "tests/support/test_sink.h"

namespace {

// Counts what the loop tells its observer.
struct CountingObserver final : RunObserver {
    int dumps = 0;
    int step_boundaries = 0;
    int progress_calls = 0;
    bool should_stop(Search&) override {
        ++step_boundaries;
        return false;
    }
    void periodic_save(Search&) override { ++dumps; }
    void progress(Search&) override { ++progress_calls; }
};

void set_size(int rows, int cols, int gens) {
    settings.row_count = rows;
    settings.col_count = cols;
    settings.gen_count = gens;
}

int64_t title_total(const std::string& title) {
    std::string text = title;
    size_t open = text.find('[');
    return open == std::string::npos ? -1 : std::stoll(text.substr(open + 1));
}

// A search continued after every single calculation finds what an uninterrupted one finds.
TEST(SearchLoop, StoppingAfterEveryCalculationFindsTheSameObjects) {
    reset_engine_for_test();
    set_size(4, 4, 2);
    BoxQuery q;
    q.period = 2;
    std::vector<BoxMask> expected = box_objects(q);

    reset_engine_for_test();
    set_size(4, 4, 2);
    settings.stop_each_calculation = 1;
    settings.dump_interval = 3;
    CountingObserver observer;
    active_search().observer = &observer;
    ASSERT_TRUE(prepare_engine_search());
    std::vector<BoxMask> found;
    int calculations = 0;
    int result = RESULT_PENDING;
    for (int calls = 0; calls < 1000000; ++calls) {
        size_t titles = reports.titles.size();
        result = search_loop(active_search());
        if (result == RESULT_PENDING) {
            ASSERT_TRUE(active_search().stop_requested);
            EXPECT_GT(reports.titles.size(), titles); // each stop shows the total
            active_search().stop_requested = false;
            ++calculations;
            continue;
        }
        if (result != RESULT_FOUND) break;
        ++calculations;
        if (accept_object(active_search())) found.push_back(mask_of_cells(generation_cells(0), 4));
    }
    // Resuming after the last object may find no free choice left at all.
    EXPECT_TRUE(result == RESULT_EXHAUSTED || result == RESULT_EXHAUSTED_AT_START) << result;
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(observer.dumps, calculations / 3);
    active_search().observer = nullptr;
}

// The objects of a glider search in the order found, and the calculations it took (counted by a
// dump after every one), run through or stopped after every calculation.
struct StepRun {
    std::vector<BoxMask> objects;
    int calculations = 0;
};

StepRun run_glider_search(bool stop_each) {
    reset_engine_for_test();
    set_size(5, 5, 4);
    settings.trans_x = -1;
    settings.trans_y = -1;
    settings.stop_each_calculation = stop_each ? 1 : 0;
    settings.dump_interval = 1;
    CountingObserver observer;
    active_search().observer = &observer;
    StepRun run;
    EXPECT_TRUE(prepare_engine_search());
    int result = RESULT_PENDING;
    for (int calls = 0; calls < 1000000; ++calls) {
        result = search_loop(active_search());
        if (result == RESULT_PENDING) {
            EXPECT_TRUE(stop_each);
            active_search().stop_requested = false;
            continue;
        }
        if (result != RESULT_FOUND) break;
        if (accept_object(active_search()))
            run.objects.push_back(mask_of_cells(generation_cells(0), 5));
    }
    EXPECT_TRUE(result == RESULT_EXHAUSTED || result == RESULT_EXHAUSTED_AT_START) << result;
    run.calculations = observer.dumps;
    active_search().observer = nullptr;
    return run;
}

// The impact chooser may leave the trial of its pick in place for the loop to keep; a stop
// between choosing and trying must leave the search exactly where it would be without the stop.
TEST(SearchLoop, StoppingAfterEveryCalculationTakesTheSameCalculations) {
    StepRun through = run_glider_search(false);
    StepRun stepped = run_glider_search(true);
    EXPECT_EQ(through.objects.size(), 20u);
    EXPECT_EQ(stepped.objects, through.objects);
    EXPECT_EQ(stepped.calculations, through.calculations);
    EXPECT_GT(through.calculations, 1000);
}

TEST(SearchLoop, TheTitleTotalGrowsOnlyWithScreenUpdates) {
    for (int interval : {0, 1, 7}) {
        reset_engine_for_test();
        set_size(4, 4, 2);
        settings.screen_update_interval = interval;
        SearchRun run = run_engine_search();
        ASSERT_TRUE(run.finished);
        ASSERT_FALSE(reports.titles.empty());
        EXPECT_EQ(reports.titles.front(), "Quorvex [0]");
        int64_t last = 0;
        for (const std::string& title : reports.titles) {
            int64_t total = title_total(title);
            EXPECT_GE(total, last) << title;
            last = total;
        }
        if (interval == 0) {
            EXPECT_EQ(last, 0);
        } else {
            EXPECT_GT(last, 0) << interval;
        }
    }
}

// The screen update, from which the tools check their limits, progress and periodic saves, comes
// every screen_update_interval calculations of the run even when objects come far more often:
// showing an object (which updates the title, as the search thread does) does not restart it.
TEST(SearchLoop, ScreenUpdatesCountTheCalculationsOfTheRunAcrossObjects) {
    reset_engine_for_test();
    set_size(4, 4, 2);
    settings.parents_only = 1; // an object every few calculations
    const int interval = 10;
    settings.screen_update_interval = interval;
    ASSERT_TRUE(prepare_engine_search());
    Search& s = active_search();
    CountingObserver observer;
    s.observer = &observer;
    int objects = 0;
    for (;;) {
        if (s.own.search_result == RESULT_PENDING) s.own.search_result = search_loop(s);
        if (s.own.search_result != RESULT_FOUND) break;
        s.own.search_result = RESULT_PENDING;
        if (!accept_object(s)) continue;
        ++objects;
        update_title(s);
    }
    update_title(s);
    // The observer also hears the end of the search.
    const int64_t calculations = s.calc_total;
    ASSERT_GT(objects * 4, calculations / interval) << "objects must come more often than updates";
    EXPECT_GE(observer.step_boundaries, calculations / interval);
    EXPECT_LE(observer.step_boundaries, calculations / interval + 1);
    s.observer = nullptr;
}

// Progress comes on the observer's own clock, looked at on the step boundaries: a clock already
// due is heard at a boundary and then not again within its period, and a stopped clock is never
// heard, however many boundaries pass.
TEST(SearchLoop, ProgressComesOnTheObserversOwnClock) {
    using Clock = ProgressClock::Clock;
    struct Case {
        const char* what;
        Clock::duration period;
        int least, most; // progress calls; -1: as many as step boundaries
    };
    const Case cases[] = {
        {"stopped clock", Clock::duration::zero(), 0, 0},
        {"a period of an hour, due at once", std::chrono::hours(1), 1, 1},
        {"a period of a nanosecond, due at once", std::chrono::nanoseconds(1), 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_engine_for_test();
        set_size(4, 4, 2);
        settings.screen_update_interval = 1;
        CountingObserver observer;
        // Started an hour ago, so that the first boundary finds it due whatever the machine.
        if (c.period > Clock::duration::zero())
            observer.progress_clock.start(c.period,
                                          Clock::now() - std::chrono::hours(1) - c.period);
        active_search().observer = &observer;
        const SearchRun run = run_engine_search();
        ASSERT_TRUE(run.finished);
        active_search().observer = nullptr;
        ASSERT_GT(observer.step_boundaries, 10);
        EXPECT_GE(observer.progress_calls, c.least);
        EXPECT_LE(observer.progress_calls, c.most < 0 ? observer.step_boundaries : c.most);
    }
}

// The clock alone: a stopped clock is never due, a started one once per period, and a period too
// long for the clock never comes round (it does not wrap into the past and fire every time).
TEST(ProgressClockTest, DueOncePerPeriodAndNeverWrapsRound) {
    using Clock = ProgressClock::Clock;
    ProgressClock stopped;
    EXPECT_FALSE(stopped.due());
    ProgressClock hourly;
    hourly.start(std::chrono::hours(1), Clock::now() - std::chrono::hours(2));
    EXPECT_TRUE(hourly.due());
    EXPECT_FALSE(hourly.due()) << "the next period counts from the call that was due";
    hourly.stop();
    EXPECT_FALSE(hourly.due());
    ProgressClock endless;
    endless.start(Clock::duration::max(), Clock::now());
    EXPECT_FALSE(endless.due());
    EXPECT_EQ(endless.next, Clock::time_point::max());
}

} // namespace

namespace {

// Extreme values (a dump file or a tool may bring any int) are computed without overflow: each
// search finds what the same search with a moderate value of the same meaning finds.
TEST(SearchLoop, ExtremeLimitsBehaveAsModerateOnesOfTheSameMeaning) {
    struct Case {
        const char* name;
        int SearchSettings::*field;
        int extreme;
        int moderate;
    };
    const Case cases[] = {
        {"most negative column width", &SearchSettings::max_col_width, INT_MIN, -1},
        {"largest column width", &SearchSettings::max_col_width, INT_MAX, 100},
        {"largest near distance", &SearchSettings::near_distance, INT_MAX, 1000},
        {"largest partial-result interval", &SearchSettings::partial_results_interval, INT_MAX,
         1000},
        {"largest screen-update interval", &SearchSettings::screen_update_interval, INT_MAX, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint64_t> found[2];
        for (int i = 0; i < 2; ++i) {
            reset_engine_for_test();
            set_size(4, 4, 2);
            settings.*c.field = i == 0 ? c.extreme : c.moderate;
            SearchRun run = run_engine_search();
            ASSERT_TRUE(run.finished) << c.name;
            found[i] = run.sorted_masks();
        }
        EXPECT_EQ(found[0], found[1]) << c.name;
    }
}

TEST(SearchLoop, TheSolutionCountSaturatesAtTheLargestInt) {
    reset_engine_for_test();
    Search& s = active_search();
    s.own.solutions_found = INT_MAX - 1;
    count_solution(s);
    EXPECT_EQ(s.own.solutions_found, INT_MAX);
    count_solution(s);
    EXPECT_EQ(s.own.solutions_found, INT_MAX);
}

} // namespace
