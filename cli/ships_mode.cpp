// SPDX-License-Identifier: MIT
#include "cli/ships_mode.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include "cli/exactly_once.h"
#include "cli/output_checks.h"
#include "cli/parallel_run.h"
#include "cli/picture_checks.h"
#include "cli/run.h"
#include "engine/rule_text.h"
#include "engine/rules.h"
#include "files/committed_output.h"
#include "files/file_paths.h"
#include "files/object_info.h"
#include "files/object_output.h"
#include "files/picture_output.h"
#include "files/rle.h"
#include "ships/ship_object.h"
#include "ships/ship_search.h"

namespace {

// The command line as CLI11 leaves it. An option that is not given keeps the initial value here,
// so these initial values are the defaults of the mode. Speed, symmetry, rule and format stay text
// until run_ships_mode has checked and translated them.
struct ShipsOptions {
    // Filled in two steps: CLI11 writes the width, glide, every_ship and max_length straight into
    // it, and run_ships_mode derives the speed, symmetry, rule, memory limit and end rows from the
    // text options. After --load the saved question overwrites all of it.
    ShipQuestion question;
    std::string speed = "c/2";
    std::string symmetry = "none";
    std::string rule = "B3/S23";
    std::string output = ".";
    std::string format;
    long long max_ships = 0; // 0: one ship, or every ship with --all
    bool progress = false;
    bool summary = false;
    bool all_generations = false;
    long long memory_mb = 0; // 0: a quarter of the machine's memory
    std::string load_file;
    std::string dump_file;
    long long dump_interval = 0; // partial ships extended between saves; 0: only at the end
    std::string save_every;      // a duration; empty: the default with --dump
    int threads = 1;             // 0: every core the process may use
    std::string front_file, back_file;
    int front_column = -1; // -1: centred under a symmetry, else at the left edge
    int back_column = -1;
    int split_pieces = 0; // 0: no split
    std::string split_prefix;
    bool force = false;
};

// Partial ships queued for each piece before the search is split: the pieces are dealt many, so
// that one whose share holds most of the work is rare.
constexpr long long SPLIT_QUEUE_PER_PIECE = 32;

// What on_ship_found needs between calls, handed to it as the observer's untyped context. The two
// pointers borrow locals of run_ships_mode, so the record must not be used after that function
// returns. Both have to be set before the first batch of the search runs, because on_ship_found
// dereferences them without a check.
struct ShipsRun {
    const ShipsOptions* options = nullptr;
    const ShipQuestion* question = nullptr; // the search's (from its state file after --load)
    RuleRecord rule;
    int format = OUTPUT_RLE;
    // Set when a ship could not be written. It keeps the final save from replacing the last state
    // and turns the exit status into EXIT_FAILED.
    bool write_failed = false;
    // Ships written by this run alone. Ships found again are left out, so --max-objects counts new
    // ships, and 0 marks the first ship for a picture file.
    long long written = 0;
    // Going on from a state: the ships the output holds already. A run stopped between saves
    // (killed) wrote ships its state does not count; found again, they are not written twice.
    std::unordered_set<std::string> already_written;
    // Ships skipped because the output held them, counted for the closing message.
    long long found_again = 0;
    PictureSheet pictures; // the ships of a picture output file
};

// The apgcodes of the ships in an output of this mode, whatever its format: each names its
// ship in an "apgcode: CODE" line (RLE, plaintext) or an "apgcode":"CODE" field (JSON lines).
std::unordered_set<std::string> apgcodes_in(const std::string& path) {
    std::unordered_set<std::string> codes;
    // A file that cannot be opened yields no lines, so the result is an empty set and every ship
    // counts as new.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        for (const char* mark : {"apgcode: ", "\"apgcode\":\""}) {
            const size_t at = line.find(mark);
            if (at == std::string::npos) continue;
            const size_t from = at + std::strlen(mark);
            // The code ends at a quote, comma, blank, tab or carriage return, which serves both
            // forms: "apgcode":"xq4_153", and a line "apgcode: xq4_153" with a CR ending both give
            // xq4_153. Without such a character the code runs to the end of the line, and npos is
            // passed on unchanged as the length.
            const size_t end = line.find_first_of("\", \t\r", from);
            codes.insert(line.substr(from, end == std::string::npos ? end : end - from));
        }
    }
    return codes;
}

