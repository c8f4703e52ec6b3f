// SPDX-License-Identifier: MIT
// A state saved before the order could follow the motion carries 0 in that parameter: loaded
// today it keeps the order it was saved with, so the rest of the search is the rest of that one.
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "control/error_report.h"
#include "control/run_control.h"
#include "engine/report.h"
#include "engine/search_state.h"
#include "files/dump_file.h"
#include "tests/files/file_test_helpers.h"
#include "tests/support/test_sink.h"

namespace {

long long calculations() {
    return calculations_made(active_search());
}

// The glider search that the old order ran from the slow end: 5 x 5, period 4, one cell right
// and one down per period; 20 objects.
void set_glider_box(int follows) {
    reset_engine_for_test();
    settings.row_count = 5;
    settings.col_count = 5;
    settings.gen_count = 4;
    settings.trans_x = 1;
    settings.trans_y = 1;
    settings.order_follows_motion = follows;
}

// Runs until the first accepted object: the calculations it took and the objects recorded.
long long run_to_first_object(std::vector<CellSet>& found) {
    active_search().stop_requested = false;
    int result = RESULT_PENDING;
    for (;;) {
        if (result == RESULT_PENDING) result = search_loop(active_search());
        if (result != RESULT_FOUND) return calculations();
        result = RESULT_PENDING;
        if (accept_object(active_search())) {
            found.push_back(current_phases()[0]);
            return calculations();
        }
    }
}

TEST(OrderDump, AFileOfTheOldOrderLoadsAndContinuesInThatOrder) {
    struct Case {
        const char* name;
        int follows;
        long long whole; // calculations of the whole search in that order
    };
    // The counts are those of the glider search before the order followed the motion, and with it.
    const Case cases[] = {{"saved in the old order", 0, 75228},
                          {"saved following the motion", 1, 1586}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            scratch_path(std::string("order_") + std::to_string(c.follows) + ".qrd");
        set_glider_box(c.follows);
        active_search().calc_total = active_search().calc_count = 0;
        ASSERT_TRUE(prepare_engine_search());
        std::vector<CellSet> found;
        const long long before = run_to_first_object(found);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(reported_ok(write_dump(active_search(), path)));
        ASSERT_TRUE(reports.messages.empty()) << reports.messages[0];

        // A new program, whose new searches follow the motion, opens the file.
        release_cells(active_search());
        reset_engine_for_test();
        ASSERT_EQ(settings.order_follows_motion, 1);
        prepare_for_load();
        set_state_file(path);
        ASSERT_TRUE(reported_ok(load_search(settings.state_file_name)))
            << (reports.messages.empty() ? "" : reports.messages[0]);
        EXPECT_EQ(active_search().settings.order_follows_motion, c.follows);

        active_search().calc_total = active_search().calc_count = 0;
        SearchRun rest = continue_engine_search();
        ASSERT_TRUE(rest.finished);
        EXPECT_EQ(before + calculations(), c.whole);
        EXPECT_EQ(rest.objects.size() + 1, 20u);
        for (const FoundObject& o : rest.objects) EXPECT_EQ(search_object_fault(o), "");
        release_cells(active_search());
        std::remove(path.c_str());
    }
}

} // namespace
