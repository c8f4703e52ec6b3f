// Cell marks for the command-line tool: a text file with one block of lines per generation.
#pragma once

#include <string>

#include "engine/settings.h"

// Reads the marks into view_grid for the current size and period. Every position the file leaves
// out stays free. False with a message naming the file, line and column in error.
//   '*' ON, '.' OFF, '?' free, 'X' excluded, 'F' frozen (that position in every generation).
// Blocks are separated by an empty line; each empty line moves on to the next generation.
bool read_marks_file(const std::string& path, std::string& error);

// Writes the search area of a grid in the same format, one block per generation.
std::string marks_text(const CellGrid& grid);
