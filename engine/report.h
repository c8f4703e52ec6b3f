// SPDX-License-Identifier: MIT
// The reporting operations (four texts and a repaint), the bounded wide formatter and the title's
// calculation total.
// Each front end (window, command-line tool, tests) installs a sink that decides what they mean.
// The sink is process-wide and installed once, before any search runs; searches on several
// threads call it concurrently, so a sink used that way must be safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The front end's reporting functions.
struct ReportSink {
    void (*error)(const char16_t* text);   // modal box "Error"
    void (*message)(const char16_t* text); // modal box "Message"
    void (*status)(const char16_t* text);  // status line
    void (*title)(const char16_t* text);   // frame window title
    void (*repaint)(bool erase);           // repaint the grid view
};

// Installs the sink; entries left null do nothing.
void install_report_sink(const ReportSink& sink);
// The installed sink.
const ReportSink& current_report_sink();
// A sink for the calling thread alone, used in place of the process's until it is withdrawn
// (null): the library's calls collect what the engine says on their thread as error values
// instead of showing it through the front end's sink. Returns the one it replaces.
const ReportSink* install_thread_report_sink(const ReportSink* sink);
// The calling thread's own sink, or null. A thread started on a caller's behalf (workers,
// cutters, rival solvers) installs its starter's, so that it reports where its starter does.
const ReportSink* thread_report_sink();

constexpr int MESSAGE_CHARS = 500; // a formatted text's buffer, the terminator included

// printf-style wide formats: %d (int), %s (const char16_t*), %I64d / %lld (int64_t), %c, %%.
// Formats and shows an error box.
void show_error(const char16_t* format, ...);
// Formats and shows a message box.
void show_message(const char16_t* format, ...);
// Formats and shows the status line.
void set_status(const char16_t* format, ...);
// Shows the window title.
void set_title(const char16_t* text);
// Asks for a repaint of the grid view.
void invalidate_view(bool erase);

struct Search;
// Folds the record's calc_count into its calc_total (restarting it at 0 when calc_count is -1)
// and shows "Quorvex [total]" as the title, followed by the rule when it is not B3/S23.
void update_title(Search& s);

// What format_wide made of its buffer.
enum FormatStatus { FORMAT_OK = 0, FORMAT_INVALID_SIZE = 1, FORMAT_TRUNCATED = 2 };
// Bounded formatting into size_bytes bytes (size_bytes / 2 characters with the terminator).
FormatStatus format_wide(char16_t* dst, size_t size_bytes, const char16_t* format, ...);

// Conversions at the edges: file names and 8-bit files are UTF-8.
std::string to_utf8(const char16_t* text);
// The UTF-16 text of UTF-8 bytes. A byte of a malformed sequence becomes the lone low surrogate
// U+DC00 + byte, which to_utf8 turns back into the byte, so that a file name that is not UTF-8
// reaches the system as it was given.
std::u16string from_utf8(const std::string& text);
// Characters of a terminated UTF-16 text.
size_t text_length(const char16_t* text);
