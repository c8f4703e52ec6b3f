// SPDX-License-Identifier: MIT
// The command line of quorvex-cli: what it asks for, read into one plain record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "files/pattern_marks.h"

// One change to the search settings, applied in command-line order after the defaults.
struct SettingChange {
    const SettingInfo* setting; // null for the rule
    long long value;
    std::string rule_text; // --rule; for --symmetry, the census name it was given as
};

struct CliOptions {
    std::vector<SettingChange> changes;
    std::string marks_file;
    std::string load_file;
    std::string dump_file;
    std::string output_file = ".";
    bool overwrite = false; // --overwrite: the output file is emptied first, not appended to
    bool search_all = false;
    bool all_generations = false;
    bool progress = false;
    long long max_objects = 0;      // 0: one object, or every object with --all
    long long max_calculations = 0; // 0: no limit
    long long dump_interval = 0;    // 0: only when the run ends
    double save_every = -1;         // seconds of wall time between saves; -1: the default
    double time_limit = 0;          // seconds; 0: no limit
    bool combine_requested = false; // --set combine_only=1 was given
    int engine_requested = -1;      // --engine as given (a SearchEngine), -1 without it

    // How objects are written and what else is done with them.
    std::string format;       // --format as given; "" takes it from the output file's extension
    int output_format = 0;    // the OutputFormat in effect
    std::string collect_file; // --collect: every object of the run in one pattern
    bool summary = false;     // a line on standard error per object
    bool unique = false;      // an object seen before is counted, not written again

    // Where an RLE or plaintext marks file goes (--marks-at, --marks-gen, --marks-dead).
    MarksPlacement marks_placement;
    std::string first_placement_option; // the first of them given, "" when none

    // Pieces and threads.
    int threads = 1; // 0: every core
    bool threads_given = false;
    long long split_count = 0; // 0: no --split
    std::string split_prefix;
    bool force = false;       // --split may replace pieces written before
    long long split_rest = 0; // --split-rest N: at the time limit, what is left as N pieces
    int split_subtrees = 0;   // subtrees cut for each piece written (0: the split's own number)
};

enum ParseOutcome {
    PARSE_OK,          // run the search
    PARSE_USAGE_ERROR, // text holds one line saying what is wrong
    PARSE_INFORMATION, // --help or --version: text holds what to print on standard output
};

// Reads argv into options; text as the outcome says.
ParseOutcome parse_command_line(int argc, char** argv, CliOptions& options, std::string& text);

// The short usage text printed after a usage error.
const char* usage_text();

// Applies the changes, in order, to the settings; a line for each thing the user should be told
// goes to notes. False with error when a census symmetry name does not fit the box's parity.
bool apply_setting_changes(const CliOptions& options, std::vector<std::string>& notes,
                           std::string& error);
