// SPDX-License-Identifier: MIT
// What the command-line tool does with each object besides writing it: --unique leaves out the
// objects seen before, --summary says what each one is, --collect keeps them for one pattern.
#pragma once

#include "cli/options.h"

// Installs the object output hooks that the options ask for (none when they ask for nothing).
void start_object_log(const CliOptions& options);
// Objects of this run left out as seen before.
int objects_left_out();
// Ends the run's log: the --unique closing line ("165 objects, 55 distinct") on standard error
// and the --collect file, written beside its name and renamed over it. False after a message
// when the collection could not be written.
bool finish_object_log();
