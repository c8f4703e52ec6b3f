// SPDX-License-Identifier: MIT
#include "cli/marks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/settings.h"
#include "files/rle.h"

namespace {

// Reads one character of the marks text. The match is case-sensitive, so 'x' and 'f' are refused,
// and on false value is left as it was. read_marks_text calls it twice per character: first to
// check the whole line, then to take the value.
bool mark_value(char ch, int& value) {
    switch (ch) {
    case '*':
        value = GRID_ON;
        return true;
    case '.':
        value = GRID_OFF;
        return true;
    case '?':
        value = GRID_UNKNOWN;
        return true;
    case 'X':
        value = GRID_EXCLUDED;
        return true;
    case 'F':
        value = GRID_FROZEN;
        return true;
    default:
        return false;
    }
}

// The reverse of mark_value, used by marks_text. A value with no case of its own comes out as '?',
// which reads back as a free cell.
char mark_char(int value) {
    switch (value) {
    case GRID_ON:
        return '*';
    case GRID_OFF:
        return '.';
    case GRID_EXCLUDED:
        return 'X';
    case GRID_FROZEN:
        return 'F';
    default:
        return '?';
    }
}

// Names a character in an error message. Visible ASCII is quoted; the rest, the space included, is
// shown as its byte value: a tab gives 0x09 and a space 0x20.
std::string printable(char ch) {
    // Through unsigned char, since a plain char may be negative: byte 0xc3 would otherwise widen
    // to a negative int and print as 0xffffffc3.
    unsigned char byte = static_cast<unsigned char>(ch);
    if (byte >= 0x21 && byte < 0x7f) return std::string("'") + ch + "'";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", byte);
    return hex;
}

// Lines and columns count from 1 here, so callers holding a 0-based index add 1 first.
std::string where(const std::string& path, int line, int column) {
    return path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

// No marks file of the largest search space comes near this; a longer one is not a marks file.
constexpr size_t MARKS_FILE_LIMIT = 1 << 20;

// read_marks_file turns each outcome but READ_OK into its own message.
enum ReadOutcome { READ_OK, READ_FAILED, READ_NOT_REGULAR, READ_TOO_LONG };

// Reads from fd to its end, stopping at MARKS_FILE_LIMIT.
ReadOutcome read_to_end(int fd, std::string& text) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        // Tested after each append, so memory stays within one buffer of the limit however long
        // the input runs. A text of exactly 1048576 bytes still passes.
        if (text.size() > MARKS_FILE_LIMIT) return READ_TOO_LONG;
    }
    // The loop ends with n at 0 for the end of the input and at -1 for an error, so the last n
    // tells the two apart.
    return n < 0 ? READ_FAILED : READ_OK;
}

// Reads a regular file whole. Devices and FIFOs are refused before anything is read from them
// (the open does not wait for a FIFO's writer).
ReadOutcome read_whole_file(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return READ_FAILED;
    struct stat info {};
    // The type is asked of the open descriptor, not of the path, so the file checked is the very
    // file that is read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return READ_NOT_REGULAR;
    }
    const ReadOutcome outcome = read_to_end(fd, text);
    close(fd);
    return outcome;
}

// Where a frozen mark came from, to name it when another generation contradicts it.
struct FrozenSource {
    int line = 0;
    int column = 0;
};

// Frees the cells of the current size and period; cells of view_grid beyond them keep their
// values. Both readers call it after their last check, so a refused file leaves the marks as they
// were.
void clear_marks() {
    for (int g = 0; g < settings.gen_count; ++g)
        for (int c = 0; c < settings.col_count; ++c)
            for (int r = 0; r < settings.row_count; ++r) view_grid[g][c][r] = GRID_UNKNOWN;
}

// The pattern reader says "line L, column C: what"; the marks text's errors say
// "path:L:C: what", and so do these.
std::string pattern_error(const std::string& path, const std::string& error) {
    int line = 0, column = 0, used = 0;
    if (std::sscanf(error.c_str(), "line %d, column %d: %n", &line, &column, &used) == 2 &&
        used > 0)
        return where(path, line, column) + error.substr(size_t(used));
    return path + ": " + error;
}

