// SPDX-License-Identifier: MIT
#include "tests/support/test_sink.h"

#include "engine/report.h"

RecordedReports reports;

namespace {
void record_error(const char16_t* t) {
    reports.errors.emplace_back(t);
}
void record_message(const char16_t* t) {
    reports.messages.emplace_back(t);
}
void record_status(const char16_t* t) {
    reports.statuses.emplace_back(t);
}
void record_title(const char16_t* t) {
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

std::string u8(const std::u16string& text) {
    return to_utf8(text.c_str());
}