// A ship appended to a file goes through the committed output (journaled in the run's lock,
// a torn write cut back) when the run commits it with its state, as the box search's objects do.
bool append_output(const std::string& name, const std::string& text) {
    std::string error;
    // The name "." stands for standard output throughout this mode. Any other name is a file, and
    // its errors are printed here with their reason; a failure on standard output returns false
    // without a message, and the caller prints one.
    if (name != ".") {
        if (append_object_bytes(name, text, error)) return true;
        print_line(("Error: " + error).c_str());
        return false;
    }
    const bool put = std::fputs(text.c_str(), stdout) >= 0;
    // fputs may only fill the buffer, so a full disk or a closed pipe can show up first at the
    // flush. Flushing after each ship ties the failure to the ship it concerns. ferror stays set
    // once raised, so an earlier failure on the stream counts too.
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && put;
}

// A ship's picture alone on standard output, which cannot be redrawn (picture_output.h).
bool write_picture_out(const CapturedObject& object, int format, std::string& error) {
    std::string bytes;
    if (!picture_document(format, {picture_row(object, format)}, bytes, error)) return false;
    // fwrite with a length, because picture bytes may contain zeros, at which fputs would stop.
    // When this write fails the error text stays empty, and the caller prints just its general
    // message.
    const bool put = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    return std::fflush(stdout) == 0 && put;
}

// Called by the search for each ship, with the ShipsRun as context. It turns the ship into an
// object, drops it if the output holds it already, and otherwise writes it in the chosen format.
// The result is false when no further ship is wanted: after a failed write, or once the limit is
// reached.
bool on_ship_found(void* context, const FoundShip& ship) {
    ShipsRun& run = *static_cast<ShipsRun*>(context);
    const ShipsOptions& options = *run.options;
    const ShipQuestion& question = *run.question;
    const CapturedObject object = ship_object(ship, question, run.rule);
    // erase both tests and removes the code, so one recorded ship excuses one find; a second ship
    // with the same code is written. A ship that could not be classified has no code to compare
    // and is written in any case. The early return leaves the written count alone.
    if (object.classified && run.already_written.erase(object.info.apgcode) > 0) {
        ++run.found_again;
        return true;
    }
    std::string picture_error;
    // Three ways out: text formats are appended, a picture for standard output is written as a
    // document of its own, and a picture file is drawn again from the ships gathered in
    // run.pictures. The last two leave their reason in picture_error, while append_output prints
    // its own.
    const bool written =
        !is_picture_format(run.format)
            ? append_output(options.output,
                            object_text(object, run.format, options.all_generations))
        : options.output == "." ? write_picture_out(object, run.format, picture_error)
                                : add_to_picture_file(run.pictures, options.output, run.format,
                                                      object, run.written == 0, picture_error);
    if (!picture_error.empty()) print_line(("Error: " + picture_error).c_str());
    if (!written) {
        print_line(("Error: cannot write the ship to \"" +
                    (options.output == "." ? std::string("standard output") : options.output) +
                    "\"")
                       .c_str());
        run.write_failed = true;
        return false;
    }
    ++run.written;
    if (options.summary) print_line(object_summary(object.info).c_str());
    // With a limit of 3 the first and second ships return true and the third returns false. The
    // ship that reaches the limit has been written and counted by then.
    return options.max_ships == 0 || run.written < options.max_ships;
}

