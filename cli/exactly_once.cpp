// SPDX-License-Identifier: MIT
#include "cli/exactly_once.h"

#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/pieces_report.h"
#include "cli/run.h"
#include "files/carried_collection.h"
#include "files/committed_output.h"
#include "files/file_paths.h"
#include "files/run_lock.h"

namespace {

// The guarded run whose output is committed now. The files layer's journal hooks are plain
// functions without context, so they reach the run's lock through this one pointer, set when
// they are installed and cleared with them.
GuardedRun* journalling = nullptr;

void print(const std::string& text) {
    print_line(("quorvex-cli: " + text).c_str());
}

// Checks an output against what its state recorded, cutting back the tail the journal proves
// this search's own; says what was cut or why it is refused. False when refused.
bool output_checked(const OutputRecord& start, const std::vector<JournalEntry>& journal) {
    std::string message;
    const OutputCheck outcome = check_output(start, journal, message);
    if (outcome != OUTPUT_MATCHES) print(message);
    return outcome != OUTPUT_REFUSED;
}

void journal_to_lock(const std::string& line) {
    append_lock_line(journalling->held, line);
}

void journal_restarts() {
    lock_saved(journalling->held);
}

void install_journal(GuardedRun& guard) {
    journalling = &guard;
    journal_append = journal_to_lock;
    journal_committed = journal_restarts;
}

bool regular_or_missing(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return true;
    return S_ISREG(info.st_mode);
}

bool regular_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The record of the output among those of the state: by name, or by the file it names.
const OutputRecord* record_of(const std::vector<OutputRecord>& records, const std::string& path) {
    for (const OutputRecord& r : records)
        if (r.path == path) return &r;
    const FileIdentity identity = file_identity(path);
    for (const OutputRecord& r : records)
        if (same_file(file_identity(r.path), identity)) return &r;
    return nullptr;
}

// Objects appended to the output can be committed and cut back: a regular file (or one still
// to be made), not the standard output.
bool trackable_output(const std::string& output) {
    // QUORVEX_COMMIT=0 runs without the committed-output records: the benchmark's other side.
    const char* commit = std::getenv("QUORVEX_COMMIT");
    return output != "." && output != "-" && regular_or_missing(output) &&
           !(commit != nullptr && std::strcmp(commit, "0") == 0);
}

std::vector<JournalEntry> journal_of(const LockHolder& previous) {
    std::vector<JournalEntry> journal;
    for (const std::string& line : previous.journal) {
        JournalEntry entry;
        if (parse_journal_line(line, entry)) journal.push_back(entry);
    }
    return journal;
}

} // namespace

void remove_temporaries_of(const GuardedRun& guard, const std::string& name,
                           const std::string& beginning) {
    // Temporaries can only be left by a killed run, whose lock this run took over.
    const long long since = guard.held.mine.since;
    const int removed = since > 0 ? remove_stale_temporaries(name, since, beginning) : 0;
    if (removed > 0)
        print("note: removed " + std::to_string(removed) + " temporary file" +
              (removed == 1 ? "" : "s") + " left by a save that was killed");
}