// Reads the pattern, places its box and then writes the marks. The rule is handed out as soon as
// the text is read, so it may be set even when the placement then fails.
bool read_pattern_marks(const std::string& path, const std::string& text, const MarksPlacement& at,
                        std::string& rule, std::string& error) {
    PatternFile file;
    if (!read_pattern_text(text, file, error)) {
        error = pattern_error(path, error);
        return false;
    }
    rule = file.rule;
    std::vector<PlacedMark> marks;
    if (!place_pattern_marks(file.pattern, at, settings.row_count, settings.col_count,
                             settings.gen_count, marks, error)) {
        error = path + ": " + error;
        return false;
    }
    clear_marks();
    // Placed rows and columns count from 1 and generations from 0, so only the first two are
    // shifted for view_grid.
    for (const PlacedMark& m : marks) view_grid[m.gen][m.col - 1][m.row - 1] = m.value;
    return true;
}

// Works in three steps: collect the marks with their places in the file, check them against the
// frozen cells, then write view_grid. Nothing is written until the whole text has passed.
bool read_marks_text(const std::string& path, const std::string& text, std::string& error) {
    const int rows = settings.row_count;
    const int cols = settings.col_count;
    const int gens = settings.gen_count;
    // Marks as read, line and column of each for later messages.
    struct Mark {
        int gen, col, row, value, line, column;
    };
    std::vector<Mark> marks;

    int gen = 0;
    int row = 0; // rows read in the current block
    int line_number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a newline runs to the end of the text. With a final newline, pos
        // lands on text.size() and the loop stops, so no extra empty line is counted.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_number;
        // Lines ending in CR LF lose the CR first; otherwise a blank line would not be empty and
        // the CR would be refused as an unknown mark.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            // Two empty lines in a row skip a generation, leaving it free, and an empty first line
            // makes the text start at generation 1. Empty lines at the end do no harm, since the
            // period is checked only when a line has marks.
            ++gen;
            row = 0;
            continue;
        }
        for (size_t i = 0; i < line.size(); ++i) {
            int value = 0;
            if (!mark_value(line[i], value)) {
                error = where(path, line_number, static_cast<int>(i) + 1) + "unknown mark " +
                        printable(line[i]) + " (use * . ? X F)";
                return false;
            }
        }
        if (gen >= gens) {
            error = where(path, line_number, 1) + "a block for generation " + std::to_string(gen) +
                    ", but the period is " + std::to_string(gens);
            return false;
        }
        if (row >= rows) {
            error = where(path, line_number, 1) + "more than " + std::to_string(rows) +
                    " rows in generation " + std::to_string(gen);
            return false;
        }
        // A shorter line is accepted and leaves the rest of its row free. With 3 columns, a line
        // of 5 marks is reported at column 4, the first one outside.
        if (static_cast<int>(line.size()) > cols) {
            error = where(path, line_number, cols + 1) + "more than " + std::to_string(cols) +
                    " columns";
            return false;
        }
        for (size_t i = 0; i < line.size(); ++i) {
            int value = 0;
            mark_value(line[i], value);
            marks.push_back(
                {gen, static_cast<int>(i), row, value, line_number, static_cast<int>(i) + 1});
        }
        ++row;
    }

    // A frozen cell has one state in every generation, so it is marked in all of them; another
    // generation may leave it free but not give it a different mark.
    std::vector<FrozenSource> frozen(size_t(cols) * size_t(rows));
    // One flat array holds a source per cell, column by column: with 4 rows, column 2 and row 1
    // are at 2 * 4 + 1 = 9.
    const auto frozen_at = [&](int col, int row) -> FrozenSource& {
        return frozen[size_t(col) * size_t(rows) + size_t(row)];
    };
    // Keeps the first F of each cell in file order, the one a later message names.
    for (const Mark& m : marks)
        if (m.value == GRID_FROZEN && frozen_at(m.col, m.row).line == 0)
            frozen_at(m.col, m.row) = {m.line, m.column};
    // A pass of its own, after all F marks are known, so that a contradiction is found in either
    // order: a '*' in generation 0 is refused for an F on the same cell in generation 1.
    for (const Mark& m : marks) {
        const FrozenSource& source = frozen_at(m.col, m.row);
        if (source.line != 0 && m.value != GRID_FROZEN && m.value != GRID_UNKNOWN) {
            error = where(path, m.line, m.column) + "the cell is frozen at line " +
                    std::to_string(source.line) + ", column " + std::to_string(source.column) +
                    ", so it can only be F or ? in every generation";
            return false;
        }
    }

    clear_marks();
    for (const Mark& m : marks) view_grid[m.gen][m.col][m.row] = m.value;
    // Must come after the marks are written: a '?' on a frozen cell in another generation has just
    // set that cell free, and this freezes it again.
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            if (frozen_at(c, r).line != 0)
                for (int g = 0; g < gens; ++g) view_grid[g][c][r] = GRID_FROZEN;
    return true;
}

} // namespace