// The memory figures are bytes, and the shift by 20 bits gives whole MiB, rounded down: 3,500,000
// shows as 3. The caller works out the rate, since it knows when this run began.
void show_ship_progress(const ShipProgress& progress, double rate) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "depth %d, %lld queued, %lld partial ships kept (%lld MiB, %d deepenings; "
                  "tables of rows %lld MiB), %.0f extended/s, %lld ships",
                  progress.depth, progress.queued, progress.nodes, progress.memory >> 20,
                  progress.deepenings, progress.table_memory >> 20, rate, progress.ships);
    show_progress_line(line);
}

} // namespace

// Runs the mode from its arguments to its exit status. The order matters: the command line is
// checked first, then the files are tested and the lock is taken, then the search is created or
// loaded, and then it runs in batches with saves and progress in between. Whatever can be refused
// is refused before any searching is done.
int run_ships_mode(CliRun& cli_run, int argc, char** argv) {
    ShipsOptions options;
    ShipQuestion& q = options.question;
    CLI::App app{"quorvex-cli ships: spaceships of a speed, width and symmetry, of any length",
                 "quorvex-cli ships"};
    app.add_option("--speed", options.speed, "kc/p, below c: c/2, c/4, 2c/5, 3c/7 (default c/2)");
    app.add_option("--width", q.width, "the ship's whole width in cells (required)");
    app.add_option("--symmetry", options.symmetry, "none, odd, even or gutter (default none)");
    app.add_flag("--glide", q.glide,
                 "glide-reflective: after p generations the mirror image, moved k rows");
    app.add_option("--rule", options.rule, "the rule, in any notation the box search reads");
    app.add_flag("--all", q.every_ship, "every ship, not only the first (the shortest)");
    app.add_option("--max-length", q.max_length, "rows of a ship's longest phase at most (0: any)");
    app.add_option("--memory", options.memory_mb,
                   "MiB the partial ships may take before the search deepens (default: a quarter "
                   "of the memory)");
    app.add_option("--max-objects", options.max_ships, "stop after this many ships");
    app.add_option("-o,--output", options.output,
                   "append the ships to FILE (default: standard output)");
    app.add_option("--format", options.format,
                   "rle, cells, jsonl, or a picture of the ships' phases: svg, png, or gif "
                   "animated (a picture file is drawn again whole after each ship; default: "
                   "from the file's extension, else rle)");
    app.add_flag("--all-generations", options.all_generations, "write every phase");
    app.add_flag("--summary", options.summary, "a line on standard error for each ship");
    app.add_flag("--progress", options.progress,
                 "the progress line even when standard error is not a terminal");
    app.add_option("--front", options.front_file,
                   "a pattern file (RLE or plaintext): the ship's first rows in generation 0, "
                   "from its front");
    app.add_option("--front-at", options.front_column,
                   "the column of the front's left edge (default: centred under a symmetry, else "
                   "0)");
    app.add_option("--back", options.back_file,
                   "a pattern file: the ship's last rows in generation 0, ending with its back "
                   "(the search then runs from the back)");
    app.add_option("--back-at", options.back_column, "the column of the back's left edge");
    app.add_option("--threads", options.threads,
                   "workers that extend the partial ships (0: every core this process may use); "
                   "the ships are the same for any number");
    app.add_option("--load", options.load_file,
                   "go on with the search saved in FILE (the question comes from it)");
    app.add_option("--dump", options.dump_file,
                   "save the whole search to FILE when the run ends or is interrupted");
    app.add_option("--dump-interval", options.dump_interval,
                   "also save after every N partial ships extended");
    app.add_option("--save-every", options.save_every,
                   "also save at this interval of wall time: 90s, 10m, 1h (default 5m with --dump; "
                   "0: only when the run ends)");
    app.add_option("--split", options.split_pieces,
                   "search until the queue can be dealt out, then write what is left as N pieces "
                   "(each goes on with --load)");
    app.add_option("--split-prefix", options.split_prefix,
                   "the pieces' names: PATH-0001.qrs, PATH-0002.qrs, ...");
    app.add_flag("--force", options.force, "replace the pieces of an earlier split of the prefix");
    try {
        // CLI11 skips the first entry as the program's name. The shift by one puts the word after
        // the program name in that place, so the options are read from argv[2] on.
        app.parse(argc - 1, argv + 1);
    } catch (const CLI::CallForHelp&) {
        // Help that was asked for is a success and goes to standard output. CallForHelp derives
        // from ParseError, so its handler has to stand before the general one or help would be
        // reported as a usage error.
        std::fputs(app.help().c_str(), stdout);
        return EXIT_DONE;
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "quorvex-cli ships: %s\n", error.what());
        return EXIT_USAGE;
    }
    auto usage_error = [](const std::string& text) {
        std::fprintf(stderr, "quorvex-cli ships: %s\n", text.c_str());
        return int(EXIT_USAGE);
    };
    const bool loading = !options.load_file.empty();
    // count tells whether an option was given, not what it holds, so even "--speed c/2", which
    // equals the default, is refused beside --load.
    for (const char* name :
         {"--speed", "--width", "--symmetry", "--glide", "--rule", "--all", "--max-length",
          "--memory", "--front", "--front-at", "--back", "--back-at"})
        if (loading && app.count(name) > 0)
            return usage_error(std::string(name) +
                               " cannot be used with --load: the question is the saved one");
    if (!loading && app.count("--width") == 0) return usage_error("--width is required");
    if (options.threads < 0 || options.threads > 256)
        return usage_error("--threads needs a whole number from 0 (every core) to 256");
    if (options.dump_interval < 0)
        return usage_error("--dump-interval needs a whole number of at least 0");
    // Seconds between timed saves, where 0 turns them off. It starts at 0 without --dump, since
    // there is nothing to save to, and a given --save-every replaces the default.
    double save_every = options.dump_file.empty() ? 0 : DEFAULT_SAVE_EVERY_SECONDS;
    if (!options.save_every.empty()) {
        if (!read_duration(options.save_every, save_every))
            return usage_error("--save-every needs a duration such as 90s, 10m or 1h, not '" +
                               options.save_every + "'");
        if (options.dump_file.empty()) return usage_error("--save-every needs --dump FILE");
    }
    const bool splitting = app.count("--split") > 0;
    // True when exactly one of the two was given: "--split 4" alone compares true with false and
    // is refused. Because splitting comes from count, "--split 0" gets as far as the range check
    // below instead of passing for no split.
    if (splitting != !options.split_prefix.empty())
        return usage_error("--split and --split-prefix go together");
    if (splitting && (options.split_pieces < 1 || options.split_pieces > 100000))
        return usage_error("--split needs a whole number of pieces from 1 to 100000");
    if (splitting && !options.dump_file.empty())
        return usage_error("--dump cannot be used with --split: the pieces are the saved search");
    if (options.force && !splitting) return usage_error("--force goes with --split");
    // This and the checks of symmetry and rule also run with --load, where they see the defaults;
    // the loaded question and rule then take their place.
    if (!read_ship_speed(options.speed, q.shift, q.period))
        return usage_error("--speed: write the speed as c/p or kc/p (c/4, 2c/5), not '" +
                           options.speed + "'");
    // The position in this list is cast to ShipSymmetry, so the names must keep the order of the
    // enum: "even" is found at 2 and becomes ShipSymmetry(2).
    const char* symmetries[] = {"none", "odd", "even", "gutter"};
    bool symmetry_known = false;
    for (int i = 0; i < 4; ++i)
        if (options.symmetry == symmetries[i]) {
            q.symmetry = ShipSymmetry(i);
            symmetry_known = true;
        }
    if (!symmetry_known)
        return usage_error("--symmetry: choose none, odd, even or gutter, not '" +
                           options.symmetry + "'");
    ShipsRun run;
    run.options = &options;
    std::string error, note;
    if (!parse_rule_text(options.rule, run.rule, error, note))
        return usage_error("--rule: " + error);
    std::copy(std::begin(run.rule.next), std::end(run.rule.next), q.rule.begin());
    // 0 passes, being the default that asks for a quarter of the memory. The upper bound of 2^30
    // MiB is 2^50 bytes, which fits easily in 64 bits.
    if (options.memory_mb < 0 || options.memory_mb > (1LL << 30))
        return usage_error("--memory needs a whole number of MiB from 1 to 1073741824");
    q.memory_limit = ship_memory_limit(options.memory_mb);
    if (options.max_ships < 0)
        return usage_error("--max-objects needs a whole number of at least 0");
    std::string format = options.format;
    // An explicit --format wins over the file name. Otherwise "ships.cells" gives cells,
    // "ships.jsonl" gives jsonl, a name with a picture's extension gives the text after its last
    // dot, and everything else, standard output included, gives rle.
    if (format.empty()) {
        const std::string& name = options.output;
        auto ends_with = [&](const char* e) {
            // The strict comparison means a file named just ".cells" has no extension and falls
            // back to rle.
            return name.size() > std::strlen(e) &&
                   name.compare(name.size() - std::strlen(e), std::string::npos, e) == 0;
        };
        format = ends_with(".cells") ? "cells" : ends_with(".jsonl") ? "jsonl" : "rle";
        if (picture_format_of_file(name) >= 0) format = name.substr(name.rfind('.') + 1);
    }
    if (format == "rle")
        run.format = OUTPUT_RLE;
    else if (format == "cells")
        run.format = OUTPUT_CELLS;
    else if (format == "jsonl")
        run.format = OUTPUT_JSONL;
    else if (picture_format_named(format) >= 0)
        run.format = picture_format_named(format);
    else
        return usage_error("--format: the ship search writes rle, cells, jsonl, svg, png or gif, "
                           "not '" +
                           format + "'");
    if (const std::string refusal = binary_to_terminal_refusal(run.format, options.output);
        !refusal.empty())
        return usage_error(refusal);
    // The rows of a pattern file placed across the width, for --front and --back.
    auto read_end_rows = [&](const std::string& option, const std::string& file, int at,
                             std::vector<uint64_t>& out) {
        // The placement reads the question, so width, symmetry and speed must be in q before this
        // is called. The result is a message that starts with the option's name, or an empty
        // string when the rows are in place.
        PatternFile pattern;
        std::string error;
        if (!read_pattern_file(file, pattern, error) ||
            !ship_rows_of_pattern(pattern.pattern, q, at, out, error))
            return option + ": " + error;
        return std::string();
    };
    if (!options.front_file.empty())
        if (std::string error =
                read_end_rows("--front", options.front_file, options.front_column, q.front);
            !error.empty())
            return usage_error(error);
    if (!options.back_file.empty())
        if (std::string error =
                read_end_rows("--back", options.back_file, options.back_column, q.back);
            !error.empty())
            return usage_error(error);
    // Skipped with --load, when q holds just defaults and no width: the saved question replaces it
    // later. It comes after the front and back rows are read, so that the question is judged
    // whole.
    if (std::string refusal = ship_question_refusal(q); !loading && !refusal.empty())
        return usage_error("cannot search ships of " + ship_question_text(q) + ": " + refusal);

    // One file, one role (a search continued in place may load and save one file).
    auto same = [](const std::string& a, const std::string& b) {
        // Files are compared by identity, not by the spelling of their names. An empty name
        // matches nothing, so options that were not given need no test of their own.
        return !a.empty() && !b.empty() && same_file(file_identity(a), file_identity(b));
    };
    // Standard output becomes an empty name here, which keeps it out of the comparisons below.
    const std::string output = options.output == "." ? "" : options.output;
    if (same(output, options.dump_file))
        return usage_error("--dump needs a file of its own, not the one of --output");
    if (same(output, options.load_file))
        return usage_error("--output needs a file of its own, not the one of --load");
    // From here on lines go through the shared reporting and SIGINT and SIGTERM are caught. In
    // this mode the handler just records the signal's number, as no stop flag is set; a signal
    // during the preparations is therefore acted on when the loop below first tests it.
    start_cli_reporting(cli_run, options.progress);
    if (!save_usable(options.dump_file)) return EXIT_FAILED;
    std::vector<std::pair<long, std::string>> earlier_pieces;
    if (splitting) {
        namespace fs = std::filesystem;
        const fs::path prefix(options.split_prefix);
        std::error_code error;
        // A prefix such as "out/" names a folder and leaves nothing to build the pieces' names
        // from.
        if (prefix.filename().empty())
            return usage_error("--split-prefix needs a file name part after the folder");
        // A prefix without a folder part means the current folder and needs no test. The
        // error_code form does not throw, so a folder that cannot be examined is treated as
        // missing.
        if (prefix.has_parent_path() && !fs::is_directory(prefix.parent_path(), error)) {
            print_line(("Error: --split-prefix: the folder \"" + prefix.parent_path().string() +
                        "\" does not exist")
                           .c_str());
            return EXIT_FAILED;
        }
        earlier_pieces = existing_pieces(options.split_prefix, ".qrs");
        if (!earlier_pieces.empty() && !options.force) {
            print_line(("Error: pieces of this prefix exist already (" +
                        earlier_pieces.front().second + ", " +
                        std::to_string(earlier_pieces.size()) +
                        " in all); remove them or give --force to replace them")
                           .c_str());
            return EXIT_FAILED;
        }
        // --force lets the split overwrite or delete these files, so each must prove to be a ship
        // search state first. One foreign file with a piece's name stops the run before anything
        // is touched.
        for (const auto& [number, path] : earlier_pieces)
            if (!is_ship_state_file(path)) {
                print_line(("Error: " + path +
                            " is named like a piece but is not a ship search state: it is left "
                            "as it is; move it or choose another --split-prefix")
                               .c_str());
                return EXIT_FAILED;
            }
        // Tries the first piece's name now, so that a place that cannot be written is noticed
        // before the search and not after it.
        if (!save_usable(
                piece_name(options.split_prefix, 1, piece_digits(options.split_pieces), ".qrs")))
            return EXIT_FAILED;
    }
    if (!note.empty()) print_line(note.c_str());
    if (options.output != ".") {
        // Opened without waiting (a FIFO without a reader is refused) and, a FIFO, held open.
        std::string error;
        FILE* out = open_for_append(options.output, error);
        if (out == nullptr) {
            print_line(
                ("Error: cannot open \"" + options.output + "\" for the ships: " + error).c_str());
            return EXIT_FAILED;
        }
        // The opening was a test. Ships are later appended by name, so this handle is not kept.
        close_appended(out);
    }

    // A run that saves its state holds its lock and commits its output with every save, as the
    // box search's runs do (a picture, drawn again whole after each ship, is not committed).
    struct GuardEnd {
        // Ends the guarded run on every return below, early errors included. It is also reached
        // when a split has skipped begin_guarded_ship_run or when that call has refused.
        GuardedRun& guard;
        ~GuardEnd() { end_guarded_run(guard); }
    } guard_end{cli_run.guard};
    if (!splitting) {
        // A picture is passed as ".", the name for standard output, so no output file is committed
        // with the state.
        const std::string committed = is_picture_format(run.format) ? "." : options.output;
        const int refused =
            begin_guarded_ship_run(cli_run.guard, options.dump_file, options.load_file, committed,
                                   read_ship_state_records);
        // A value of 0 or more is the exit status to return at once; a negative one means the run
        // may go on.
        if (refused >= 0) return refused;
    }
    const bool committing = !options.dump_file.empty() && commits_with(options.dump_file);

    ShipSearch* search = nullptr;
    // The rule travels as text because that is the form saved with the state. Loading takes the
    // same string, and the rule is parsed again from it afterwards.
    std::string rule_text = canonical_text(run.rule);
    if (loading) {
        std::string error;
        search = load_ship_search(options.load_file, ShipObserver{&run, on_ship_found}, rule_text,
                                  error);
        if (search == nullptr) {
            print_line(("Error: " + error).c_str());
            return EXIT_FAILED;
        }
        // q refers to options.question, so this replaces the defaults from the command line for
        // everything that follows, the conclusion at the end included.
        q = ship_search_question(*search);
        // run.rule still holds the command line's default rule. It is rebuilt from the loaded text
        // because on_ship_found passes it to ship_object for every ship.
        parse_rule_text(rule_text, run.rule, error, note);
        // A committed output holds exactly the ships of the state (a tail written after its
        // save was cut); any other may hold ships a killed run wrote after it.
        struct stat status {};
        // Just a regular file is read back: reading a FIFO could block or take data meant for its
        // reader.
        if (!committing && options.output != "." && stat(options.output.c_str(), &status) == 0 &&
            S_ISREG(status.st_mode))
            run.already_written = apgcodes_in(options.output);
    } else {
        search = create_ship_search(q, ShipObserver{&run, on_ship_found});
    }
    run.question = &q;
    const int ship_threads = options.threads == 0 ? cores_of_machine() : options.threads;
    set_ship_threads(*search, ship_threads);
    // Without --dump this does nothing and reports success, so callers need not ask whether a
    // state is kept. It prints its own error, and callers just decide how to end.
    auto save = [&]() {
        std::string error;
        if (options.dump_file.empty() ||
            save_ship_search(*search, rule_text, options.dump_file, error))
            return true;
        print_line(("Error: " + error).c_str());
        return false;
    };
    // The state records the output before the first ship is written to it.
    if (initial_save_wanted(cli_run.guard) && !save()) {
        // The search is held by a plain pointer, so every return after its creation has to destroy
        // it by hand.
        destroy_ship_search(search);
        return EXIT_FAILED;
    }
    long long next_dump = options.dump_interval;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point next_progress = start + std::chrono::seconds(1);
    // A loaded search may start with work already counted. Subtracting it makes the rate describe
    // this run alone.
    const long long extended_before = ship_progress(*search).extended;
    ShipOutcome outcome = SHIPS_RUNNING;
    const volatile std::sig_atomic_t* signal_number = stop_signal();
    // With 10 pieces the search goes on until 320 partial ships are queued. Without a split the
    // value is 0 and is not used.
    const long long split_queue = SPLIT_QUEUE_PER_PIECE * options.split_pieces;
    // Saves by wall time, so that how often a state is saved does not depend on the machine.
    const auto save_interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(save_every));
    Clock::time_point next_timed_save = start + save_interval;
    // The signal is tested between batches, so a stop waits for the current batch to return and
    // finds the search in a state that can be saved.
    while (outcome == SHIPS_RUNNING && *signal_number == 0) {
        // Tested before the batch, so a loaded search whose queue is long enough already is split
        // without any further searching.
        if (splitting && ship_progress(*search).queued >= split_queue) break;
        // The batch grows with the workers, 4096 for each: 8 threads get 32768. This keeps a
        // worker's share between two checks the same for any number of threads.
        outcome = run_ship_search(*search, 4096LL * ship_threads);
        const bool count_due =
            options.dump_interval > 0 && ship_progress(*search).extended >= next_dump;
        const bool time_due = save_every > 0 && Clock::now() >= next_timed_save;
        // A search that has just ended is not saved here, as the save after the loop covers it.
        if (outcome == SHIPS_RUNNING && (count_due || time_due)) {
            if (!save()) {
                destroy_ship_search(search);
                return EXIT_FAILED;
            }
            // Both marks are set from where the run is now, not from the mark just passed. With an
            // interval of 1,000 and a count of 4,100 the next save is due at 5,100, so an
            // overshoot does not cause a row of saves to catch up. A save for either reason
            // postpones both.
            next_dump = ship_progress(*search).extended + options.dump_interval;
            next_timed_save = Clock::now() + save_interval;
        }
        if (progress_wanted() && Clock::now() >= next_progress) {
            // next_progress starts one second after start, so at least a second has passed and the
            // division below cannot be by zero.
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const ShipProgress progress = ship_progress(*search);
            show_ship_progress(progress, double(progress.extended - extended_before) / seconds);
            next_progress = Clock::now() + std::chrono::seconds(1);
        }
    }
    // Taken before the search is destroyed, since the conclusion at the end still needs these
    // figures.
    const ShipProgress progress = ship_progress(*search);
    // A search that has ended leaves nothing to deal out, and a signal takes precedence: an
    // interrupted split writes no pieces.
    const bool split_now = splitting && outcome == SHIPS_RUNNING && *signal_number == 0;
    if (split_now) {
        std::vector<std::string> names;
        for (int i = 1; i <= options.split_pieces; ++i)
            names.push_back(
                piece_name(options.split_prefix, i, piece_digits(options.split_pieces), ".qrs"));
        std::string error;
        const bool written = save_ship_pieces(*search, rule_text, names, error);
        destroy_ship_search(search);
        // A failure returns before the earlier pieces with higher numbers are removed. With 4 new
        // pieces and 6 earlier ones, 5 and 6 go only after all 4 are written.
        if (!written) {
            print_line(("Error: " + error).c_str());
            return EXIT_FAILED;
        }
        // Pieces of an earlier split beyond the new ones would be searched again: they go.
        for (const auto& [number, path] : earlier_pieces)
            if (number > options.split_pieces) std::remove(path.c_str());
        if (run.write_failed) return EXIT_FAILED;
        print_line(("Wrote " + std::to_string(names.size()) + " piece" +
                    (names.size() == 1 ? "" : "s") + ": " + names.front() +
                    (names.size() > 1 ? " ... " + names.back() : "") +
                    " (each goes on with quorvex-cli ships --load PIECE).")
                       .c_str());
        return EXIT_DONE;
    }
    // After a ship that could not be written the last save stays: a run continued from it
    // finds that ship again.
    const bool saved = !run.write_failed && save();
    // The save above was the last use of the search. What follows reads copies: q, progress and
    // outcome.
    destroy_ship_search(search);

    if (run.found_again > 0)
        print_line((std::to_string(run.found_again) + " ship" +
                    (run.found_again == 1 ? " was" : "s were") + " found again that \"" +
                    options.output +
                    "\" held already (written before the run was stopped): not written twice.")
                       .c_str());
    // Comes before the signal's status, so an interrupted run whose state could not be saved
    // returns EXIT_FAILED and the caller does not count on the file.
    if (run.write_failed || !saved) return EXIT_FAILED;
    // Still running here means that a signal ended the loop, as a split has returned above.
    // SIGINT, number 2, gives 130, and SIGTERM, number 15, gives 143.
    if (outcome == SHIPS_RUNNING) {
        print_line("Search interrupted.");
        return 128 + int(*signal_number);
    }
    if (outcome == SHIPS_OUT_OF_MEMORY || outcome == SHIPS_EXHAUSTED) {
        const std::string conclusion = ship_conclusion(q, progress, outcome);
        if (!conclusion.empty()) print_line(conclusion.c_str());
        // Running out of memory is a failure although the state was saved, since the question is
        // left unanswered; an exhausted search has answered it and goes on to EXIT_DONE.
        if (outcome == SHIPS_OUT_OF_MEMORY) return EXIT_FAILED;
    }
    // Reached when the search ended before the queue was long enough to split. Pieces of an
    // earlier split are left as they are.
    if (splitting) print_line("No pieces written: nothing is left to search.");
    return EXIT_DONE;
}
