#include "cli/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/report.h"

namespace {

struct NamedChoice {
    const char* name;
    int value;
};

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

// Settings the tool runs itself, or that the search derives or keeps as its own state; setting
// them by hand would be overwritten or would break the run loop.
struct RefusedField {
    const char* name;
    const char* reason;
};
const RefusedField REFUSED_FIELDS[] = {
    {"search_result", "it is the search's own state"},
    {"wrap_row_shift", "it is derived from --dy"},
    {"wrap_col_shift", "it is derived from --dx"},
    {"wrap_flip_rows", "it is derived from --transform"},
    {"wrap_flip_cols", "it is derived from --transform"},
    {"wrap_quarter_turn", "it is derived from --transform"},
    {"solutions_found", "it is the search's own state"},
    {"combining", "it is the search's own state"},
    {"combine_cell_count", "it is the search's own state"},
    {"combine_cells_known", "it is the search's own state"},
    {"combine_cells_open", "it is the search's own state"},
    {"stop_on_object", "use --all or --max-objects"},
    {"stop_each_calculation", "the tool stops only on objects, limits and signals"},
    {"screen_update_interval", "the tool counts calculations itself"},
    {"dump_interval", "use --dump and --dump-interval"},
    {"save_objects", "objects are always written (see --output)"},
};

// Fields whose dialog control is a check box: any non-zero value stores 1.
const char* const FLAG_FIELDS[] = {
    "parents_only",         "find_subperiods",   "try_near_first",        "sort_wide",
    "sort_all_gens_first",  "sort_middle_first", "try_on_if_adjacent_on", "sort_diagonal",
    "sort_knightship",      "try_impact_first",  "combine_only",          "impact_prefer_on",
    "save_all_generations",
};
// Fields read from an unsigned entry: anything negative reads as 0.
const char* const UNSIGNED_FIELDS[] = {"partial_results_interval"};

bool name_in(const char* name, const char* const* list, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(name, list[i]) == 0) return true;
    return false;
}

// A whole decimal integer (optional sign); no other characters.
bool read_integer(const char* text, long long& value) {
    if (*text == 0) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == 0;
}

bool read_seconds(const char* text, double& value) {
    if (*text == 0) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return errno == 0 && end != text && *end == 0 && std::isfinite(value);
}

const NamedChoice* find_choice(const NamedChoice* table, size_t count, const char* name) {
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(table[i].name, name) == 0) return &table[i];
    return nullptr;
}

long long clamp(long long value, long long low, long long high) {
    return value < low ? low : (value > high ? high : value);
}

// Clamps the value the way the field's dialog does; the result fits an int.
int clamp_like_dialog(int SearchSettings::*field, const char* name, long long value) {
    if (field == &SearchSettings::row_count) return static_cast<int>(clamp(value, 1, MAX_ROWS));
    if (field == &SearchSettings::col_count) return static_cast<int>(clamp(value, 1, MAX_COLS));
    if (field == &SearchSettings::gen_count) return static_cast<int>(clamp(value, 1, MAX_GENS));
    if (field == &SearchSettings::trans_x || field == &SearchSettings::trans_y)
        return static_cast<int>(clamp(value, -MAX_SHIFT, MAX_SHIFT));
    if (name_in(name, FLAG_FIELDS, std::size(FLAG_FIELDS))) return value != 0 ? 1 : 0;
    if (name_in(name, UNSIGNED_FIELDS, std::size(UNSIGNED_FIELDS)))
        return static_cast<int>(clamp(value, 0, INT32_MAX));
    return static_cast<int>(clamp(value, INT32_MIN, INT32_MAX));
}