bool reads_standard_input(const std::string& path) {
    return path == "-" || path == "/dev/stdin";
}

bool read_marks_file(const std::string& path, const MarksPlacement& at,
                     const std::string& placement_option, std::string& rule, std::string& error) {
    // Cleared first, so that a rule from an earlier call cannot pass for this file's.
    rule.clear();
    std::string text;
    // Standard input is whatever the shell connected (a pipe, a terminal, a file): it is read to
    // its end, as a pattern piped in from another program must be.
    const bool from_input = reads_standard_input(path);
    const std::string name = from_input ? std::string("standard input") : path;
    // Standard input goes straight to read_to_end, past the regular-file check that would refuse a
    // pipe or a terminal.
    switch (from_input ? read_to_end(STDIN_FILENO, text) : read_whole_file(path, text)) {
    case READ_OK:
        break;
    case READ_FAILED:
        error = "Cannot read the marks file " + name;
        return false;
    case READ_NOT_REGULAR:
        error = "Cannot read the marks file " + name + ": not a regular file";
        return false;
    case READ_TOO_LONG:
        error = "Cannot read the marks file " + name + ": longer than " +
                std::to_string(MARKS_FILE_LIMIT) + " bytes";
        return false;
    }
    if (detect_pattern_format(text) != FORMAT_TEXT)
        return read_pattern_marks(name, text, at, rule, error);
    if (!placement_option.empty()) {
        error = name + ": " + placement_option +
                " places an RLE or plaintext pattern; this file is in the marks format, whose "
                "blocks give every generation and position themselves";
        return false;
    }
    return read_marks_text(name, text, error);
}

// Compares with settings.rule_string, so when --rule was given, apply_setting_changes must have
// run before this.
bool take_pattern_rule(const CliOptions& options, const std::string& pattern_rule,
                       std::string& error) {
    if (pattern_rule.empty()) return true;
    const std::string name =
        reads_standard_input(options.marks_file) ? "standard input" : options.marks_file;
    RuleRecord theirs;
    std::string why, note;
    if (!read_rule_text(pattern_rule, theirs, why, note)) {
        error = name + ": the pattern's rule '" + pattern_rule + "' cannot be searched: " + why;
        return false;
    }
    bool rule_given = false;
    // A change without a setting is a --rule; the option's callback records it that way.
    for (const SettingChange& change : options.changes) rule_given |= change.setting == nullptr;
    if (!rule_given) {
        settings.rule_string = pattern_rule;
        const std::string line = "quorvex-cli: searching with the rule of the pattern in " + name +
                                 ": " + canonical_text(theirs);
        print_line(line.c_str());
        return true;
    }
    // A --rule that is no rule is refused with its own reason when the search is prepared.
    RuleRecord ours;
    if (!read_rule_text(settings.rule_string, ours, why, note)) return true;
    // The parsed rules are compared, not their texts, so two spellings of one rule agree.
    if (ours.family != theirs.family ||
        std::memcmp(ours.next, theirs.next, sizeof ours.next) != 0) {
        error = name + ": the pattern is of rule " + canonical_text(theirs) + ", but --rule is " +
                canonical_text(ours) +
                " (leave --rule out to search with the pattern's rule, or give that one)";
        return false;
    }
    return true;
}

std::string marks_text(const CellGrid& grid) {
    std::string text;
    for (int g = 0; g < settings.gen_count; ++g) {
        if (g > 0) text += '\n';
        for (int r = 0; r < settings.row_count; ++r) {
            for (int c = 0; c < settings.col_count; ++c) text += mark_char(grid[g][c][r]);
            text += '\n';
        }
    }
    return text;
}
