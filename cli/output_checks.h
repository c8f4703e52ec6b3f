// SPDX-License-Identifier: MIT
// The files a command line names, checked before the search starts: every save (--dump,
// --collect) must be able to replace its file, the output must open, and no file may be given
// two roles.
#pragma once

#include <string>

#include "cli/options.h"

// The usage error of two options that name one file, however it is spelt or linked to ("--dump
// needs a file of its own, not the one of --output"), or "" when each has its own. --load and
// --dump may name one file: a search continued in place.
std::string file_role_clash(const CliOptions& options);

// Opens the output (without waiting for a FIFO's reader) and checks that each save can replace
// its file; false after a message naming the file and the reason.
bool outputs_usable(const CliOptions& options);

// The same check for one save: false after the message.
bool save_usable(const std::string& path);
