// SPDX-License-Identifier: MIT
#include "engine/report.h"

#include <climits>
#include <cstdarg>
#include <string_view>

#include "engine/search_state.h"

namespace {

ReportSink report_sink{};
thread_local const ReportSink* thread_sink = nullptr;

const ReportSink& sink_of_this_thread() {
    return thread_sink != nullptr ? *thread_sink : report_sink;
}

// Appends characters to a bounded buffer while counting the full length.
struct Output {
    char16_t* dst;
    size_t capacity; // characters including the terminator
    size_t length = 0;
    void put(char16_t ch) {
        if (length + 1 < capacity) dst[length] = ch;
        ++length;
    }
};

void put_padded(Output& out, const char16_t* text, size_t len, int width, bool left, char16_t pad) {
    size_t fill = width > 0 && static_cast<size_t>(width) > len ? width - len : 0;
    if (!left)
        for (size_t i = 0; i < fill; ++i) out.put(pad);
    for (size_t i = 0; i < len; ++i) out.put(text[i]);
    if (left)
        for (size_t i = 0; i < fill; ++i) out.put(u' ');
}

void put_number(Output& out, int64_t value, bool is_unsigned, int width, bool left, bool zero) {
    char16_t digits[24];
    int n = 0;
    bool negative = !is_unsigned && value < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    char16_t text[26];
    int len = 0;
    if (negative) text[len++] = u'-';
    while (n > 0) text[len++] = digits[--n];
    if (zero && !left && negative && width > len) {
        out.put(u'-');
        put_padded(out, text + 1, len - 1, width - 1, false, u'0');
        return;
    }
    put_padded(out, text, len, width, left, zero && !left ? u'0' : u' ');
}

// Formats like a wide printf; returns the full length, or -1 for a format it does not know.
long format_into(char16_t* dst, size_t capacity, const char16_t* format, va_list args) {
    Output out{dst, capacity};
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') {
            out.put(*p);
            continue;
        }
        ++p;
        bool left = false, zero = false;
        for (;; ++p) {
            if (*p == u'-')
                left = true;
            else if (*p == u'0')
                zero = true;
            else
                break;
        }
        int width = 0;
        while (*p >= u'0' && *p <= u'9') width = width * 10 + (*p++ - u'0');
        bool wide64 = false;
        if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            wide64 = true;
            p += 3;
        } else if (p[0] == u'l' && p[1] == u'l') {
            wide64 = true;
            p += 2;
        } else if (p[0] == u'l') {
            p += 1;
        }
        switch (*p) {
        case u'd':
        case u'i': {
            int64_t v = wide64 ? va_arg(args, long long) : va_arg(args, int);
            put_number(out, v, false, width, left, zero);
            break;
        }
        case u'u': {
            int64_t v = wide64 ? static_cast<int64_t>(va_arg(args, unsigned long long))
                               : static_cast<int64_t>(va_arg(args, unsigned));
            put_number(out, v, true, width, left, zero);
            break;
        }
        case u's': {
            const char16_t* s = va_arg(args, const char16_t*);
            if (!s) s = u"(null)";
            put_padded(out, s, text_length(s), width, left, u' ');
            break;
        }
        case u'c': {
            char16_t c = static_cast<char16_t>(va_arg(args, int));
            put_padded(out, &c, 1, width, left, u' ');
            break;
        }
        case u'%':
            out.put(u'%');
            break;
        default:
            if (capacity > 0) dst[out.length < capacity ? out.length : capacity - 1] = 0;
            return -1;
        }
    }
    if (capacity > 0) dst[out.length < capacity ? out.length : capacity - 1] = 0;
    return static_cast<long>(out.length);
}

// The message buffer of the three text operations: at most 499 characters remain.
void format_message(char16_t (&buffer)[MESSAGE_CHARS], const char16_t* format, va_list args) {
    long n = format_into(buffer, MESSAGE_CHARS, format, args);
    if (n < 0 || n >= MESSAGE_CHARS - 1) buffer[MESSAGE_CHARS - 1] = 0;
}

} // namespace

