// The four reporting operations, the bounded wide formatter and the title's calculation total.
// Each front end (window, command-line tool, tests) installs a sink that decides what they mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ReportSink {
    void (*error)(const char16_t* text);   // modal box "Error"
    void (*message)(const char16_t* text); // modal box "Message"
    void (*status)(const char16_t* text);  // status line
    void (*title)(const char16_t* text);   // frame window title
    void (*repaint)(bool erase);           // repaint the grid view
};

// Installs the sink; entries left null do nothing.
void install_report_sink(const ReportSink& sink);
const ReportSink& current_report_sink();

constexpr int MESSAGE_CHARS = 500;

// printf-style wide formats: %d (int), %s (const char16_t*), %I64d / %lld (int64_t), %c, %%.
void show_error(const char16_t* format, ...);
void show_message(const char16_t* format, ...);
void set_status(const char16_t* format, ...);
void set_title(const char16_t* text);
void invalidate_view(bool erase);

// Calculations since the last title update; -1 asks update_title to restart the total at 0.
extern int calc_count;
extern int64_t calc_total;
// Folds calc_count into calc_total and shows "Quorvex [total]" as the title.
void update_title();

enum FormatStatus { FORMAT_OK = 0, FORMAT_INVALID_SIZE = 1, FORMAT_TRUNCATED = 2 };
// Bounded formatting into size_bytes bytes (size_bytes / 2 characters with the terminator).
FormatStatus format_wide(char16_t* dst, size_t size_bytes, const char16_t* format, ...);

// Conversions at the edges: file names and 8-bit files are UTF-8.
std::string to_utf8(const char16_t* text);
std::u16string from_utf8(const std::string& text);
size_t text_length(const char16_t* text);
