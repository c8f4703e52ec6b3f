// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <cassert>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <CLI/CLI.hpp>

#include "cli/exactly_once.h"
#include "cli/output_checks.h"
#include "cli/picture_checks.h"
#include "engine/census_symmetry.h"
#include "engine/report.h"
#include "engine/rules.h"

#ifndef QRV_VERSION
// Must be a string literal: parse_command_line joins it to the program's name by literal
// concatenation.
#define QRV_VERSION "unknown"
#endif

namespace {

// One word of an option and the value it stands for. find_choice looks words up in a table of
// these, and choice_list prints the table for help and messages.
struct NamedChoice {
    const char* name;
    int value;
};

// The order here is the order --help shows. Census names such as C2_1 are not in this table; the
// --symmetry callback tries them first through find_census_symmetry.
const NamedChoice SYMMETRY_NAMES[] = {
    {"none", SYM_NONE},
    {"mirror-x", SYM_MIRROR_X},
    {"mirror-y", SYM_MIRROR_Y},
    {"diag-forward", SYM_DIAG_FORWARD},
    {"diag-backward", SYM_DIAG_BACKWARD},
    {"origin", SYM_ORIGIN},
    {"mirror-both", SYM_MIRROR_BOTH},
    {"diag-both", SYM_DIAG_BOTH},
    {"rot90", SYM_ROTATE_90},
    {"eight-fold", SYM_EIGHT_FOLD},
};

// The translation's transform choices as quarter turns (low two bits) and flip (bit 2).
const NamedChoice TRANSFORM_NAMES[] = {
    {"none", 0},       {"rot90", 1},
    {"rot180", 2},     {"rot270", 3},
    {"flip-h", 4 + 0}, {"flip-bkwd-diag", 4 + 1},
    {"flip-v", 4 + 2}, {"flip-fwd-diag", 4 + 3},
};

// The help text of --engine spells these names out by hand, so a change here needs one there too.
const NamedChoice ENGINE_NAMES[] = {
    {"backtrack", ENGINE_BACKTRACK},
    {"sat", ENGINE_SAT},
    {"portfolio", ENGINE_PORTFOLIO},
};

// The names --format takes. The extensions are matched separately in format_of_file_name, so a new
// format has to be added in both places to work both ways.
const NamedChoice FORMAT_NAMES[] = {
    {"text", OUTPUT_TEXT}, {"rle", OUTPUT_RLE}, {"cells", OUTPUT_CELLS}, {"jsonl", OUTPUT_JSONL},
    {"svg", OUTPUT_SVG},   {"png", OUTPUT_PNG}, {"gif", OUTPUT_GIF},
};

// The format an output file's name asks for: its extension, else this program's text.
int format_of_file_name(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    // A dot counts only in the last part of the path: in "out.d/result" the dot at 3 lies before
    // the slash at 5, so the name has no extension and the format is text.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return OUTPUT_TEXT;
    const std::string extension = name.substr(dot + 1);
    if (extension == "rle") return OUTPUT_RLE;
    if (extension == "cells") return OUTPUT_CELLS;
    if (extension == "jsonl") return OUTPUT_JSONL;
    // The picture formats are recognized from the whole name; a negative result means that the
    // name is not a picture's.
    if (const int picture = picture_format_of_file(name); picture >= 0) return picture;
    return OUTPUT_TEXT;
}

// A whole decimal integer (optional sign); no other characters.
bool read_integer(const std::string& text, long long& value) {
    if (text.empty()) return false;
    // strtoll reports overflow through errno and does not clear it on success, so an old error
    // left there would make a good number fail.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    // Refuses a number out of range, a text without digits and anything left over: "12x" stops at
    // the x. The value is written even when the answer is false, so callers must test the result
    // before using it.
    return errno == 0 && end != text.c_str() && *end == 0;
}

// Reads a decimal number of seconds such as 1.5. The sign is not judged here; the --time-limit
// callback asks for a value above 0 itself.
bool read_seconds(const std::string& text, double& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod also takes words such as "inf" and "nan", which isfinite turns away.
    return errno == 0 && end != text.c_str() && *end == 0 && std::isfinite(value);
}

// Exact, case-sensitive match. The result points into the table itself, so it stays valid as long
// as the table does; null means no such name.
const NamedChoice* find_choice(const NamedChoice* table, size_t count, const std::string& name) {
    for (size_t i = 0; i < count; ++i)
        if (name == table[i].name) return &table[i];
    return nullptr;
}

// Joins the names in table order, for example "backtrack, sat, portfolio".
std::string choice_list(const NamedChoice* table, size_t count) {
    std::string list;
    for (size_t i = 0; i < count; ++i) list += (i == 0 ? "" : ", ") + std::string(table[i].name);
    return list;
}

// Thrown from an option's callback after it wrote its message, to end the parse at once.
struct UsageStop {};

// What the options' callbacks share while the command line is read.
struct ParseState {
    // Both references lead to the arguments of parse_command_line. The callbacks in turn hold a
    // reference to this state, so it must outlive app.parse.
    CliOptions& options;
    std::string& error;
    std::string first_space_option; // the first option that describes the search space
};

// Ends the parse from inside a callback: the message is stored first, then the throw unwinds
// through the parser to parse_command_line, which returns PARSE_USAGE_ERROR. As it never returns,
// callers may use a pointer right after refusing its null case.
[[noreturn]] void refuse(ParseState& state, const std::string& message) {
    state.error = message;
    throw UsageStop{};
}

// Reads "FIELD=VALUE" of --set into a change; refuses what the table does not let users set.
SettingChange field_assignment(ParseState& state, const std::string& text) {
    // The first '=' splits the text, so any later one belongs to the value. An '=' in front means
    // an empty field name and is refused with the missing one.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        refuse(state, "--set needs FIELD=VALUE, not '" + text + "'");
    const std::string name = text.substr(0, equals);
    const std::string value_text = text.substr(equals + 1);
    const SettingInfo* setting = find_setting(name.c_str());
    if (setting == nullptr) refuse(state, "--set: no integer setting is called '" + name + "'");
    // A field that is in the table but not open to users is refused with the table's hint on what
    // to use instead.
    if (setting->access != ACCESS_USER)
        refuse(state, "--set " + name + ": not settable here, " + setting->instead);
    long long number = 0;
    // A whole number outside a choice's range gets a message of its own that also names the
    // alternative. A text that is no number falls through to read_setting_value, which gives the
    // general reason.
    if (setting->kind == KIND_CHOICE && read_integer(value_text, number) &&
        !setting_in_range(*setting, number))
        refuse(state, "--set " + name + ": choose " + std::to_string(setting->min) + " to " +
                          std::to_string(setting->max) + " (or use " + setting->instead + ")");
    int value = 0;
    std::string error;
    if (!read_setting_value(*setting, value_text, value, error))
        refuse(state, "--set " + name + ": " + error);
    return SettingChange{setting, value, {}};
}

// Reads a count of at least 1. Zero is refused because the later checks take 0 in these options as
// "not given". 9223372036854775808 is one too many for long long and fails in read_integer.
long long count_value(ParseState& state, const std::string& flag, const std::string& text) {
    long long value = 0;
    if (!read_integer(text, value) || value < 1)
        refuse(state, flag + " needs a whole number from 1 to " + std::to_string(LLONG_MAX) +
                          ", not '" + text + "'");
    return value;
}

// Keeps the first flag only; parse_command_line names it when --load is on the same command line.
// Callbacks call it after their value has been accepted.
void note_space_option(ParseState& state, const std::string& flag) {
    if (state.first_space_option.empty()) state.first_space_option = flag;
}

// An option with a value, handled as soon as it is read so that the changes keep the order of
// the command line.
CLI::Option* add_valued(CLI::App& app, const std::string& names, const std::string& value_name,
                        const std::string& description,
                        std::function<void(const std::string&)> handle) {
    // The callback runs while the command line is being read, so a bad value ends the parse before
    // the words after it are looked at. An option may be repeated: --set adds a change each time,
    // while for a plain field the last value stays, so --threads 2 --threads 4 gives 4.
    CLI::Option* option =
        app.add_option_function<std::string>(names, std::move(handle), description);
    option->type_name(value_name)
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    return option;
}

// An option without a value, run as soon as it is met, like those of add_valued.
CLI::Option* add_switch(CLI::App& app, const std::string& names, const std::string& description,
                        std::function<void()> handle) {
    return app.add_flag_callback(names, std::move(handle), description)->trigger_on_parse();
}

// --threads, --split, --split-prefix, --force.
void add_parallel_options(CLI::App& app, ParseState& state) {
    const std::string group = "Many cores, many machines";
    add_valued(app, "--threads", "N",
               "Search on N threads (0: every core; more than the cores is allowed, as many as "
               "memory holds records of the box); "
               "with --split, cut the pieces on N threads (default: every core)",
               [&state](const std::string& v) {
                   long long number = 0;
                   // The number is still a long long here, so one above INT_MAX is refused instead
                   // of being cut by the cast below.
                   if (!read_integer(v, number) || number < 0 || number > INT_MAX)
                       refuse(state, "--threads needs a whole number, 0 (every core) or more, "
                                     "not '" +
                                         v + "'");
                   state.options.threads = static_cast<int>(number);
                   // Kept apart from the number because 0 is a real choice (every core) and cannot
                   // stand for "not given".
                   state.options.threads_given = true;
               })
        ->group(group);
    add_valued(app, "--split", "N",
               "Write the rest of the search as N pieces PATH-0001.qrd ... (see "
               "--split-prefix; fewer when fewer subtrees are left), each continued with --load",
               [&state](const std::string& v) {
                   long long number = 0;
                   if (!read_integer(v, number) || number < 1 || number > 1000000)
                       refuse(state, "--split needs a number of pieces from 1 to 1000000, not '" +
                                         v + "'");
                   state.options.split_count = number;
               })
        ->group(group);
    add_valued(app, "--split-rest", "N",
               "With --time-limit: when the limit ends the run (or SIGUSR1 comes), write what is "
               "left as N new pieces beside the state (STATE-r0001.qrd, ...) and mark the state "
               "handed on",
               [&state](const std::string& v) {
                   state.options.split_rest = count_value(state, "--split-rest", v);
               })
        ->group(group);
    add_valued(app, "--split-prefix", "PATH",
               "Where --split writes its pieces (the folder must exist)",
               [&state](const std::string& v) {
                   // An empty path is refused at once, since check_parallel_options reads an empty
                   // prefix as no --split-prefix at all.
                   if (v.empty()) refuse(state, "--split-prefix needs a path");
                   state.options.split_prefix = v;
               })
        ->group(group);
    add_switch(app, "--force",
               "Let --split replace the pieces of an earlier split (state files only)",
               [&state] { state.options.force = true; })
        ->group(group);
}

// The checks of --split and --threads against the rest of the command line.
void check_parallel_options(const CliOptions& options, std::string& error) {
    // The first matching case sets the error and the rest are skipped, so the user sees one
    // message at a time. The order matters: the prefix cases come first, and --force is judged
    // before the options that --split excludes.
    if (options.split_count != 0 && options.split_prefix.empty()) {
        error = "--split needs --split-prefix PATH (the pieces are PATH-0001.qrd, ...)";
    } else if (options.split_count == 0 && !options.split_prefix.empty()) {
        error = "--split-prefix needs --split N";
    } else if (options.force && options.split_count == 0) {
        error = "--force only applies to --split";
    } else if (options.split_count != 0 &&
               (!options.dump_file.empty() || options.max_objects != 0 ||
                options.max_calculations != 0 || options.time_limit > 0)) {
        error = "--split writes pieces and searches no further: --dump, --max-objects, "
                "--max-calculations and --time-limit do not apply";
    } else if (options.split_rest != 0 && (options.time_limit <= 0 || options.load_file.empty() ||
                                           options.dump_file.empty() || options.split_count != 0)) {
        error = "--split-rest needs --time-limit, --load and --dump (a piece run in rounds)";
    } else if ((options.split_count != 0 || options.threads_given) && options.combine_requested) {
        error = "--split and --threads do not apply to a combine search (combine_only): its "
                "combination is narrowed by every solution in turn";
    }
}

// --marks-at, --marks-gen, --marks-dead: where an RLE or plaintext marks file is placed.
void add_marks_placement_options(CLI::App& app, ParseState& state, const std::string& group) {
    // Each placement option is recorded twice: as a search-space option, which --load refuses, and
    // as the first placement option, which is named when --marks is missing or its file is in the
    // marks format. The callbacks take this lambda by copy, since the local one is gone when they
    // run.
    const auto placement_given = [&state](const std::string& flag) {
        note_space_option(state, flag);
        if (state.options.first_placement_option.empty())
            state.options.first_placement_option = flag;
    };
    add_valued(app, "--marks-at", "ROW,COL",
               "Area row and column (from 1) of the marks pattern's top left cell (default 1,1)",
               [&state, placement_given](const std::string& v) {
                   const size_t comma = v.find(',');
                   long long row = 0, col = 0;
                   // Only the program's largest rows and columns are checked here, because --rows
                   // and --cols may still follow on the command line. In "2,3,4" the text after
                   // the first comma is "3,4", which is no whole number, so it is refused.
                   if (comma == std::string::npos || !read_integer(v.substr(0, comma), row) ||
                       !read_integer(v.substr(comma + 1), col) || row < 1 || col < 1 ||
                       row > MAX_ROWS || col > MAX_COLS)
                       refuse(state, "--marks-at needs ROW,COL, whole numbers from 1 (rows up to " +
                                         std::to_string(MAX_ROWS) + ", columns up to " +
                                         std::to_string(MAX_COLS) + "), not '" + v + "'");
                   state.options.marks_placement.row = int(row);
                   state.options.marks_placement.col = int(col);
                   placement_given("--marks-at");
               })
        ->group(group);
    add_valued(app, "--marks-gen", "G",
               "Generation (from 0) the marks pattern is placed in, or all (default 0)",
               [&state, placement_given](const std::string& v) {
                   long long gen = 0;
                   MarksPlacement& at = state.options.marks_placement;
                   if (v == "all") {
                       at.every_generation = true;
                   } else if (read_integer(v, gen) && gen >= 0 && gen < MAX_GENS) {
                       // Undoes an earlier "all", so that the last --marks-gen decides: "all" and
                       // then 2 places the pattern in generation 2 alone.
                       at.every_generation = false;
                       at.generation = int(gen);
                   } else {
                       refuse(state, "--marks-gen needs a generation from 0 to " +
                                         std::to_string(MAX_GENS - 1) + " or all, not '" + v + "'");
                   }
                   placement_given("--marks-gen");
               })
        ->group(group);
    add_valued(app, "--marks-dead", "off|free",
               "Dead cells inside the marks pattern's box: off (default) or free",
               [&state, placement_given](const std::string& v) {
                   if (v != "off" && v != "free")
                       refuse(state, "--marks-dead: choose off or free, not '" + v + "'");
                   state.options.marks_placement.dead_free = v == "free";
                   placement_given("--marks-dead");
               })
        ->group(group);
}

// --format, --collect, --summary, --unique: how objects are written and what else is done.
void add_object_output_options(CLI::App& app, ParseState& state, const std::string& group) {
    // Bound to the caller's object and not to a local copy, so the switch callbacks below can keep
    // using it after this function has returned.
    CliOptions& options = state.options;
    add_valued(app, "--format", "F",
               "Objects as " + choice_list(FORMAT_NAMES, std::size(FORMAT_NAMES)) +
                   " (default: from the output file's extension .rle, .cells, .jsonl, .svg, .png, "
                   ".gif; else text)",
               [&state](const std::string& v) {
                   // check_combination looks this name up again and uses the result without a null
                   // test, so no unknown name may get past this point.
                   if (find_choice(FORMAT_NAMES, std::size(FORMAT_NAMES), v) == nullptr)
                       refuse(state, "--format: choose " +
                                         choice_list(FORMAT_NAMES, std::size(FORMAT_NAMES)) +
                                         ", not '" + v + "'");
                   state.options.format = v;
               })
        ->group(group);
    add_valued(app, "--collect", "FILE",
               "Also write every object of the run into one RLE pattern, laid out on a grid "
               "(written when the run ends)",
               [&state](const std::string& v) {
                   // An empty name would count as no --collect at all, since start_object_log and
                   // write_collection test for an empty file name.
                   if (v.empty()) refuse(state, "--collect needs a file name");
                   state.options.collect_file = v;
               })
        ->group(group);
    add_switch(app, "--summary", "A line on standard error per object: apgcode, kind, speed, ...",
               [&options] { options.summary = true; })
        ->group(group);
    add_switch(app, "--unique",
               "Write an object only the first time (up to moves, rotations, reflections and "
               "phase); the closing line says how many were distinct",
               [&options] { options.unique = true; })
        ->group(group);
}

// Every option of the tool, in the order --help lists them.
void add_options(CLI::App& app, ParseState& state) {
    // Registers the options and connects each to its callback; nothing is read until app.parse
    // runs. Search settings are queued in options.changes in command-line order, and
    // apply_setting_changes writes them later; run options go straight into their fields.
    CliOptions& options = state.options;
    const std::string space = "Search space (the window's defaults unless given)";
    const std::string running = "Running";

    struct SizeOption {
        const char* flag;
        const char* value_name;
        const char* description;
        // A pointer to member ties the flag to its field, so one loop can serve all the size
        // options.
        int SearchSettings::*field;
    };
    static const SizeOption SIZE_OPTIONS[] = {
        {"--rows", "N", "Rows of the search space", &SearchSettings::row_count},
        {"--cols", "N", "Columns of the search space", &SearchSettings::col_count},
        {"--period", "N", "Generations of the period", &SearchSettings::gen_count},
        {"--dx", "N", "Cells the pattern moves right per period", &SearchSettings::trans_x},
        {"--dy", "N", "Cells the pattern moves down per period", &SearchSettings::trans_y},
    };
    for (const SizeOption& size : SIZE_OPTIONS) {
        const std::string flag = size.flag;
        // Used without a null test, so each field listed above must have an entry in the settings
        // table.
        const SettingInfo* setting = find_setting(size.field);
        // The range from the settings table; the box as a whole is limited by memory.
        const std::string description = std::string(size.description) + " (" +
                                        setting_range_text(*setting) +
                                        (setting->field == &SearchSettings::trans_x ||
                                                 setting->field == &SearchSettings::trans_y
                                             ? ")"
                                             : ", as memory allows)");
        // The callback runs after the loop has ended, so flag and setting are captured by value;
        // only state, which lives on in parse_command_line, is captured by reference.
        add_valued(app, flag, size.value_name, description,
                   [&state, flag, setting](const std::string& v) {
                       int number = 0;
                       std::string error;
                       if (!read_setting_value(*setting, v, number, error))
                           refuse(state, flag + ": " + error);
                       state.options.changes.push_back({setting, number, {}});
                       note_space_option(state, flag);
                   })
            ->group(space);
    }
    add_valued(app, "--transform", "T",
               "Transform per period: " + choice_list(TRANSFORM_NAMES, std::size(TRANSFORM_NAMES)),
               [&state](const std::string& v) {
                   const NamedChoice* choice =
                       find_choice(TRANSFORM_NAMES, std::size(TRANSFORM_NAMES), v);
                   if (choice == nullptr)
                       refuse(state, "--transform: unknown transform '" + v + "'");
                   // One name becomes two changes, quarter turns and flip. "flip-v" is 6: 6 & 3 =
                   // 2 turns and 6 >> 2 = 1, a flip; "rot270" is 3: 3 turns and no flip. Both are
                   // queued even when zero, so a later --transform fully replaces an earlier one.
                   state.options.changes.push_back(
                       {find_setting(&SearchSettings::trans_rotation), choice->value & 3, {}});
                   state.options.changes.push_back(
                       {find_setting(&SearchSettings::trans_flip), choice->value >> 2, {}});
                   note_space_option(state, "--transform");
               })
        ->group(space);
    add_valued(app, "--symmetry", "S",
               "Symmetry: " + choice_list(SYMMETRY_NAMES, std::size(SYMMETRY_NAMES)) +
                   "; or the census's name (C1, C2_1, C2_2, C2_4, C4_1, C4_4, D2_+1, D2_+2, "
                   "D2_x, D4_+1, D4_+2, D4_+4, D4_x1, D4_x4, D8_1, D8_4), which the box's "
                   "parity must fit",
               [&state](const std::string& v) {
                   const SettingInfo* setting = find_setting(&SearchSettings::symmetry);
                   // A census name is settled once the box's size is known; it rides in the
                   // change's text until then.
                   if (const CensusSymmetry* census = find_census_symmetry(v)) {
                       // The value queued here is provisional. The name travels with it, and
                       // apply_setting_changes replaces the value once it knows the final rows and
                       // columns.
                       state.options.changes.push_back({setting, census->symmetry, v});
                       note_space_option(state, "--symmetry");
                       return;
                   }
                   const NamedChoice* choice =
                       find_choice(SYMMETRY_NAMES, std::size(SYMMETRY_NAMES), v);
                   if (choice == nullptr) refuse(state, "--symmetry: unknown symmetry '" + v + "'");
                   state.options.changes.push_back({setting, choice->value, {}});
                   note_space_option(state, "--symmetry");
               })
        ->group(space);
    add_valued(app, "--rule", "TEXT", "The Life rule, such as B36/S23",
               [&state](const std::string& v) {
                   // Refused here, as any other bad value of an option is, in the tool's words
                   // (the window says it its own way when Prepare meets such a text).
                   RuleRecord parsed;
                   std::string why, note;
                   // The parsed rule and its note are dropped here. apply_setting_changes reads
                   // the text again and passes the note on.
                   if (!read_rule_text(v, parsed, why, note)) refuse(state, "--rule: " + why);
                   // A null setting marks this change as the rule, with its text in the third
                   // field. Code that walks the changes must test for null before it uses the
                   // setting; take_pattern_rule finds out by it whether --rule was given.
                   state.options.changes.push_back({nullptr, 0, v});
                   note_space_option(state, "--rule");
               })
        ->group(space);
    add_valued(app, "--engine", "E",
               "What finds the objects: backtrack (the default), sat (a clause-learning solver "
               "for boxes where a first object is hard to reach) or portfolio (both at once)",
               [&state](const std::string& v) {
                   const NamedChoice* choice =
                       find_choice(ENGINE_NAMES, std::size(ENGINE_NAMES), v);
                   if (choice == nullptr) refuse(state, "--engine: unknown engine '" + v + "'");
                   // The choice goes to two places: engine_requested, and a change that
                   // apply_setting_changes writes to the search_engine setting.
                   state.options.engine_requested = choice->value;
                   state.options.changes.push_back(
                       {find_setting(&SearchSettings::search_engine), choice->value, {}});
                   note_space_option(state, "--engine");
               })
        ->group(space);
    add_valued(app, "--set", "FIELD=VALUE",
               "Any integer search setting by its field name (engine/settings.h); repeatable",
               [&state](const std::string& v) {
                   SettingChange change = field_assignment(state, v);
                   // Follows the last --set of this field: combine_only=1 and then combine_only=0
                   // leaves it false. check_combination and check_parallel_options rely on it, as
                   // the settings themselves have not been written when they run.
                   if (change.setting->field == &SearchSettings::combine_only)
                       state.options.combine_requested = change.value != 0;
                   state.options.changes.push_back(change);
                   note_space_option(state, "--set");
               })
        ->group(space);
    add_valued(app, "--marks", "FILE",
               "Cell marks: * ON, . OFF, ? free, X excluded, F frozen, a block per generation; "
               "or an RLE, plaintext, Life 1.06 or macrocell pattern (see --marks-at), whose rule "
               "is searched when --rule is not given; - reads standard input",
               [&state](const std::string& v) {
                   state.options.marks_file = v;
                   // Marks count as part of the search space, so --marks is refused together with
                   // --load, whose file brings its own.
                   note_space_option(state, "--marks");
               })
        ->group(space);
    add_marks_placement_options(app, state, space);

    add_switch(app, "--all", "Search to the end (without it the run stops at the first object)",
               [&options] { options.search_all = true; })
        ->group(running);
    add_valued(app, "--max-objects", "N", "Stop after N objects found in this run",
               [&state](const std::string& v) {
                   state.options.max_objects = count_value(state, "--max-objects", v);
               })
        ->group(running);
    add_valued(app, "-o,--output", "FILE",
               "Append objects to FILE (see --overwrite); . or - (the default) is standard "
               "output",
               [&state](const std::string& v) {
                   if (v.empty())
                       refuse(state, "--output needs a file name (. for standard output)");
                   // Both names of standard output become ".", so later checks such as the one for
                   // --overwrite need to compare with that one alone.
                   state.options.output_file = v == "-" ? "." : v;
               })
        ->group(running);
    add_switch(app, "--overwrite",
               "Replace the output file's contents instead of appending to them",
               [&options] { options.overwrite = true; })
        ->group(running);
    add_switch(app, "--all-generations",
               "Write every generation of an object (text: side by side; rle, cells: a block "
               "each; jsonl: a generations field)",
               [&options] { options.all_generations = true; })
        ->group(running);
    add_object_output_options(app, state, running);
    add_valued(app, "--dump", "FILE",
               "Save the state when the run ends (written beside FILE, then renamed over it)",
               [&state](const std::string& v) {
                   // An empty name would look like no --dump to the checks of --dump-interval,
                   // --save-every and --split-rest.
                   if (v.empty()) refuse(state, "--dump needs a file name");
                   state.options.dump_file = v;
               })
        ->group(running);
    add_valued(app, "--dump-interval", "N", "Also save the state every N calculations",
               [&state](const std::string& v) {
                   state.options.dump_interval = count_value(state, "--dump-interval", v);
               })
        ->group(running);
    add_valued(app, "--save-every", "DURATION",
               "Also save the state at this interval of wall time: 90s, 10m, 1h (default 5m with "
               "--dump; 0: only when the run ends)",
               [&state](const std::string& v) {
                   if (!read_duration(v, state.options.save_every))
                       refuse(state, "--save-every needs a duration such as 90s, 10m or 1h, not '" +
                                         v + "'");
               })
        ->group(running);
    add_valued(app, "--max-calculations", "N", "End the run after N calculations",
               [&state](const std::string& v) {
                   state.options.max_calculations = count_value(state, "--max-calculations", v);
               })
        ->group(running);
    add_valued(app, "--time-limit", "SECONDS", "End the run after this time",
               [&state](const std::string& v) {
                   // Fractions such as 0.5 are accepted. Zero is refused, because
                   // check_parallel_options takes a limit that is not above 0 as none given.
                   if (!read_seconds(v, state.options.time_limit) || state.options.time_limit <= 0)
                       refuse(state,
                              "--time-limit needs a number of seconds above 0, not '" + v + "'");
               })
        ->group(running);
    add_valued(app, "--load", "FILE",
               "Continue a saved search (its settings, rule and marks come from the file)",
               [&state](const std::string& v) { state.options.load_file = v; })
        ->group(running);
    add_switch(app, "--progress",
               "Show the progress line even when standard error is not a terminal, and a closing "
               "Total: line",
               [&options] { options.progress = true; })
        ->group(running);
    add_parallel_options(app, state);
}

// Printed by --help after the options. The signal statuses must agree with what main returns, 128
// plus the signal number: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
const char* const EXAMPLES =
    "Examples:\n"
    "  Every 5 x 5 glider (period 4, one cell right and one down per period):\n"
    "    quorvex-cli --rows 5 --cols 5 --period 4 --dx 1 --dy 1 --all -o gliders.txt\n"
    "  A long search saved every 10 million calculations, then continued:\n"
    "    quorvex-cli --rows 12 --cols 12 --period 3 --symmetry eight-fold \\\n"
    "                --set max_on_gen0=40 --all --dump search.qrd --dump-interval 10000000\n"
    "    quorvex-cli --load search.qrd --all --dump search.qrd\n"
    "  The same on every core, or split into 64 pieces for GNU parallel or a batch system:\n"
    "    quorvex-cli --load search.qrd --all --threads 0 --dump search.qrd\n"
    "    quorvex-cli --load search.qrd --split 64 --split-prefix pieces/search\n"
    "  Each distinct oscillator once, as RLE, with a line about each on standard error:\n"
    "    quorvex-cli --rows 15 --cols 15 --period 3 --symmetry eight-fold --all --unique \\\n"
    "                --summary -o p3.rle --collect p3-all.rle\n"
    "  A pattern saved from Golly as marks in generation 0, its top left cell at row 2, column 3:\n"
    "    quorvex-cli --rows 8 --cols 8 --period 2 --marks spark.rle --marks-at 2,3 --all\n"
    "  The same piped in, every phase of each object drawn in one picture:\n"
    "    cat spark.rle | quorvex-cli --rows 8 --cols 8 --period 2 --marks - --all -o p2.svg\n"
    "  The first glider as a PNG of its four phases side by side:\n"
    "    quorvex-cli --rows 5 --cols 5 --period 4 --dx 1 --dy 1 -o glider.png\n"
    "  The same as an animated GIF of it gliding, on standard output:\n"
    "    quorvex-cli --rows 5 --cols 5 --period 4 --dx 1 --dy 1 --format gif > glider.gif\n"
    "  Spaceships of any length ('quorvex-cli ships --help' for the options): the three c/2\n"
    "  glide-reflective ships 7 wide, each moving in its row of one animated GIF:\n"
    "    quorvex-cli ships --speed c/2 --glide --width 7 --all -o xwss.gif\n"
    "\n"
    "A value outside its range is a usage error that names the range, as the window's\n"
    "dialogs refuse it. Exit status: 0 the search ran as asked, 1 an error, 2 a usage error,\n"
    "130 after SIGINT, 143 after SIGTERM.\n";

// The checks that need the whole command line.
void check_combination(CliOptions& options, std::string& error) {
    // The format is settled before the checks, because the refusal of binary output to a terminal
    // needs it. An explicit --format wins over the file's extension: --format rle -o a.txt writes
    // RLE.
    if (options.format.empty())
        options.output_format = format_of_file_name(options.output_file);
    else
        options.output_format =
            find_choice(FORMAT_NAMES, std::size(FORMAT_NAMES), options.format)->value;
    // One chain, so the first failing check gives the only message. The strings declared in its
    // conditions stay in scope for their own branches, so each check runs once and its result is
    // reused as the error.
    if (!options.first_placement_option.empty() && options.marks_file.empty()) {
        error = options.first_placement_option + " needs --marks FILE";
    } else if (const std::string clash = file_role_clash(options); !clash.empty()) {
        error = clash;
    } else if (const std::string binary =
                   binary_to_terminal_refusal(options.output_format, options.output_file);
               !binary.empty()) {
        error = binary;
    } else if (options.overwrite && options.output_file == ".") {
        // Comparing with "." is enough, since the --output callback has already turned "-" into
        // it.
        error = "--overwrite needs --output FILE (standard output is the shell's to replace)";
    } else if (options.dump_interval != 0 && options.dump_file.empty()) {
        error = "--dump-interval needs --dump FILE";
    } else if (options.save_every >= 0 && options.dump_file.empty()) {
        error = "--save-every needs --dump FILE";
    } else if (options.max_objects != 0 && options.combine_requested) {
        error = "--max-objects does not apply to a combine search, which always runs to the end";
    } else {
        // Reached when the checks above found nothing, so it cannot overwrite an earlier message.
        check_parallel_options(options, error);
    }
}

} // namespace

