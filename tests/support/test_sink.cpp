// SPDX-License-Identifier: MIT
#include "tests/support/test_sink.h"

#include "engine/report.h"

// Keeps the texts the program reports, sorted by kind and in arrival order, in one global record
// that tests read; install_test_sink also empties it, so call that before what you want recorded.
RecordedReports reports;

void RecordingSink::error(std::string_view t) {
    reports.errors.emplace_back(t);
}
void RecordingSink::message(std::string_view t) {
    reports.messages.emplace_back(t);
}
void RecordingSink::status(std::string_view t) {
    reports.statuses.emplace_back(t);
}
void RecordingSink::title(std::string_view t) {
    reports.titles.emplace_back(t);
}
void RecordingSink::repaint(bool) {
    ++reports.repaints;
}

namespace {
RecordingSink recording_sink;
} // namespace

void install_test_sink() {
    install_report_sink(&recording_sink);
    reports.clear();
}
