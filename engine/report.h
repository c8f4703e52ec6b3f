// SPDX-License-Identifier: MIT
// The reporting operations (four texts and a repaint), their type-safe formatting and the
// title's calculation total.
// Each front end (window, command-line tool, tests) installs a sink that decides what they mean:
// an object of its own derived from ReportSink, which keeps whatever the front end needs to
// show them (its run, its list of errors) as its context. The process's sink is installed once,
// before any search runs; searches on several threads call it concurrently, so a sink used that
// way must be safe to call from any thread. Every text is UTF-8; only the window turns it into
// its own strings.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The front end's reporting operations; what a sink does not override does nothing. A text is
// valid only during the call.
class ReportSink {
  public:
    virtual ~ReportSink() = default;
    virtual void error(std::string_view) {}   // modal box "Error"
    virtual void message(std::string_view) {} // modal box "Message"
    virtual void status(std::string_view) {}  // status line
    virtual void title(std::string_view) {}   // frame window title
    virtual void repaint(bool /*erase*/) {}   // repaint the grid view
};

// Installs the process's sink (not owned: it lives as long as it is installed); null shows
// nothing.
void install_report_sink(ReportSink* sink);
// A sink for the calling thread alone, used in place of the process's until it is withdrawn
// (null): the library's calls collect what the engine says on their thread as error values
// instead of showing it through the front end's sink. Returns the one it replaces.
ReportSink* install_thread_report_sink(ReportSink* sink);
// The calling thread's own sink, or null. A thread started on a caller's behalf (workers,
// cutters, rival solvers) installs its starter's, so that it reports where its starter does.
ReportSink* thread_report_sink();

// The longest text a box or the status line shows, in UTF-16 code units (what a window counts):
// a longer one keeps its first MESSAGE_UNITS units, so that a runaway text never floods a box.
constexpr size_t MESSAGE_UNITS = 499;
// The text cut to MESSAGE_UNITS units, never inside a character.
std::string_view shown_part(std::string_view text);

// The three text operations on a finished text.
void report_error_text(std::string_view text);
void report_message_text(std::string_view text);
void report_status_text(std::string_view text);

// Formats (fmt's "{}" syntax, checked when compiled) and shows an error box.
template <typename... Args> void show_error(fmt::format_string<Args...> format, Args&&... args) {
    report_error_text(fmt::format(format, std::forward<Args>(args)...));
}
// Formats and shows a message box.
template <typename... Args> void show_message(fmt::format_string<Args...> format, Args&&... args) {
    report_message_text(fmt::format(format, std::forward<Args>(args)...));
}
// Formats and shows the status line.
template <typename... Args> void set_status(fmt::format_string<Args...> format, Args&&... args) {
    report_status_text(fmt::format(format, std::forward<Args>(args)...));
}
// Shows the window title.
void set_title(std::string_view text);
// Asks for a repaint of the grid view.
void invalidate_view(bool erase);

struct Search;
// Folds the record's calc_count into its calc_total (restarting it at 0 when calc_count is -1)
// and shows "Quorvex [total]" as the title, followed by the rule when it is not B3/S23.
void update_title(Search& s);
