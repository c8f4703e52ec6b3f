// SPDX-License-Identifier: MIT
// Running a search from the command line: reports on standard error, the progress line,
// signals, limits and saved states.
#pragma once

#include <csignal>

#include "cli/cli_run.h"
#include "cli/options.h"

enum CliExitStatus : int {
    EXIT_DONE = 0,   // the search ran as asked
    EXIT_FAILED = 1, // an error, with its message on standard error
    EXIT_USAGE = 2,  // the command line was wrong
};

// Builds the search the options describe (or loads it), runs it and returns the exit status:
// one of the above, or 128 + the signal number after SIGINT or SIGTERM.
int run_cli(CliRun& run, const CliOptions& options);

// The reports on standard error, the progress line (on a terminal, or when asked for) and the
// stop signals, as every mode of the tool has them. The run's record keeps how standard error is
// written; it must outlive the run's last line.
void start_cli_reporting(CliRun& run, bool progress_option);

// Writes one line to standard error, clearing a progress line that is shown there first.
void print_line(const char* text);
// After a search of a box for a moving object completed with none: the note that every phase of a
// ship must fit inside the box, which is easy to forget when the box is sized to one phase.
void note_empty_ship_box(const SearchSettings& st, int objects_found);

// Sets the edited settings as the tool runs every search: the options' search space (or the
// state file to load), the output and what the tool counts itself. False after a message.
bool configure_cli_settings(const CliOptions& options);
// Shows the progress line: rewritten in place on a terminal, one line each time otherwise.
void show_progress_line(const char* text);
// True when the progress line is shown (a terminal or --progress).
bool progress_wanted();
// The number of the signal that asked the run to stop, 0 until one comes.
const volatile std::sig_atomic_t* stop_signal();
// With --split-rest: SIGUSR1 ends the run as its time limit would, so that it hands on what it
// has left at once; the flag the handler sets.
void install_hand_on_signal();
const volatile std::sig_atomic_t* hand_on_flag();
