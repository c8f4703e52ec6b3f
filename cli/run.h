// Running a search from the command line: reports on standard error, the progress line,
// signals, limits and saved states.
#pragma once

#include "cli/options.h"

enum CliExitStatus : int {
    EXIT_DONE = 0,   // the search ran as asked
    EXIT_FAILED = 1, // an error, with its message on standard error
    EXIT_USAGE = 2,  // the command line was wrong
};

// Builds the search the options describe (or loads it), runs it and returns the exit status:
// one of the above, or 128 + the signal number after SIGINT or SIGTERM.
int run_cli(const CliOptions& options);

// Writes one line to standard error, clearing a progress line that is shown there first.
void print_line(const char* text);
