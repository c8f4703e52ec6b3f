// SPDX-License-Identifier: MIT
// State files of searches under rules beyond the neighbour count: the rule line carries the whole
// canonical text (a MAP rule has 89 characters), a saved search goes on exactly where it stopped,
// and a file whose symmetry or transform the rule does not have is refused.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/error_report.h"
#include "control/run_control.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "files/dump_file.h"
#include "tests/files/file_test_helpers.h"
#include "tests/support/engine_driver.h"
#include "tests/support/life.h"
#include "tests/support/test_sink.h"

namespace {

using Phases = std::vector<CellSet>;

// One calculation, or the handling of a pending object; false once the search is complete.
bool search_turn(std::vector<Phases>& objects) {
    Search& s = active_search();
    if (s.own.search_result == RESULT_PENDING) {
        s.settings.stop_each_calculation = 1;
        s.stop_requested = false;
        s.own.search_result = search_loop(s);
        s.stop_requested = false;
        return true;
    }
    if (s.own.search_result == RESULT_FOUND) {
        s.own.search_result = RESULT_PENDING;
        if (accept_object(s)) {
            objects.push_back(current_phases());
            count_solution(s);
        }
        return true;
    }
    return false;
}

struct RuleCase {
    const char* name;
    std::string rule;
    int rows, cols, gens;
    int symmetry = SYM_NONE;
};

void apply_case(const RuleCase& c) {
    reset_engine_for_test();
    settings.row_count = c.rows;
    settings.col_count = c.cols;
    settings.gen_count = c.gens;
    settings.symmetry = c.symmetry;
    settings.rule_string = c.rule;
}

std::string rule_line_of(const std::string& text) {
    for (const std::string& line : text_lines(text))
        if (line.rfind("R ", 0) == 0) return line.substr(2, line.size() - 3);
    return "";
}

TEST(RuleDump, SearchesUnderAnyRuleGoOnWhereTheyStopped) {
    const RuleCase cases[] = {
        {"hensel", "B2-a/S12", 4, 4, 1},
        {"hensel_symmetric", "B3/S23-a", 4, 5, 2, SYM_MIRROR_X},
        {"hexagonal", "B2/S34H", 4, 4, 2},
        {"map", map_text(neighbourhood_map(life_rule("B37/S23"))), 4, 4, 2},
    };
    const std::string path = scratch_path("rule_resume.qrd");
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        apply_case(c);
        const SearchRun reference = run_engine_search();
        ASSERT_TRUE(reference.finished);
        ASSERT_GE(reference.objects.size(), 2u) << "the case should have several objects";
        std::vector<Phases> expected;
        for (const FoundObject& object : reference.objects) expected.push_back(object.phases);

        for (int stop : {1, 7, 40}) {
            SCOPED_TRACE("stopped after " + std::to_string(stop) + " turns");
            apply_case(c);
            ASSERT_TRUE(prepare_engine_search());
            std::vector<Phases> found;
            for (int i = 0; i < stop && search_turn(found); ++i) {
            }
            EXPECT_TRUE(reported_ok(write_dump(active_search(), path)));
            EXPECT_EQ(rule_line_of(file_text(path)), c.rule);

            release_cells(active_search());
            reset_engine_for_test();
            prepare_for_load();
            set_state_file(path);
            ASSERT_TRUE(reported_ok(load_search(settings.state_file_name)))
                << (reports.messages.empty() ? "" : reports.messages[0]);
            EXPECT_EQ(active_search().settings.rule_string, c.rule);
            while (search_turn(found)) {
            }
            EXPECT_EQ(found, expected);
        }
    }
    release_cells(active_search());
    std::remove(path.c_str());
}

// A file made by hand (or by a program that did not check) may pair a rule with a symmetry or a
// transform it does not have: the load is refused with the reason and the search before it stays.
TEST(RuleDump, ASymmetryOrTransformTheRuleDoesNotHaveIsRefusedAtLoad) {
    struct Case {
        const char* name;
        int symmetry, rotation, flip;
        const char* reason;
    };
    const Case cases[] = {
        {"mirror", SYM_MIRROR_X, 0, 0, "not symmetric under the Mirror-X symmetry"},
        {"quarter turn", SYM_NONE, 1, 0, "not symmetric under the Rotate 90 transform"},
        {"flip", SYM_NONE, 0, 1, "not symmetric under the Flip horizontal transform"},
    };
    const std::string path = scratch_path("rule_refused.qrd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of a search that is allowed, then its symmetry and transform changed.
        apply_case({"", "B2/S34H", 3, 3, 1});
        ASSERT_TRUE(prepare_engine_search());
        EXPECT_TRUE(reported_ok(write_dump(active_search(), path)));
        std::vector<std::string> lines = text_lines(file_text(path));
        std::string p = "P";
        for (int i = 0; i < PARAM_COUNT; ++i) {
            const SettingInfo* param = parameter_setting(i);
            int value = param != nullptr
                            ? setting_value(*param, active_search().settings,
                                            active_search().derived, active_search().own)
                            : 0;
            if (i == parameter_position("symmetry")) value = c.symmetry;
            if (i == parameter_position("trans_rotation")) value = c.rotation;
            if (i == parameter_position("trans_flip")) value = c.flip;
            p += ' ' + std::to_string(value);
        }
        lines[1] = p + "\n";
        put_file(path, resealed(joined(lines)));

        // The search before the load: Life in a 4 x 4 box.
        apply_case({"", "B3/S23", 4, 4, 1});
        ASSERT_TRUE(prepare_engine_search());
        reports.clear();
        set_state_file(path);
        EXPECT_FALSE(reported_ok(load_search(settings.state_file_name)));
        ASSERT_EQ(reports.messages.size(), 1u);
        EXPECT_NE(reports.messages[0].find(c.reason), std::string::npos) << reports.messages[0];
        EXPECT_EQ(active_search().settings.rule_string, "B3/S23");
        EXPECT_EQ(active_search().settings.row_count, 4);
    }
    release_cells(active_search());
    std::remove(path.c_str());
}

} // namespace