namespace {

void start_heartbeat(GuardedRun& guard) {
    guard.heartbeat_stop = false;
    guard.heartbeat = std::thread([&guard] {
        std::unique_lock lock(guard.heartbeat_mutex);
        while (!guard.heartbeat_wake.wait_for(lock, std::chrono::seconds(LOCK_HEARTBEAT_SECONDS),
                                              [&guard] { return guard.heartbeat_stop; }))
            touch_lock(guard.held);
    });
}

// The files of a run that saves its state, in either search's terms.
struct GuardedFiles {
    std::string dump_file, load_file, output_file, collect_file;
    // How the search's state files begin (a killed save's temporaries are told by it).
    std::string state_beginning = "V ";
    // The outputs the loaded state records.
    bool (*read_records)(const std::string& state_path,
                         std::vector<OutputRecord>& records) = read_output_records;
    // A loaded state that does not record the output is given its record at once by a copy
    // with the record (the box search's text states); else the run saves before its first
    // object.
    bool record_into_loaded_state = true;
    // Its states record the calculations of its runs (T lines).
    bool records_calculations = true;
};

int begin_guarded(GuardedRun& guard, const GuardedFiles& options) {
    LockHolder previous;
    std::string error;
    switch (take_lock(options.dump_file, guard.held, previous, error)) {
    case LOCK_HELD:
        print(options.dump_file + " is being run by " + holder_text(previous) +
              ": this run is refused (exit status " + std::to_string(EXIT_LOCKED) +
              "); run it again once that run has ended");
        return EXIT_LOCKED;
    case LOCK_FAILED:
        // A folder that takes no lock takes no state either: the save says why, as it did
        // before there were locks.
        if (regular_or_missing(options.dump_file) && save_refusal(options.dump_file, false).empty())
            print("note: " + error +
                  ": the run goes on without the lock and without committing "
                  "its output");
        return -1;
    case LOCK_TAKEN_OVER:
        print("note: took over the lock of " + options.dump_file + " from " +
              holder_text(previous) + ", which is gone");
        break;
    case LOCK_TAKEN:
        break;
    }
    remove_temporaries_of(guard, options.dump_file, options.state_beginning);
    // The collection goes into every save, so that a continued run collects each object once.
    if (!options.collect_file.empty()) carry_collection(options.dump_file);

    // The calculations of the runs before this one, which every save adds this run's to.
    set_calculations_before(options.load_file.empty() || !options.records_calculations
                                ? 0
                                : read_recorded_calculations(options.load_file));
    const std::string& output = options.output_file;
    if (trackable_output(output)) {
        std::vector<OutputRecord> records;
        if (!options.load_file.empty()) options.read_records(options.load_file, records);
        const std::vector<JournalEntry> journal = journal_of(previous);
        OutputRecord start;
        if (const OutputRecord* recorded = record_of(records, output)) {
            start = *recorded;
            start.path = output;
            if (!output_checked(start, journal)) {
                release_lock(guard.held); // its journal stays for a later run
                return EXIT_FAILED;
            }
        } else {
            struct stat info {};
            start.path = output;
            start.bytes = stat(output.c_str(), &info) == 0 ? info.st_size : 0;
            if (!file_prefix_crc(output, start.bytes, start.crc)) {
                print("cannot read " + output);
                release_lock(guard.held);
                return EXIT_FAILED;
            }
            if (start.bytes > 0 && !options.load_file.empty())
                print("note: " + options.load_file + " does not record " + output +
                      " (a fresh piece, or a state of an earlier version): its " +
                      std::to_string(start.bytes) +
                      " bytes are kept and the objects are appended after them");
            if (!options.load_file.empty() && regular_file(options.load_file) &&
                options.record_into_loaded_state) {
                // The state records the output before the first object is written to it.
                if (!write_state_with_records(options.load_file, options.dump_file, {start},
                                              error)) {
                    print("note: " + error + "; the output is committed from the first save");
                }
            } else if (options.load_file.empty() || !options.record_into_loaded_state) {
                guard.save_before_first_object = true;
            }
        }
        track_output(options.dump_file, start);
        install_journal(guard);
    }
    // The output agrees with the state now: what the journal said is spent.
    lock_saved(guard.held);
    start_heartbeat(guard);
    return -1;
}

} // namespace

int begin_guarded_run(GuardedRun& guard, const CliOptions& options) {
    if (options.dump_file.empty() || options.split_count != 0) return -1;
    GuardedFiles files;
    files.dump_file = options.dump_file;
    files.load_file = options.load_file;
    files.output_file = options.output_file;
    files.collect_file = options.collect_file;
    return begin_guarded(guard, files);
}

int begin_guarded_ship_run(GuardedRun& guard, const std::string& dump_file,
                           const std::string& load_file, const std::string& output_file,
                           bool (*read_records)(const std::string&, std::vector<OutputRecord>&)) {
    if (dump_file.empty()) return -1;
    GuardedFiles files;
    files.dump_file = dump_file;
    files.load_file = load_file;
    files.output_file = output_file;
    files.state_beginning = "Quorvex ship search state";
    files.read_records = read_records;
    files.record_into_loaded_state = false;
    files.records_calculations = false;
    return begin_guarded(guard, files);
}

int begin_guarded_split(GuardedRun& guard, const std::string& list, bool& resumed) {
    resumed = false;
    LockHolder& previous = guard.split_previous;
    previous = LockHolder{};
    std::string error;
    switch (take_lock(list, guard.held, previous, error)) {
    case LOCK_HELD:
        print(list + " is being written by a split run by " + holder_text(previous) +
              ": this split is refused (exit status " + std::to_string(EXIT_LOCKED) +
              "); run it again once that run has ended");
        return EXIT_LOCKED;
    case LOCK_FAILED:
        // The pieces beside the list cannot be written either: the split says why.
        return -1;
    case LOCK_TAKEN_OVER:
        print("note: took over the lock of " + list + " from " + holder_text(previous) +
              ", which is gone");
        break;
    case LOCK_TAKEN:
        break;
    }
    remove_temporaries_of(guard, list, piece_list_heading());
    std::vector<OutputRecord> started;
    resumed = read_unfinished_piece_list(list, started);
    return -1;
}