// main prints this right after the error message, so the text ends with its own newline.
const char* usage_text() {
    return "Usage: quorvex-cli [search space] [run options]\n"
           "       quorvex-cli --load FILE [run options]\n"
           "Run 'quorvex-cli --help' for the options.\n";
}

// Reads the command line into options without touching settings; apply_setting_changes does that
// later. text carries the error for PARSE_USAGE_ERROR and the output for PARSE_INFORMATION. It
// must be empty on entry, because the last line takes any text left in it as an error.
ParseOutcome parse_command_line(int argc, char** argv, CliOptions& options, std::string& text) {
    CLI::App app{"quorvex-cli searches for oscillators, spaceships and parents of Life-like "
                 "cellular automata without a window, for long searches on servers and for "
                 "scripts. Found objects go to standard output (or --output FILE); messages "
                 "and the progress line go to standard error.",
                 "quorvex-cli"};
    app.set_version_flag("--version", "quorvex-cli " QRV_VERSION);
    app.footer(EXAMPLES);
    app.get_formatter()->column_width(34);
    ParseState state{options, text, {}};
    add_options(app, state);
    try {
        // The handlers go from the particular to the general: help, version and leftover arguments
        // are all kinds of CLI::ParseError, so its handler has to come last or it would catch them
        // too.
        app.parse(argc, argv);
    } catch (const UsageStop&) {
        // refuse has already put the message into text.
        return PARSE_USAGE_ERROR;
    } catch (const CLI::CallForHelp&) {
        text = app.help();
        return PARSE_INFORMATION;
    } catch (const CLI::CallForVersion&) {
        text = std::string("quorvex-cli ") + QRV_VERSION + "\n";
        return PARSE_INFORMATION;
    } catch (const CLI::ExtrasError&) {
        // The tool declares no positional arguments, so a stray word ends up here just like an
        // unknown flag. Only the first one is named.
        const std::vector<std::string> extras = app.remaining();
        text = "unknown option '" + (extras.empty() ? std::string() : extras.front()) + "'";
        return PARSE_USAGE_ERROR;
    } catch (const CLI::ParseError& e) {
        // A missing value says "NAME: ..." (or "... arguments to NAME, got 0").
        std::string what = e.what();
        const size_t colon = what.find(':');
        const size_t to = what.find(" arguments to ");
        // rfind with position 0 tests whether the message begins with "--". From "--rows: ..." the
        // part before the colon is kept and gives "--rows needs a value".
        if (colon != std::string::npos && what.rfind("--", 0) == 0) {
            text = what.substr(0, colon) + " needs a value";
        } else if (to != std::string::npos) {
            // Takes the name between " arguments to " and the next comma: "... arguments to
            // --rows, got 0" gives "--rows needs a value".
            const size_t start = to + std::strlen(" arguments to ");
            text = what.substr(start, what.find(',', start) - start) + " needs a value";
        } else {
            text = what;
        }
        return PARSE_USAGE_ERROR;
    }
    // Tested after the whole line has been read, so the conflict is found whichever of the two
    // options comes first.
    if (!options.load_file.empty() && !state.first_space_option.empty()) {
        text = state.first_space_option +
               " cannot be used with --load: the search space and its settings come from "
               "the state file";
        return PARSE_USAGE_ERROR;
    }
    check_combination(options, text);
    // check_combination reports through text alone, so an empty text is the sign that all its
    // checks passed.
    return text.empty() ? PARSE_OK : PARSE_USAGE_ERROR;
}

