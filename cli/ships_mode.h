// SPDX-License-Identifier: MIT
// `quorvex-cli ships ...`: spaceships of a given speed, width and symmetry, of any length.
#pragma once

struct CliRun;

// Reads the mode's options (argv[0] is the program, argv[1] "ships"), runs the search and returns
// the exit status of the tool (cli/run.h).
int run_ships_mode(CliRun& cli_run, int argc, char** argv);
