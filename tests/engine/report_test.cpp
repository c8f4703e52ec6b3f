// SPDX-License-Identifier: MIT
// Formatting, the message cut and the calculation total in the title.
#include <gtest/gtest.h>

#include <string>

#include "control/run_control.h"
#include "engine/report.h"
#include "engine/search_state.h"
#include "tests/support/test_sink.h"

namespace {

// Messages, errors and statuses share the same cut, so each length goes through all three. The
// lengths lie on both sides of the limit: 500 loses one character, 499 and 498 stay whole, and an
// empty text still arrives as one entry.
TEST(Report, LongMessagesKeepTheirFirst499Characters) {
    struct Case {
        size_t length;
        size_t shown;
    };
    const Case cases[] = {{600, 499}, {500, 499}, {499, 499}, {498, 498}, {0, 0}};
    for (const Case& c : cases) {
        // A new sink for each length is what makes the counts of exactly 1 below hold.
        install_test_sink();
        std::string text(c.length, 'a');
        // The different first letter shows that the beginning is kept and not the end. An empty
        // string has no character to replace.
        if (c.length > 0) text[0] = 'b';
        show_message("{}", text);
        show_error("{}", text);
        set_status("{}", text);
        ASSERT_EQ(reports.messages.size(), 1u);
        ASSERT_EQ(reports.errors.size(), 1u);
        ASSERT_EQ(reports.statuses.size(), 1u);
        EXPECT_EQ(reports.messages[0], text.substr(0, c.shown)) << c.length;
        EXPECT_EQ(reports.errors[0], text.substr(0, c.shown)) << c.length;
        EXPECT_EQ(reports.statuses[0], text.substr(0, c.shown)) << c.length;
    }
}

// The cut counts what a window counts (UTF-16 units) and never splits a character: an emoji is
// two units, a byte that is no UTF-8 (of a file name) one, shown as a replacement character.
TEST(Report, TheCutCountsUtf16UnitsAndKeepsCharactersWhole) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // The first is two bytes but one unit, the second four bytes and two units, so a cut that
    // counted bytes would fail here.
    const std::string e_acute = "\xc3\xa9", emoji = "\xf0\x9f\x98\x80";
    // 498 letters and the accented one make 499 units and fit. 497 letters and the emoji also make
    // 499, but after 498 letters the emoji would reach 500, so it is dropped whole and 498 units
    // remain.
    const Case cases[] = {
        {std::string(498, 'a') + e_acute + "z", std::string(498, 'a') + e_acute},
        {std::string(497, 'a') + emoji + "z", std::string(497, 'a') + emoji},
        {std::string(498, 'a') + emoji, std::string(498, 'a')},
        {std::string(498, 'a') + "\xff\xfe", std::string(498, 'a') + "\xff"},
        {std::string(250, 'a') + std::string(250, '\xff'),
         std::string(250, 'a') + std::string(249, '\xff')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown_part(c.text), c.shown) << c.text.size();
        install_test_sink();
        show_message("{}", c.text);
        ASSERT_EQ(reports.messages.size(), 1u);
        EXPECT_EQ(reports.messages[0], c.shown);
    }
}

TEST(Report, MessagesFormatTheirArguments) {
    install_test_sink();
    show_message("Object {} found.\n", 12);
    // The empty second argument leaves the singular "object".
    show_error("Search completed:  {} object{} found", 1, "");
    set_status("");
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Object 12 found.\n");
    EXPECT_EQ(reports.errors[0], "Search completed:  1 object found");
    ASSERT_EQ(reports.statuses.size(), 1u);
    EXPECT_EQ(reports.statuses[0], "");
    // 64-bit counts, braces and a printf sign are texts like any other.
    show_message("{} {{x}} 100%", int64_t(-9000000000));
    // The sink is still the one from above, so this is the second message.
    EXPECT_EQ(reports.messages[1], "-9000000000 {x} 100%");
}

TEST(Title, TotalRestartsAtZeroAndGrowsPast32Bits) {
    install_test_sink();
    active_search().calc_total = 12345;
    // A count of -1 asks for a restart: it is not added, but clears the old total of 12345 and
    // itself becomes 0.
    active_search().calc_count = -1;
    update_title(active_search());
    ASSERT_FALSE(reports.titles.empty());
    EXPECT_EQ(reports.titles.back(), "Quorvex [0]");
    EXPECT_EQ(active_search().calc_count, 0);
    for (int i = 0; i < 3; ++i) {
        active_search().calc_count = 100000;
        update_title(active_search());
    }
    EXPECT_EQ(reports.titles.back(), "Quorvex [300000]");
    // This is 47 below the largest signed 32-bit value, so the first addition already passes it.
    active_search().calc_total = 2147483600;
    for (int i = 0; i < 3; ++i) {
        active_search().calc_count = 100000;
        update_title(active_search());
    }
    EXPECT_EQ(reports.titles.back(), "Quorvex [2147783600]");
    EXPECT_EQ(active_search().calc_total, int64_t(2147783600));
    // The search state is shared, so the large total is not left behind for other tests.
    active_search().calc_total = 0;
}

} // namespace
