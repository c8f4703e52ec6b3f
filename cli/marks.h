// SPDX-License-Identifier: MIT
// Cell marks for the command-line tool: a text file with one block of lines per generation.
#pragma once

#include <string>

#include "engine/settings.h"
#include "files/pattern_marks.h"

// Reads the marks into view_grid for the current size and period. Every position the file leaves
// out stays free. False with a message naming the file, line and column in error. The file is
// this program's marks text, or an RLE or plaintext pattern (told apart by the content):
//   marks text: '*' ON, '.' OFF, '?' free, 'X' excluded, 'F' frozen (that position in every
//   generation). Blocks are separated by an empty line; each empty line moves on to the next
//   generation.
//   a pattern: its box placed as `at` says (placement_option names the first placement option
//   given, which the marks text refuses; "" when none was); `rule` gets the rule its file names
//   ("" when it names none, and for the marks text).
// "-" and "/dev/stdin" read standard input to its end, whatever it is connected to.
bool read_marks_file(const std::string& path, const MarksPlacement& at,
                     const std::string& placement_option, std::string& rule, std::string& error);
struct CliOptions;
// The rule a marks pattern names: searched with when the command line gives no --rule (a note
// on standard error says so), refused when --rule names another rule. True when the pattern names
// none; false with error set.
bool take_pattern_rule(const CliOptions& options, const std::string& pattern_rule,
                       std::string& error);
// True for the names that read_marks_file takes as standard input.
bool reads_standard_input(const std::string& path);

// Writes the search area of a grid in the same format, one block per generation.
std::string marks_text(const CellGrid& grid);
