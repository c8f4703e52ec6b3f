// SPDX-License-Identifier: MIT
#include "cli/parallel_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <sched.h>
#include <vector>

#include "cli/exactly_once.h"
#include "cli/object_log.h"
#include "cli/output_checks.h"
#include "cli/pieces_report.h"
#include "cli/run.h"
#include "cli/split_rest.h"
#include "control/error_report.h"
#include "control/parallel_search.h"
#include "control/pieces.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "files/committed_output.h"
#include "files/dump_file.h"
#include "files/object_output.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* plural(long long n) {
    return n == 1 ? "" : "s";
}

void print_text(const std::string& text) {
    print_line(text.c_str());
}

// Appends an object to the run's output; false when the write failed (its message is out).
bool write_found_object(Search& s) {
    set_status("Object found.\n");
    return write_object_reported(s, s.settings.output_file_name);
}

// The split's objects go to the run's output.
class FoundObjectWriter final : public ObjectWriter {
  public:
    bool write_object(Search& s) override { return write_found_object(s); }
};

} // namespace

namespace {

// The CPUs a cgroup quota allows ("quota period" of cgroup v2's cpu.max, or v1's cfs files), at
// least one, rounded up; 0 when there is no quota.
int quota_cpus(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    return static_cast<int>(std::max<long long>(1, (quota + period - 1) / period));
}

std::string first_line_of(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr) return "";
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, in) != nullptr;
    std::fclose(in);
    if (!read) return "";
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The smallest CPU quota of this process's cgroup and the cgroups above it; 0 when none.
int cgroup_cpus() {
    int cpus = 0;
    const auto take = [&cpus](int n) {
        if (n > 0 && (cpus == 0 || n < cpus)) cpus = n;
    };
    // cgroup v2: "0::/path" in /proc/self/cgroup, cpu.max "max 100000" or "300000 100000".
    std::string own;
    if (FILE* in = std::fopen("/proc/self/cgroup", "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, in) != nullptr)
            if (std::strncmp(line, "0::", 3) == 0) own = line;
        std::fclose(in);
        while (!own.empty() && own.back() == '\n') own.pop_back();
    }
    if (!own.empty()) {
        std::string path = own.substr(3);
        for (;;) {
            const std::string max = first_line_of("/sys/fs/cgroup" + path + "/cpu.max");
            long long quota = 0, period = 0;
            if (std::sscanf(max.c_str(), "%lld %lld", &quota, &period) == 2)
                take(quota_cpus(quota, period));
            if (path.empty() || path == "/") break;
            path.resize(path.rfind('/'));
        }
    }
    // cgroup v1, as a container sees its own.
    const std::string quota = first_line_of("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    const std::string period = first_line_of("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    if (!quota.empty() && !period.empty())
        take(quota_cpus(std::atoll(quota.c_str()), std::atoll(period.c_str())));
    return cpus;
}

} // namespace

int cores_of_machine() {
    // The CPUs this process may use (taskset, a cgroup's quota, a batch system's allocation),
    // not every core of the machine.
    int cores = 0;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        cores = CPU_COUNT(&allowed);
    if (cores == 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    if (cores <= 0) cores = 1;
    const int quota = cgroup_cpus();
    if (quota > 0) cores = std::min(cores, quota);
    // Slurm gives a task its CPUs; its affinity mask may be the whole node where it is not bound.
    if (const char* slurm = std::getenv("SLURM_CPUS_PER_TASK")) {
        const int n = std::atoi(slurm);
        if (n > 0) cores = std::min(cores, n);
    }
    return cores;
}

// --- Pieces written by --split (and by the ship search's split) ------------------------------

namespace {

std::string folder_of(const std::string& prefix) {
    // "out/a" gives "out", "a" gives "." and "/a" gives "/", so the result can be passed to stat
    // and opendir as it is.
    const size_t slash = prefix.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : prefix.substr(0, slash);
}

// A prefix that ends in a slash gives an empty base, which run_split refuses.
std::string base_of(const std::string& prefix) {
    const size_t slash = prefix.rfind('/');
    return slash == std::string::npos ? prefix : prefix.substr(slash + 1);
}

// The number of a piece file name PREFIX-NNNN.EXT of this prefix, or 0.
long piece_number(const std::string& base, const char* name, const char* extension) {
    const size_t n = base.size();
    if (std::strncmp(name, base.c_str(), n) != 0 || name[n] != '-') return 0;
    const char* digits = name + n + 1;
    const char* end = digits;
    while (*end >= '0' && *end <= '9') ++end;
    if (end - digits < 4 || std::strcmp(end, extension) != 0) return 0;
    return std::strtol(digits, nullptr, 10);
}

} // namespace

std::vector<std::pair<long, std::string>> existing_pieces(const std::string& prefix,
                                                          const char* extension) {
    std::vector<std::pair<long, std::string>> found;
    const std::string folder = folder_of(prefix), base = base_of(prefix);
    // A folder that cannot be listed has no pieces to find; the error codes keep the listing
    // free of exceptions, and a listing cut short ends it.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const long number = piece_number(base, name.c_str(), extension);
        if (number > 0) found.push_back({number, folder + "/" + name});
    }
    std::sort(found.begin(), found.end());
    return found;
}

int piece_digits(int count) {
    return std::max(4, static_cast<int>(std::to_string(count).size()));
}

std::string piece_name(const std::string& prefix, int number, int width, const char* extension) {
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return prefix + "-" + digits + extension;
}

namespace {

// Prints the reason and returns true when the search must not be split; run_split turns that into
// EXIT_USAGE. It tests the built record's settings, so a combine search that came from a state
// file is caught too.
bool refuse_combine(const SearchSettings& st) {
    if (!st.combine_only) return false;
    print_text("quorvex-cli: --split and --threads do not apply to a combine search "
               "(combine_only): its combination is narrowed by every solution in turn");
    return true;
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool folder_exists(const std::string& folder) {
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// resumed: the list is that of a split of this prefix that did not finish, whose pieces this
// split replaces.
int write_split(GuardedRun& guard, const CliOptions& options, const SearchSource& source,
                bool write_list, bool resumed) {
    const std::string& prefix = options.split_prefix;
    const auto before = existing_pieces(prefix);
    if (!before.empty() && !options.force && !resumed) {
        print_text("quorvex-cli: pieces of this prefix exist already (" + before.front().second +
                   ", " + std::to_string(before.size()) +
                   " in all); remove them or give --force to replace them");
        return EXIT_FAILED;
    }
    // --force replaces and removes pieces of an earlier split, nothing else that has their name.
    for (const auto& [number, path] : before) {
        if (!is_state_file(path)) {
            print_text("quorvex-cli: " + path +
                       " is named like a piece but is not a state file: it is left as it is; "
                       "move it or choose another --split-prefix");
            return EXIT_FAILED;
        }
    }
    // The pieces are saved as every state is: found out now, not after the split.
    if (!save_usable(piece_name(prefix, 1, 4))) return EXIT_FAILED;

    PieceRecord record;
    if (!build_piece_record(source, record)) return EXIT_FAILED;
    Search& s = *record.search;
    if (refuse_combine(s.settings)) return EXIT_USAGE;
    std::vector<Piece> pieces;
    int solutions = 0;
    if (!read_source_pieces(source, record, pieces, solutions)) return EXIT_FAILED;
    // From here on the split writes: its own objects are committed with its list.
    if (write_list) {
        const int refused = commit_split_output(guard, options, prefix + ".pieces", resumed);
        if (refused >= 0) return refused;
    }
    note_search_started();
    SplitCounts here;
    FoundObjectWriter writer;
    const Clock::time_point split_start = Clock::now();
    // The split run cuts on every core unless --threads says otherwise.
    const int threads =
        !options.threads_given || options.threads == 0 ? cores_of_machine() : options.threads;
    const int subtrees_per_piece =
        options.split_subtrees > 0 ? options.split_subtrees : SUBTREES_PER_PIECE;
    const bool split_ok =
        split_pieces(source, record, pieces,
                     split_goal_for(static_cast<int>(options.split_count), subtrees_per_piece),
                     threads, writer, here);
    const int found_here = here.objects;
    solutions += found_here;
    // A hand-on's piece records the calculations of its split with its own (split_rest).
    guard.split_calculations = here.calculations;
    const int subtrees = static_cast<int>(pieces.size());
    std::vector<std::vector<Piece>> files =
        deal_pieces(pieces, static_cast<int>(options.split_count));

    // Whatever happened while splitting, the pieces hold all that is left: they are written.
    const int count = static_cast<int>(files.size());
    const int width = piece_digits(count);
    bool failed = !split_ok;
    int written = 0;
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) names.push_back(piece_name(prefix, k + 1, width));
    // A split that was killed may have left a piece's temporary.
    if (write_list)
        for (const std::string& name : names) remove_temporaries_of(guard, name);
    const std::vector<PieceFileWrite> results =
        write_piece_files(source, record, files, names, solutions, threads);
    for (int k = 0; k < count; ++k) {
        const PieceFileWrite& result = results[static_cast<size_t>(k)];
        if (result.contradicted) {
            print_text("quorvex-cli: a piece of " + names[static_cast<size_t>(k)] +
                       " contradicts itself and was not written");
            failed = true;
        }
        if (result.pieces > 0)
            ++written;
        else
            failed = true;
    }
    undo_trail_to(s, 0);
    // Pieces of an earlier split beyond the new ones would be searched twice: they go.
    for (const auto& [number, path] : before)
        if (number > count) std::remove(path.c_str());

    // The list of the pieces, for --status and --merge, with where the split's own objects are:
    // renamed into place once those objects are on disk, it commits them.
    if (!failed && write_list) {
        // The work before the pieces: the runs of the state split (when it records them) and
        // the split run's own.
        const long long loaded_calculations =
            options.load_file.empty() ? 0 : read_recorded_calculations(options.load_file);
        std::string split_output;
        long long split_bytes = 0;
        struct stat info {};
        if (options.output_file != "." && stat(options.output_file.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode)) {
            split_output = options.output_file;
            split_bytes = info.st_size;
        }
        const std::string list = prefix + ".pieces";
        const SplitSearch what{s.settings.gen_count, s.settings.trans_rotation,
                               s.settings.trans_flip, s.settings.rule_string};
        // Where the split's objects begin and end in its output, so that a split of the prefix
        // again (--force) can cut them away rather than write them twice.
        OutputRecord began, ended;
        bool range_known = !split_output.empty() && split_output_began(guard, began);
        if (range_known) {
            range_known = false;
            for (const OutputRecord& now : records_to_commit())
                if (now.path == split_output && now.bytes == split_bytes) {
                    ended = now;
                    range_known = true;
                }
        }
        if (!sync_tracked_outputs()) {
            print_text("quorvex-cli: cannot sync " + split_output + " to disk");
            failed = true;
        } else if (!write_collection_in_use()) {
            // Its collection is written whole before the list that ends the split.
            failed = true;
        } else if (write_piece_list(list, split_output, split_bytes, names,
                                    range_known ? &began : nullptr, range_known ? &ended : nullptr,
                                    here.calculations + std::max(0LL, loaded_calculations),
                                    &what)) {
            // The list is in place (the output synced before it): the split's objects are
            // committed, and its lock goes with end_guarded_run.
            outputs_committed();
        } else {
            failed = true;
        }
    }
    if (count == 0) {
        print_text("Search completed:  " + std::to_string(solutions) + " object" +
                   plural(solutions) + " found");
        print_text("No pieces written: nothing is left to search.");
    } else {
        print_text("Wrote " + std::to_string(written) + " piece" + plural(written) + ": " +
                   piece_name(prefix, 1, width) +
                   (written > 1 ? " ... " + piece_name(prefix, count, width) : std::string()) +
                   " (" + std::to_string(subtrees) + " subtree" + plural(subtrees) + ")" +
                   (found_here > 0 ? "; " + std::to_string(found_here) + " object" +
                                         plural(found_here) + " found while splitting"
                                   : std::string()));
    }
    if (progress_wanted()) {
        // The split run's own share of the search: the pieces hold the rest.
        const double seconds = std::chrono::duration<double>(Clock::now() - split_start).count();
        char line[200];
        std::snprintf(line, sizeof line,
                      "Total: %lld calculations in %.3f s, %d object%s in the split run",
                      here.calculations, seconds, found_here, plural(found_here));
        print_line(line);
    }
    return failed ? EXIT_FAILED : EXIT_DONE;
}

int run_split(GuardedRun& guard, const CliOptions& options, const SearchSource& source,
              bool write_list = true) {
    const std::string& prefix = options.split_prefix;
    if (!folder_exists(folder_of(prefix))) {
        print_text("quorvex-cli: --split-prefix: the folder '" + folder_of(prefix) +
                   "' does not exist");
        return EXIT_FAILED;
    }
    if (base_of(prefix).empty()) {
        print_text("quorvex-cli: --split-prefix needs a file name part after the folder");
        return EXIT_FAILED;
    }
    // A hand-on of --split-rest is guarded by its piece's run, and writes no list.
    if (!write_list) return write_split(guard, options, source, false, false);
    bool resumed = false;
    int status = begin_guarded_split(guard, prefix + ".pieces", resumed);
    if (status < 0) status = write_split(guard, options, source, true, resumed);
    end_guarded_run(guard);
    return status;
}

// --- Threads ---------------------------------------------------------------------------------

// The line a search on one thread shows, for all the threads together.
void show_progress(const CliRun& run, const ParallelProgress& p) {
    const double seconds = std::chrono::duration<double>(Clock::now() - run.run_start).count();
    const long long rate = seconds > 0 ? static_cast<long long>(p.calculations / seconds) : 0;
    char line[200];
    std::snprintf(line, sizeof line, "%lld calculations, %lld/s, %d object%s, %d of %d columns",
                  p.calculations, rate, p.solutions_found, plural(p.solutions_found),
                  p.complete_columns, p.col_count);
    show_progress_line(line);
}

// The tool's observer of a run on threads: objects to the output, the progress line once a
// second when it is shown.
class ThreadsObserver final : public ParallelObserver {
  public:
    explicit ThreadsObserver(const CliRun& run) : run_(run) {
        if (progress_wanted()) progress_clock.period = std::chrono::seconds(1);
    }
    bool write_object(Search& s) override { return write_found_object(s); }
    void progress(const ParallelProgress& p) override { show_progress(run_, p); }
    void before_final_save() override { collected = write_collection_in_use(); }

    // False once the collection could not be written.
    bool collected = true;

  private:
    const CliRun& run_;
};

int run_threads(CliRun& run, const CliOptions& options, const SearchSource& source) {
    ThreadsObserver observer(run);
    ParallelConfig config;
    const int cores = cores_of_machine();
    config.threads = options.threads == 0 ? cores : options.threads;
    if (config.threads > cores)
        print_text("quorvex-cli: note: " + std::to_string(config.threads) +
                   " threads on a machine with " + std::to_string(cores) +
                   " cores; they share the cores");
    config.max_objects =
        options.max_objects != 0 ? options.max_objects : (options.search_all ? 0 : 1);
    config.max_calculations = options.max_calculations;
    config.time_limit = options.time_limit;
    config.dump_file = options.dump_file;
    config.dump_interval = options.dump_interval;
    config.save_every = save_every_seconds(options);
    // A fresh search's state records its output before the first object is written to it.
    config.save_at_start = initial_save_wanted(run.guard);
    config.observer = &observer;
    config.signal_flag = stop_signal();
    // The collection is on disk before the state that ends the run (the observer's
    // before_final_save): a run continued from a finished state writes it again, but a finished
    // piece is not run again.
    config.time_up_flag = hand_on_flag();

    note_search_started();
    run.run_start = Clock::now();
    const ParallelOutcome outcome = run_parallel(source, config);
    if (outcome.combine_refused) return EXIT_USAGE;
    bool failed = outcome.end == PARALLEL_FAILED || outcome.save_failed || !observer.collected;
    const volatile std::sig_atomic_t signal_number = *stop_signal();
    switch (outcome.end) {
    case PARALLEL_COMPLETED:
        print_text("Search completed:  " + std::to_string(outcome.solutions_found) + " object" +
                   plural(outcome.solutions_found) + " found");
        note_empty_ship_box(settings, outcome.solutions_found);
        break;
    case PARALLEL_SIGNAL:
        print_text("Search interrupted.");
        break;
    case PARALLEL_CALCULATIONS:
        print_text("Search stopped at the calculation limit.");
        break;
    case PARALLEL_TIME:
        print_text("Search stopped at the time limit.");
        run.ended_at_time_limit = true;
        break;
    default:
        break;
    }
    if (!options.dump_file.empty() && !outcome.save_failed && outcome.pieces_saved > 0) {
        print_text("State saved to " + options.dump_file +
                   (outcome.pieces_saved > 1
                        ? " (" + std::to_string(outcome.pieces_saved) + " pieces)"
                        : std::string()));
    }
    if (progress_wanted()) {
        const double seconds = std::chrono::duration<double>(Clock::now() - run.run_start).count();
        char line[200];
        std::snprintf(line, sizeof line,
                      "Total: %lld calculations in %.3f s (%lld/s), %lld object%s in this run, "
                      "%d thread%s",
                      outcome.calculations, seconds,
                      seconds > 0 ? static_cast<long long>(outcome.calculations / seconds) : 0LL,
                      outcome.objects, plural(outcome.objects), config.threads,
                      plural(config.threads));
        print_line(line);
    }
    if (signal_number != 0 && outcome.end == PARALLEL_SIGNAL) return 128 + signal_number;
    return failed ? EXIT_FAILED : EXIT_DONE;
}

int run_parallel_search(CliRun& run, const CliOptions& options) {
    if (!configure_cli_settings(options)) return EXIT_FAILED;
    if (options.load_file.empty() && settings.search_engine != ENGINE_BACKTRACK) {
        print_line("quorvex-cli: --split and --threads divide the backtracker's search tree: the "
                   "SAT back end runs without them, the portfolio races on --threads without "
                   "--split");
        return EXIT_USAGE;
    }
    SearchSource source;
    if (!options.load_file.empty()) {
        if (!source_from_file(options.load_file, source)) return EXIT_FAILED;
        if (state_file_unsealed(source.state_file)) // the note, once for all its pieces
            show_message("{}", unsealed_note(source.state_file));
    } else {
        source = source_from_settings();
    }
    if (options.split_count != 0) return run_split(run.guard, options, source);
    return run_threads(run, options, source);
}

} // namespace

int split_state_file(CliRun& run, const CliOptions& options) {
    SearchSource source;
    if (!source_from_file(options.load_file, source)) return EXIT_FAILED;
    return run_split(run.guard, options, source, false);
}

bool wants_parallel_run(const CliOptions& options) {
    if (options.split_count != 0) return true;
    if (options.threads_given) return options.engine_requested != ENGINE_PORTFOLIO;
    if (options.load_file.empty()) return false;
    // Anything but a regular file that opens is left to the loader, which says what is wrong
    // (a device or a pipe is not even opened here: it might never end or never answer).
    struct stat info {};
    if (stat(options.load_file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    FILE* probe = std::fopen(options.load_file.c_str(), "r");
    if (probe == nullptr) return false;
    std::fclose(probe);
    SearchSource source;
    return source_from_file(options.load_file, source) && is_multi_piece_file(source);
}

int run_parallel_cli(CliRun& run, const CliOptions& options) {
    if (!start_object_log(run.object_log, options)) return EXIT_FAILED;
    const int status = run_parallel_search(run, options);
    // The --unique and --collect log covers the objects of every thread and of the split run.
    if (!finish_object_log(run.object_log) && status == EXIT_DONE) return EXIT_FAILED;
    return status;
}
