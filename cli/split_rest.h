// SPDX-License-Identifier: MIT
// Rounds of time-boxed pieces: a piece run with --time-limit T --split-rest N writes what it has
// left, when the limit ends it, as N new pieces beside it (STATE-r-0001.qrd, ..., named after it
// so that a glob still finds every piece) and marks itself handed on: a completed state with an
// H line for each new piece, which --status and --merge follow.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"

struct CliRun;

// After the run of options.dump_file ended at its time limit (its lock still held, its output
// still committed with it): the split and the mark. The exit status.
int split_rest(CliRun& run, const CliOptions& options);

// Before a run: a state handed on is not run again (exit 0, with a line saying so); with
// --split-rest, the pieces of an earlier hand-on of the state that was killed before the state
// was marked are removed. -1 to go on, else the exit status.
int check_hand_on(const CliOptions& options);

// The pieces a state was handed on to (its H lines); empty for a state that was not.
std::vector<std::string> handed_on_to(const std::string& state_path);
