// The command line of quorvex-cli: what it asks for, read into one plain record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/settings.h"

// One change to the search settings, applied in command-line order after the defaults.
struct SettingChange {
    const char* field_name;     // the setting's name; null for the rule
    int SearchSettings::*field; // null for the rule
    long long value;
    std::string rule_text; // --rule only
};

struct CliOptions {
    std::vector<SettingChange> changes;
    std::string marks_file;
    std::string load_file;
    std::string dump_file;
    std::string output_file = ".";
    bool search_all = false;
    bool all_generations = false;
    bool progress = false;
    bool help = false;
    long long max_objects = 0;      // 0: one object, or every object with --all
    long long max_calculations = 0; // 0: no limit
    long long dump_interval = 0;    // 0: only when the run ends
    double time_limit = 0;          // seconds; 0: no limit
    bool combine_requested = false; // --set combine_only=1 was given
    // Pieces and threads.
    int threads = 1; // 0: every core
    bool threads_given = false;
    long long split_count = 0; // 0: no --split
    std::string split_prefix;
    bool force = false; // --split may replace pieces written before
};

enum ParseOutcome { PARSE_OK, PARSE_USAGE_ERROR };

// Reads argv into options. On a usage error, error holds one line saying what is wrong.
ParseOutcome parse_command_line(int argc, char** argv, CliOptions& options, std::string& error);

// The short usage text printed with a usage error and by --help.
const char* usage_text();

// Applies the changes, in order, to the settings with the clamps of the settings dialogs.
void apply_setting_changes(const CliOptions& options);