// Reads "FIELD=VALUE" of --set into a change; false with the reason in error.
bool read_field_assignment(const char* text, SettingChange& change, std::string& error) {
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr || equals == text) {
        error = "--set needs FIELD=VALUE, not '" + std::string(text) + "'";
        return false;
    }
    std::string name(text, equals - text);
    const IntSetting* setting = find_int_setting(name.c_str());
    if (setting == nullptr) {
        error = "--set: no integer setting is called '" + name + "'";
        return false;
    }
    for (const RefusedField& refused : REFUSED_FIELDS)
        if (name == refused.name) {
            error = "--set " + name + ": not settable here, " + refused.reason;
            return false;
        }
    long long value = 0;
    if (!read_integer(equals + 1, value)) {
        error = "--set " + name + ": '" + std::string(equals + 1) + "' is not a whole number";
        return false;
    }
    if (setting->field == &SearchSettings::symmetry && (value < 0 || value >= SYMMETRY_COUNT)) {
        error = "--set symmetry: choose 0 to 9 (or use --symmetry NAME)";
        return false;
    }
    if (setting->field == &SearchSettings::trans_rotation && (value < 0 || value > 3)) {
        error = "--set trans_rotation: choose 0 to 3 (or use --transform NAME)";
        return false;
    }
    if (setting->field == &SearchSettings::trans_flip && (value < 0 || value > 1)) {
        error = "--set trans_flip: choose 0 or 1 (or use --transform NAME)";
        return false;
    }
    change.field_name = setting->name;
    change.field = setting->field;
    change.value = value;
    return true;
}

struct NumberOption {
    const char* flag;
    const char* field_name;
    int SearchSettings::*field;
};
const NumberOption SIZE_OPTIONS[] = {
    {"--rows", "row_count", &SearchSettings::row_count},
    {"--cols", "col_count", &SearchSettings::col_count},
    {"--period", "gen_count", &SearchSettings::gen_count},
    {"--dx", "trans_x", &SearchSettings::trans_x},
    {"--dy", "trans_y", &SearchSettings::trans_y},
};

bool needs_value(const std::string& flag) {
    static const char* const with_value[] = {
        "--rows",       "--cols",      "--period",        "--dx",
        "--dy",         "--transform", "--symmetry",      "--rule",
        "--set",        "--marks",     "--max-objects",   "--output",
        "--load",       "--dump",      "--dump-interval", "--max-calculations",
        "--time-limit", "--threads",   "--split",         "--split-prefix",
    };
    return name_in(flag.c_str(), with_value, std::size(with_value));
}

bool read_count(const std::string& flag, const char* text, long long& out, std::string& error) {
    if (!read_integer(text, out) || out < 1) {
        error = flag + " needs a whole number of at least 1, not '" + text + "'";
        return false;
    }
    return true;
}

// --threads, --split, --split-prefix, --force: true when flag is one of them (error then says
// what is wrong with its value, if anything).
bool read_parallel_option(const std::string& flag, const char* value, CliOptions& options,
                          std::string& error) {
    long long number = 0;
    if (flag == "--threads") {
        if (!read_integer(value, number) || number < 0 || number > 256) {
            error = "--threads needs a whole number from 0 (every core) to 256, not '" +
                    std::string(value) + "'";
            return true;
        }
        options.threads = static_cast<int>(number);
        options.threads_given = true;
    } else if (flag == "--split") {
        if (!read_integer(value, number) || number < 1 || number > 1000000) {
            error = "--split needs a number of pieces from 1 to 1000000, not '" +
                    std::string(value) + "'";
            return true;
        }
        options.split_count = number;
    } else if (flag == "--split-prefix") {
        if (*value == 0) {
            error = "--split-prefix needs a path";
            return true;
        }
        options.split_prefix = value;
    } else if (flag == "--force") {
        options.force = true;
    } else {
        return false;
    }
    return true;
}

bool check_parallel_options(const CliOptions& options, std::string& error) {
    if (options.split_count != 0 && options.split_prefix.empty()) {
        error = "--split needs --split-prefix PATH (the pieces are PATH-0001.qrd, ...)";
    } else if (options.split_count == 0 && !options.split_prefix.empty()) {
        error = "--split-prefix needs --split N";
    } else if (options.force && options.split_count == 0) {
        error = "--force only applies to --split";
    } else if (options.split_count != 0 && options.threads_given) {
        error = "--split writes pieces and searches no further: --threads does not apply";
    } else if (options.split_count != 0 &&
               (!options.dump_file.empty() || options.max_objects != 0 ||
                options.max_calculations != 0 || options.time_limit > 0)) {
        error = "--split writes pieces and searches no further: --dump, --max-objects, "
                "--max-calculations and --time-limit do not apply";
    } else if ((options.split_count != 0 || options.threads_given) && options.combine_requested) {
        error = "--split and --threads do not apply to a combine search (combine_only): its "
                "combination is narrowed by every solution in turn";
    }
    return error.empty();
}

} // namespace

