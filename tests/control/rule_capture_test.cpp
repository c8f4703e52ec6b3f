// SPDX-License-Identifier: MIT
// A found object as the window's list and pattern commands take it from a search under a rule
// beyond the neighbour count: its rule text, its census name and the map it is stepped by.
#include <gtest/gtest.h>

#include <algorithm>

#include "control/pattern_capture.h"
#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "tests/support/life.h"
#include "tests/support/test_sink.h"

namespace {

TEST(RuleCapture, AFoundObjectCarriesItsRule) {
    reset_settings_to_defaults();
    install_test_sink();
    settings.row_count = 5;
    settings.col_count = 5;
    settings.gen_count = 2;
    settings.rule_string = "b3/s23-a";
    Search& s = active_search();
    ASSERT_TRUE(prepare_search_record(s, settings, view_grid).ok());
    s.own.search_result = search_loop(s);
    ASSERT_EQ(s.own.search_result, RESULT_FOUND);
    const FoundObject object = capture_found_object(s);
    EXPECT_EQ(object.rule_text, "B3/S23-a");
    EXPECT_EQ(object.census_rule, "b3s23-a");
    // The map the object is classified by is the rule's own, as the test stepper reads it.
    const NeighbourhoodMap map = neighbourhood_map(life_rule("B3/S23-a"));
    EXPECT_TRUE(std::equal(map.begin(), map.end(), object.rule.begin()));
    release_cells(s);
}

} // namespace
