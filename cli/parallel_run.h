// SPDX-License-Identifier: MIT
// quorvex-cli in pieces: --split writes the pieces of a search, --threads runs one search on
// several threads, and a multi-piece state file continues on threads.
#pragma once

#include "cli/options.h"

// True when the options ask for pieces or threads (but for a portfolio, which races on its
// threads itself), or load a multi-piece state file.
bool wants_parallel_run(const CliOptions& options);
// The threads of the machine.
int cores_of_machine();
// Runs the options' search in pieces or on threads; returns the exit status (see run.h).
int run_parallel_cli(const CliOptions& options);
// Splits the state file options.load_file as --split does (options.split_count pieces at
// options.split_prefix), without the list of pieces; the exit status.
int split_state_file(const CliOptions& options);
