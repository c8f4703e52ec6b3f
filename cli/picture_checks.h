// SPDX-License-Identifier: MIT
// The picture formats on the command line (both modes): their names, the format an output file's
// extension asks for, and the refusal of a binary picture bound for a terminal.
#pragma once

#include <string>

// The picture format (OUTPUT_SVG, OUTPUT_PNG, OUTPUT_GIF) a --format name or an output file's
// extension (".svg", ".png", ".gif") names; -1 for anything else.
int picture_format_named(const std::string& name);
int picture_format_of_file(const std::string& file);

// The usage error of a PNG or GIF going to standard output (".") while it is a terminal,
// which would show the bytes as garbage and could upset the terminal; "" otherwise.
std::string binary_to_terminal_refusal(int format, const std::string& output);