void install_report_sink(const ReportSink& sink) {
    report_sink = sink;
}
const ReportSink& current_report_sink() {
    return sink_of_this_thread();
}
const ReportSink* thread_report_sink() {
    return thread_sink;
}
const ReportSink* install_thread_report_sink(const ReportSink* sink) {
    const ReportSink* replaced = thread_sink;
    thread_sink = sink;
    return replaced;
}

size_t text_length(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

void show_error(const char16_t* format, ...) {
    char16_t buffer[MESSAGE_CHARS];
    va_list args;
    va_start(args, format);
    format_message(buffer, format, args);
    va_end(args);
    if (sink_of_this_thread().error) sink_of_this_thread().error(buffer);
}

void show_message(const char16_t* format, ...) {
    char16_t buffer[MESSAGE_CHARS];
    va_list args;
    va_start(args, format);
    format_message(buffer, format, args);
    va_end(args);
    if (sink_of_this_thread().message) sink_of_this_thread().message(buffer);
}

void set_status(const char16_t* format, ...) {
    char16_t buffer[MESSAGE_CHARS];
    va_list args;
    va_start(args, format);
    format_message(buffer, format, args);
    va_end(args);
    if (sink_of_this_thread().status) sink_of_this_thread().status(buffer);
}

void set_title(const char16_t* text) {
    if (sink_of_this_thread().title) sink_of_this_thread().title(text);
}

void invalidate_view(bool erase) {
    if (sink_of_this_thread().repaint) sink_of_this_thread().repaint(erase);
}

void update_title(Search& s) {
    if (s.calc_count < 0)
        s.calc_total = 0;
    else
        s.calc_total += s.calc_count;
    s.calc_count = 0;
    // A search under another rule than Life's names it, so that windows of several searches
    // can be told apart.
    char16_t title[80 + RULE_CHARS];
    const std::u16string_view rule = s.settings.rule_string;
    if (rule.empty() || rule == u"B3/S23")
        format_wide(title, sizeof title, u"Quorvex [%I64d]", static_cast<long long>(s.calc_total));
    else
        format_wide(title, sizeof title, u"Quorvex [%I64d] %s",
                    static_cast<long long>(s.calc_total), s.settings.rule_string);
    set_title(title);
}

FormatStatus format_wide(char16_t* dst, size_t size_bytes, const char16_t* format, ...) {
    size_t capacity = size_bytes / 2;
    if (capacity == 0 || capacity > static_cast<size_t>(INT_MAX)) return FORMAT_INVALID_SIZE;
    va_list args;
    va_start(args, format);
    long n = format_into(dst, capacity, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) > capacity - 1) {
        dst[capacity - 1] = 0;
        return FORMAT_TRUNCATED;
    }
    return FORMAT_OK;
}

std::string to_utf8(const char16_t* text) {
    std::string out;
    for (size_t i = 0; text[i]; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC80 && c < 0xDD00) {
            // A byte from_utf8 could not read, given back as it was (see there).
            out += static_cast<char>(c - 0xDC00);
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string from_utf8(const std::string& text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        uint32_t c = extra == 0 ? b : b & (0x3F >> (extra < 0 ? 0 : extra));
        size_t j = 1;
        for (; extra > 0 && j <= static_cast<size_t>(extra) && i + j < text.size(); ++j) {
            unsigned char t = static_cast<unsigned char>(text[i + j]);
            if ((t & 0xC0) != 0x80) break;
            c = (c << 6) | (t & 0x3F);
        }
        const bool surrogate = c >= 0xD800 && c < 0xE000 && extra == 2;
        if (extra < 0 || j != static_cast<size_t>(extra) + 1 || surrogate) {
            // Bytes that are not UTF-8 (a file name in another encoding) become lone low
            // surrogates U+DC80..U+DCFF, one a byte, which to_utf8 turns back into the bytes: a
            // name is opened as it was given. Shown in the window, each is a replacement
            // character.
            for (size_t k = 0; k < j; ++k)
                out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(text[i + k]));
            i += j;
            continue;
        }
        i += j;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}
