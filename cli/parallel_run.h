// SPDX-License-Identifier: MIT
// quorvex-cli in pieces: --split writes the pieces of a search, --threads runs one search on
// several threads, and a multi-piece state file continues on threads.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"

struct CliRun;

// True when the options ask for pieces or threads (but for a portfolio, which races on its
// threads itself), or load a multi-piece state file.
bool wants_parallel_run(const CliOptions& options);
// The threads of the machine.
int cores_of_machine();
// Runs the options' search in pieces or on threads; returns the exit status (see run.h).
int run_parallel_cli(CliRun& run, const CliOptions& options);
// Splits the state file options.load_file as --split does (options.split_count pieces at
// options.split_prefix), without the list of pieces; the exit status.
int split_state_file(CliRun& run, const CliOptions& options);

// A piece's name PREFIX-0001.EXT: its number in `width` digits (piece_digits of the split's count:
// one width for a whole split, at least four).
std::string piece_name(const std::string& prefix, int number, int width,
                       const char* extension = ".qrd");
int piece_digits(int count);
// The files named as pieces of the prefix with that extension that are there already, by number.
std::vector<std::pair<long, std::string>> existing_pieces(const std::string& prefix,
                                                          const char* extension = ".qrd");
