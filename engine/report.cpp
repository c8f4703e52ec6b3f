// SPDX-License-Identifier: MIT
#include "engine/report.h"

#include "engine/search_state.h"

namespace {

ReportSink* report_sink = nullptr;
thread_local ReportSink* thread_sink = nullptr;

ReportSink* sink_of_this_thread() {
    return thread_sink != nullptr ? thread_sink : report_sink;
}

} // namespace

void install_report_sink(ReportSink* sink) {
    report_sink = sink;
}
ReportSink* thread_report_sink() {
    return thread_sink;
}
ReportSink* install_thread_report_sink(ReportSink* sink) {
    ReportSink* replaced = thread_sink;
    thread_sink = sink;
    return replaced;
}

std::string_view shown_part(std::string_view text) {
    // Counts UTF-16 code units as the window will: a four-byte sequence is two, any other
    // sequence one, and a byte that starts no valid sequence one of its own (a file name that
    // is not UTF-8 shows each such byte as a replacement character).
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        size_t length = b < 0x80         ? 1
                        : (b >> 5) == 6  ? 2
                        : (b >> 4) == 14 ? 3
                        : (b >> 3) == 30 ? 4
                                         : 1;
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        }
        const size_t width = length == 4 ? 2 : 1;
        if (units + width > MESSAGE_UNITS) return text.substr(0, i);
        units += width;
        i += length;
    }
    return text;
}

void report_error_text(std::string_view text) {
    if (ReportSink* sink = sink_of_this_thread()) sink->error(shown_part(text));
}

void report_message_text(std::string_view text) {
    if (ReportSink* sink = sink_of_this_thread()) sink->message(shown_part(text));
}

void report_status_text(std::string_view text) {
    if (ReportSink* sink = sink_of_this_thread()) sink->status(shown_part(text));
}

void set_title(std::string_view text) {
    if (ReportSink* sink = sink_of_this_thread()) sink->title(text);
}

void invalidate_view(bool erase) {
    if (ReportSink* sink = sink_of_this_thread()) sink->repaint(erase);
}

void update_title(Search& s) {
    if (s.calc_count < 0)
        s.calc_total = 0;
    else
        s.calc_total += s.calc_count;
    s.calc_count = 0;
    // A search under another rule than Life's names it, so that windows of several searches
    // can be told apart. The buffer's inline storage holds any usual title without allocating.
    fmt::memory_buffer title;
    const std::string& rule = s.settings.rule_string;
    if (rule.empty() || rule == "B3/S23")
        fmt::format_to(std::back_inserter(title), "Quorvex [{}]", s.calc_total);
    else
        fmt::format_to(std::back_inserter(title), "Quorvex [{}] {}", s.calc_total, rule);
    set_title(std::string_view(title.data(), title.size()));
}
