// SPDX-License-Identifier: MIT
// The macrocell files bgolly writes, read back cell by cell. It includes nothing of the program,
// so that the tools checking the program's objects can use it too.
#pragma once

#include <set>
#include <string>
#include <utility>

// (row, column) of the ON cells.
using MacrocellCells = std::set<std::pair<int, int>>;

// Reads a macrocell file: 8x8 leaves, then nodes "level nw ne sw se"; the last node is the root,
// centred on the origin. False when the file is missing or malformed.
bool read_macrocell(const std::string& path, MacrocellCells& out);