const char* usage_text() {
    return "Usage: quorvex-cli [search space] [run options]\n"
           "       quorvex-cli --load FILE [run options]\n"
           "Search space:\n"
           "  --rows N  --cols N  --period N  --dx N (right per period)  --dy N (down)\n"
           "  --transform none|rot90|rot180|rot270|flip-h|flip-bkwd-diag|flip-v|flip-fwd-diag\n"
           "  --symmetry none|mirror-x|mirror-y|diag-forward|diag-backward|origin|\n"
           "             mirror-both|diag-both|rot90|eight-fold\n"
           "  --rule TEXT  --set FIELD=VALUE (any integer setting, repeatable)\n"
           "  --marks FILE  (* ON, . OFF, ? free, X excluded, F frozen; a block per generation)\n"
           "Run options:\n"
           "  --all  --max-objects N  --output FILE (. = standard output)  --all-generations\n"
           "  --dump FILE  --dump-interval N  --max-calculations N  --time-limit SECONDS\n"
           "  --progress  --help\n"
           "Pieces and threads:\n"
           "  --threads N (0 = every core)  --split N --split-prefix PATH [--force]\n";
}

ParseOutcome parse_command_line(int argc, char** argv, CliOptions& options, std::string& error) {
    const char* first_space_flag = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        const char* value = nullptr;
        // Both "--flag VALUE" and "--flag=VALUE".
        size_t equals = flag.find('=');
        if (flag.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = argv[i] + equals + 1;
            flag.resize(equals);
        }
        if (needs_value(flag)) {
            if (value == nullptr) {
                if (i + 1 >= argc) {
                    error = flag + " needs a value";
                    return PARSE_USAGE_ERROR;
                }
                value = argv[++i];
            }
        } else if (value != nullptr) {
            error = flag + " takes no value";
            return PARSE_USAGE_ERROR;
        }

        bool sets_space = false;
        const NumberOption* size_option = nullptr;
        for (const NumberOption& option : SIZE_OPTIONS)
            if (flag == option.flag) size_option = &option;

        if (size_option != nullptr) {
            long long number = 0;
            if (!read_integer(value, number)) {
                error = flag + " needs a whole number, not '" + value + "'";
                return PARSE_USAGE_ERROR;
            }
            options.changes.push_back({size_option->field_name, size_option->field, number, {}});
            sets_space = true;
        } else if (flag == "--symmetry") {
            const NamedChoice* choice =
                find_choice(SYMMETRY_NAMES, std::size(SYMMETRY_NAMES), value);
            if (choice == nullptr) {
                error = "--symmetry: unknown symmetry '" + std::string(value) + "'";
                return PARSE_USAGE_ERROR;
            }
            options.changes.push_back({"symmetry", &SearchSettings::symmetry, choice->value, {}});
            sets_space = true;
        } else if (flag == "--transform") {
            const NamedChoice* choice =
                find_choice(TRANSFORM_NAMES, std::size(TRANSFORM_NAMES), value);
            if (choice == nullptr) {
                error = "--transform: unknown transform '" + std::string(value) + "'";
                return PARSE_USAGE_ERROR;
            }
            options.changes.push_back(
                {"trans_rotation", &SearchSettings::trans_rotation, choice->value & 3, {}});
            options.changes.push_back(
                {"trans_flip", &SearchSettings::trans_flip, choice->value >> 2, {}});
            sets_space = true;
        } else if (flag == "--rule") {
            if (std::strlen(value) >= RULE_CHARS) {
                error = "--rule: the rule text is longer than " + std::to_string(RULE_CHARS - 1) +
                        " characters";
                return PARSE_USAGE_ERROR;
            }
            options.changes.push_back({nullptr, nullptr, 0, value});
            sets_space = true;
        } else if (flag == "--set") {
            SettingChange change{};
            if (!read_field_assignment(value, change, error)) return PARSE_USAGE_ERROR;
            if (change.field == &SearchSettings::combine_only)
                options.combine_requested = change.value != 0;
            options.changes.push_back(change);
            sets_space = true;
        } else if (flag == "--marks") {
            options.marks_file = value;
            sets_space = true;
        } else if (flag == "--load") {
            options.load_file = value;
        } else if (flag == "--all") {
            options.search_all = true;
        } else if (flag == "--max-objects") {
            if (!read_count(flag, value, options.max_objects, error)) return PARSE_USAGE_ERROR;
        } else if (flag == "--output") {
            if (*value == 0) {
                error = "--output needs a file name (. for standard output)";
                return PARSE_USAGE_ERROR;
            }
            options.output_file = value;
        } else if (flag == "--all-generations") {
            options.all_generations = true;
        } else if (flag == "--dump") {
            if (*value == 0) {
                error = "--dump needs a file name";
                return PARSE_USAGE_ERROR;
            }
            options.dump_file = value;
        } else if (flag == "--dump-interval") {
            if (!read_count(flag, value, options.dump_interval, error)) return PARSE_USAGE_ERROR;
        } else if (flag == "--max-calculations") {
            if (!read_count(flag, value, options.max_calculations, error)) return PARSE_USAGE_ERROR;
        } else if (flag == "--time-limit") {
            if (!read_seconds(value, options.time_limit) || options.time_limit <= 0) {
                error = "--time-limit needs a number of seconds above 0, not '" +
                        std::string(value) + "'";
                return PARSE_USAGE_ERROR;
            }
        } else if (read_parallel_option(flag, value, options, error)) {
            if (!error.empty()) return PARSE_USAGE_ERROR;
        } else if (flag == "--progress") {
            options.progress = true;
        } else if (flag == "--help" || flag == "-h") {
            options.help = true;
        } else {
            error = "unknown option '" + flag + "'";
            return PARSE_USAGE_ERROR;
        }
        if (sets_space && first_space_flag == nullptr) first_space_flag = argv[i];
    }

    if (options.help) return PARSE_OK;
    if (!check_parallel_options(options, error)) return PARSE_USAGE_ERROR;
    if (!options.load_file.empty() && first_space_flag != nullptr) {
        error = std::string(first_space_flag) +
                " cannot be used with --load: the search space and its settings come from "
                "the state file";
        return PARSE_USAGE_ERROR;
    }
    if (options.dump_interval != 0 && options.dump_file.empty()) {
        error = "--dump-interval needs --dump FILE";
        return PARSE_USAGE_ERROR;
    }
    if (options.max_objects != 0 && options.combine_requested) {
        error = "--max-objects does not apply to a combine search, which always runs to the end";
        return PARSE_USAGE_ERROR;
    }
    // The settings keep file names in fixed buffers; a longer name would be cut silently.
    if (options.output_file.size() >= FILE_NAME_CHARS) {
        error = "--output: the file name is longer than " + std::to_string(FILE_NAME_CHARS - 1) +
                " characters";
        return PARSE_USAGE_ERROR;
    }
    if (options.load_file.size() >= STATE_FILE_CHARS) {
        error = "--load: the file name is longer than " + std::to_string(STATE_FILE_CHARS - 1) +
                " characters";
        return PARSE_USAGE_ERROR;
    }
    return PARSE_OK;
}

void apply_setting_changes(const CliOptions& options) {
    for (const SettingChange& change : options.changes) {
        if (change.field == nullptr) {
            std::u16string rule = from_utf8(change.rule_text);
            copy_text(settings.rule_string, RULE_CHARS, rule.c_str());
            continue;
        }
        settings.*change.field = clamp_like_dialog(change.field, change.field_name, change.value);
    }
}
