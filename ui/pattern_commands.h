// SPDX-License-Identifier: MIT
// Patterns in and out of the drawn grid: Paste and Open pattern write a pattern's cells as ON/OFF
// marks; Copy as RLE and Copy all generations put the shown cells on the clipboard as RLE.
#pragma once

#include <string>

struct PatternFile;

// Edit > Paste: the clipboard (RLE, plaintext or the Copy command's text) in paste mode, shown
// first at the selection's corner, else at the cell under the pointer, else at row 1, column 1;
// for the shown generation or every one. Refused with a box when it is no pattern (and, when
// placed, when it does not fit). Only without a search.
void paste_pattern(bool every_generation);
// File > Open pattern...: a chosen RLE or plaintext file at the selection's corner or at row 1,
// column 1, in the shown generation or in every one. Only without a search.
void open_pattern(bool every_generation);
// Opens that pattern file: in paste mode with its corner at (column, row), 0-based (a file dropped
// on that cell), or placed as open_pattern places it when they are negative; the file becomes the
// first recent pattern file.
void open_pattern_file(const std::string& path, bool every_generation, int column, int row);
// Writes the pattern's box as marks with its top left corner at (column, row), 0-based; false
// after the box naming why when it does not fit. `what` begins that message.
bool place_pattern(const PatternFile& file, int column, int row, bool every_generation,
                   const std::string& what);

// When a pasted or opened pattern names a rule the search can use and it differs from the
// search's, asks whether to search with it (then it becomes the search's rule).
void offer_pattern_rule(const std::string& rule_text);

// Edit > Copy as RLE: the shown generation (or the selection) as one RLE block with the rule;
// only ON cells are live.
void copy_as_rle();
// Edit > Copy all generations: every generation of the area (or the selection) side by side in
// one RLE block, ALL_GENERATIONS_GAP dead columns apart, generation 0 on the left.
void copy_all_generations();
constexpr int ALL_GENERATIONS_GAP = 5;

// The RLE the two copy commands put on the clipboard.
std::string shown_generation_rle();
std::string all_generations_rle();

// The "Open pattern" file dialog (non-native, object name "open_pattern_dialog"); true and the
// chosen file in path when accepted. Tests may put another chooser here.
extern bool (*choose_pattern_file)(std::string& path);
bool choose_pattern_file_dialog(std::string& path);