// Writes the queued changes into settings in command-line order, so the last one for a field wins:
// --rows 5 --rows 7 leaves 7. Fields without a change keep what they hold, which is why main
// resets settings to the defaults first. On false, the changes have already been written.
bool apply_setting_changes(const CliOptions& options, std::vector<std::string>& notes,
                           std::string& error) {
    const CensusSymmetry* census = nullptr; // the last --symmetry, when it is a census name
    for (const SettingChange& change : options.changes) {
        // Looked up anew for each change of the symmetry, so that the last one decides whether a
        // census name is still to be settled.
        if (change.setting != nullptr && change.setting->field == &SearchSettings::symmetry)
            census = find_census_symmetry(change.rule_text);
        if (change.setting == nullptr) {
            const std::string& rule = change.rule_text;
            settings.rule_string = rule;
            // A text that is no rule is refused at Prepare with the reason; digits alone are
            // read survivals first, as Golly reads them: say how they were taken.
            RuleRecord parsed;
            // This error hides the parameter of the same name on purpose of scope: a rule that
            // cannot be read here leaves the caller's error untouched and does not make the
            // function fail.
            std::string error, note;
            if (read_rule_text(rule, parsed, error, note) && !note.empty()) notes.push_back(note);
            continue;
        }
        // Every value was checked against its range as the command line was read.
        const SettingInfo& setting = *change.setting;
        assert(setting_in_range(setting, change.value));
        settings.*setting.field = static_cast<int>(change.value);
    }
    if (census == nullptr) return true;
    int symmetry = SYM_NONE;
    // Has to wait until the loop is done: --rows and --cols may stand after --symmetry, and
    // whether the census name fits depends on the final size of the box.
    if (!resolve_census_symmetry(*census, settings.row_count, settings.col_count, symmetry,
                                 error)) {
        error = "--symmetry " + error;
        return false;
    }
    // Replaces the provisional value that the loop wrote for the census name.
    settings.symmetry = symmetry;
    return true;
}
