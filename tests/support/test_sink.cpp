// SPDX-License-Identifier: MIT
#include "tests/support/test_sink.h"

#include "engine/report.h"

RecordedReports reports;

namespace {
void record_error(std::string_view t) {
    reports.errors.emplace_back(t);
}
void record_message(std::string_view t) {
    reports.messages.emplace_back(t);
}
void record_status(std::string_view t) {
    reports.statuses.emplace_back(t);
}
void record_title(std::string_view t) {
    reports.titles.emplace_back(t);
}
void record_repaint(bool) {
    ++reports.repaints;
}
} // namespace

void install_test_sink() {
    install_report_sink(
        {record_error, record_message, record_status, record_title, record_repaint});
    reports.clear();
}
