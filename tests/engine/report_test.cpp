// SPDX-License-Identifier: MIT
// Bounded formatting, the message cut and the calculation total in the title.
#include <gtest/gtest.h>

#include <string>

#include "control/run_control.h"
#include "engine/report.h"
#include "engine/search_state.h"
#include "tests/support/test_sink.h"

namespace {

TEST(Report, LongMessagesKeepTheirFirst499Characters) {
    struct Case {
        size_t length;
        size_t shown;
    };
    const Case cases[] = {{600, 499}, {500, 499}, {499, 499}, {498, 498}, {0, 0}};
    for (const Case& c : cases) {
        install_test_sink();
        std::u16string text(c.length, u'a');
        if (c.length > 0) text[0] = u'b';
        show_message(u"%s", text.c_str());
        show_error(u"%s", text.c_str());
        set_status(u"%s", text.c_str());
        ASSERT_EQ(reports.messages.size(), 1u);
        ASSERT_EQ(reports.errors.size(), 1u);
        ASSERT_EQ(reports.statuses.size(), 1u);
        EXPECT_EQ(reports.messages[0], text.substr(0, c.shown)) << c.length;
        EXPECT_EQ(reports.errors[0], text.substr(0, c.shown)) << c.length;
        EXPECT_EQ(reports.statuses[0], text.substr(0, c.shown)) << c.length;
    }
}

TEST(Report, MessagesFormatTheirArguments) {
    install_test_sink();
    show_message(u"Object %d found.\n", 12);
    show_error(u"Search completed:  %d object%s found", 1, u"");
    set_status(u"");
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(u8(reports.messages[0]), "Object 12 found.\n");
    EXPECT_EQ(u8(reports.errors[0]), "Search completed:  1 object found");
    ASSERT_EQ(reports.statuses.size(), 1u);
    EXPECT_EQ(reports.statuses[0], u"");
}

TEST(Report, AFormatThatFailsStillGivesATerminatedText) {
    install_test_sink();
    show_message(u"%q and more");
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_LE(reports.messages[0].size(), 499u);
}

TEST(FormatWide, SizesAndStatuses) {
    struct Case {
        size_t size_bytes;
        const char16_t* text;
        FormatStatus status;
        const char* result; // nullptr: destination untouched
    };
    const Case cases[] = {
        {20, u"abcdefghijklmnop", FORMAT_TRUNCATED, "abcdefghi"},
        {20, u"123456789", FORMAT_OK, "123456789"},
        {20, u"1234567890", FORMAT_TRUNCATED, "123456789"},
        {20, u"short", FORMAT_OK, "short"},
        {21, u"1234567890", FORMAT_TRUNCATED, "123456789"},
        {2, u"abc", FORMAT_TRUNCATED, ""},
        {2, u"", FORMAT_OK, ""},
        {1, u"abc", FORMAT_INVALID_SIZE, nullptr},
        {0, u"abc", FORMAT_INVALID_SIZE, nullptr},
    };
    for (const Case& c : cases) {
        char16_t buffer[64];
        for (char16_t& ch : buffer) ch = u'#';
        buffer[63] = 0;
        FormatStatus status = format_wide(buffer, c.size_bytes, u"%s", c.text);
        EXPECT_EQ(status, c.status) << c.size_bytes << " " << to_utf8(c.text);
        if (c.result) {
            EXPECT_EQ(to_utf8(buffer), c.result) << c.size_bytes << " " << to_utf8(c.text);
        } else {
            EXPECT_EQ(buffer[0], u'#');
        }
    }
    // Larger than 2147483647 characters is an invalid size; nothing is written.
    char16_t small[4] = {u'#', u'#', u'#', 0};
    EXPECT_EQ(format_wide(small, size_t(1) << 33, u"%s", u"abc"), FORMAT_INVALID_SIZE);
    EXPECT_EQ(small[0], u'#');
    // A format the formatter cannot handle is a truncated, terminated text.
    char16_t out[10];
    EXPECT_EQ(format_wide(out, sizeof out, u"ab%q"), FORMAT_TRUNCATED);
    EXPECT_LE(text_length(out), 4u);
}

TEST(FormatWide, Conversions) {
    char16_t out[80];
    EXPECT_EQ(format_wide(out, sizeof out, u"%d|%5d|%-4d|%03d|%%|%c", -12, 7, 3, 5, u'x'),
              FORMAT_OK);
    EXPECT_EQ(to_utf8(out), "-12|    7|3   |005|%|x");
    EXPECT_EQ(format_wide(out, sizeof out, u"Quorvex [%I64d]", int64_t(9000000000)), FORMAT_OK);
    EXPECT_EQ(to_utf8(out), "Quorvex [9000000000]");
    EXPECT_EQ(format_wide(out, sizeof out, u"%lld", int64_t(-9000000000)), FORMAT_OK);
    EXPECT_EQ(to_utf8(out), "-9000000000");
}

TEST(Title, TotalRestartsAtZeroAndGrowsPast32Bits) {
    install_test_sink();
    active_search().calc_total = 12345;
    active_search().calc_count = -1;
    update_title(active_search());
    ASSERT_FALSE(reports.titles.empty());
    EXPECT_EQ(u8(reports.titles.back()), "Quorvex [0]");
    EXPECT_EQ(active_search().calc_count, 0);
    for (int i = 0; i < 3; ++i) {
        active_search().calc_count = 100000;
        update_title(active_search());
    }
    EXPECT_EQ(u8(reports.titles.back()), "Quorvex [300000]");
    active_search().calc_total = 2147483600;
    for (int i = 0; i < 3; ++i) {
        active_search().calc_count = 100000;
        update_title(active_search());
    }
    EXPECT_EQ(u8(reports.titles.back()), "Quorvex [2147783600]");
    EXPECT_EQ(active_search().calc_total, int64_t(2147783600));
    active_search().calc_total = 0;
}

} // namespace

namespace {

// A file name is bytes: what is not UTF-8 in it must reach the system again as it was given (a
// save to "\xff.qrd" that wrote "\xef\xbf\xbd.qrd" would leave the user's name unwritten).
TEST(Utf8, BytesThatAreNotUtf8RoundTripAndUtf8IsRead) {
    const std::string names[] = {
        "\xff.qrd",                             // a byte that starts no sequence
        "caf\xe9.qrd",                          // Latin-1
        "a\xc3",                                // a sequence cut short at the end
        "\xe2\x82x",                            // cut short before an ASCII character
        "\xed\xb2\x80",                         // an encoded surrogate
        "\xf0\x9f\x98",                         // four bytes cut to three
        "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", // é € and an emoji, all UTF-8
    };
    for (const std::string& name : names) {
        const std::u16string text = from_utf8(name);
        EXPECT_EQ(to_utf8(text.c_str()), name) << name;
    }
    EXPECT_EQ(from_utf8("\xc3\xa9\xe2\x82\xac"), u"é€");
    EXPECT_EQ(from_utf8("\xf0\x9f\x98\x80"), u"\U0001F600");
    EXPECT_EQ(from_utf8("\xff"), std::u16string(1, char16_t(0xDCFF)));
}

} // namespace
