// SPDX-License-Identifier: MIT
// The front end's report sink is the process's: nothing the library does, on any of its threads
// (the run's workers, the split's cutters), reaches it, so a search made through the library
// never shows a title, status or box of its own in the window of another search.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include "api/quorvex.h"
#include "engine/report.h"

namespace {

std::atomic<int> front_end_reports{0};
struct CountingSink final : ReportSink {
    void error(std::string_view) override { ++front_end_reports; }
    void message(std::string_view) override { ++front_end_reports; }
    void status(std::string_view) override { ++front_end_reports; }
    void title(std::string_view) override { ++front_end_reports; }
    void repaint(bool) override { ++front_end_reports; }
} counting_sink;

TEST(ApiReports, NothingReachesTheFrontEndsSink) {
    install_report_sink(&counting_sink);
    quorvex::SearchSpec spec;
    spec.rows = spec.cols = 6;
    spec.period = 2;
    spec.rule = "B2-a/S12";
    for (int threads : {1, 3}) {
        spec.threads = threads;
        std::vector<quorvex::Error> errors;
        quorvex::SearchPtr s = quorvex::make_search(spec, errors);
        ASSERT_TRUE(s);
        quorvex::Budget some;
        some.calculations = 20000;
        quorvex::run(*s, some, nullptr);
        std::stringstream text;
        quorvex::save(*s, text, errors);
        ASSERT_TRUE(quorvex::load(text, errors));
        for (quorvex::SearchPtr& piece : quorvex::split(*s, 3, nullptr, errors))
            EXPECT_TRUE(quorvex::run(*piece, some, nullptr).errors.empty());
        EXPECT_TRUE(errors.empty());
    }
    // Marks that contradict the rule: the engine's message becomes an error value, not a box.
    quorvex::SearchSpec bad;
    bad.rows = bad.cols = 3;
    bad.period = 1;
    bad.marks.assign(9, quorvex::Mark::OFF);
    bad.marks[4] = quorvex::Mark::ON;
    std::vector<quorvex::Error> errors;
    EXPECT_FALSE(quorvex::make_search(bad, errors));
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(front_end_reports.load(), 0);
    install_report_sink(nullptr);
}

} // namespace
