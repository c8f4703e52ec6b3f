// quorvex-cli in pieces: --split writes the pieces of a search, --threads runs one search on
// several threads, and a multi-piece state file continues on threads.
#pragma once

#include "cli/options.h"

// True when the options ask for pieces or threads, or load a multi-piece state file.
bool wants_parallel_run(const CliOptions& options);
// Runs the options' search in pieces or on threads; returns the exit status (see run.h).
int run_parallel_cli(const CliOptions& options);