namespace {

// The output a split begins with, into start (its path set). A finished split of the prefix
// whose objects are in this output already wrote them: they are cut away, to be found again, when
// its list proves that the end of the output is still what it wrote; else the split is refused
// (they would be doubled). -1 to go on, else the exit status (after a message).
int cut_back_finished_split(const std::string& list, OutputRecord& start) {
    std::string recorded;
    bool has_range = false;
    OutputRecord began, ended;
    if (read_finished_split_output(list, recorded, has_range, began, ended) &&
        recorded == start.path) {
        if (!has_range) {
            print("the earlier split listed in " + list + " wrote its objects to " + start.path +
                  " but its list does not record where they begin (an earlier version's): a "
                  "split into it again would write them twice; give another --output, or remove " +
                  start.path + " and " + list + " first");
            return EXIT_FAILED;
        }
        std::string message;
        switch (cut_back_to_start(began, ended, message)) {
        case OUTPUT_MATCHES:
            break;
        case OUTPUT_CUT:
            print("note: " + message + " (the earlier split of " + list + ")");
            break;
        case OUTPUT_REFUSED:
            print("the earlier split listed in " + list + " wrote its objects to " + start.path +
                  ", and a split into it again would write them twice; it cannot be cut back: " +
                  message + "; give another --output");
            return EXIT_FAILED;
        }
    }
    struct stat info {};
    start.bytes = stat(start.path.c_str(), &info) == 0 ? info.st_size : 0;
    if (!file_prefix_crc(start.path, start.bytes, start.crc)) {
        print("cannot read " + start.path);
        return EXIT_FAILED;
    }
    return -1;
}

} // namespace

int commit_split_output(GuardedRun& guard, const CliOptions& options, const std::string& list,
                        bool resumed) {
    guard.split_began = OutputRecord{};
    // Without a lock nothing can prove later what this split wrote: it goes on as splits did.
    if (guard.held.path.empty()) return -1;
    std::vector<OutputRecord> started;
    if (resumed) read_unfinished_piece_list(list, started);
    const std::string& output = options.output_file;
    const bool trackable = trackable_output(output);
    OutputRecord start;
    start.path = output;
    if (trackable) {
        if (const OutputRecord* recorded = resumed ? record_of(started, output) : nullptr) {
            // What the split that did not finish wrote goes: this split finds it again.
            start = *recorded;
            start.path = output;
            // Refused, the lock keeps its journal for a later run.
            if (!output_checked(start, journal_of(guard.split_previous))) return EXIT_FAILED;
        } else {
            const int refused = cut_back_finished_split(list, start);
            if (refused >= 0) return refused;
        }
    }
    if (trackable) guard.split_began = start;
    if (resumed)
        print("note: " + list + " is that of a split that did not finish: it is run again");
    if (!write_unfinished_piece_list(list, trackable ? &start : nullptr)) return EXIT_FAILED;
    if (trackable) {
        track_output(list, start);
        install_journal(guard);
    }
    lock_saved(guard.held);
    start_heartbeat(guard);
    return -1;
}

bool split_output_began(const GuardedRun& guard, OutputRecord& began) {
    began = guard.split_began;
    return !began.path.empty();
}

bool initial_save_wanted(GuardedRun& guard) {
    const bool wanted = guard.save_before_first_object;
    guard.save_before_first_object = false;
    return wanted;
}

void end_guarded_run(GuardedRun& guard) {
    if (guard.heartbeat.joinable()) {
        {
            std::lock_guard lock(guard.heartbeat_mutex);
            guard.heartbeat_stop = true;
        }
        guard.heartbeat_wake.notify_all();
        guard.heartbeat.join();
    }
    journal_append = nullptr;
    journal_committed = nullptr;
    journalling = nullptr;
    stop_tracking_outputs();
    stop_carrying_collection();
    release_lock(guard.held);
}

bool read_duration(const std::string& text, double& seconds) {
    if (text.empty()) return false;
    double unit = 1;
    std::string number = text;
    switch (text.back()) {
    case 's':
        number.pop_back();
        break;
    case 'm':
        unit = 60;
        number.pop_back();
        break;
    case 'h':
        unit = 3600;
        number.pop_back();
        break;
    default:
        break;
    }
    if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (end == nullptr || *end != 0 || !(value >= 0) || value > 1e9) return false;
    seconds = value * unit;
    return true;
}

double save_every_seconds(const CliOptions& options) {
    if (options.dump_file.empty()) return 0;
    return options.save_every >= 0 ? options.save_every : DEFAULT_SAVE_EVERY_SECONDS;
}
