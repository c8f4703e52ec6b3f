// SPDX-License-Identifier: MIT
#include "cli/split_rest.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/object_log.h"
#include "cli/parallel_run.h"
#include "cli/run.h"
#include "control/pieces.h"
#include "engine/settings.h"
#include "files/carried_collection.h"
#include "files/committed_output.h"
#include "files/dump_file.h"
#include "files/file_paths.h"

namespace {

void say(const std::string& text) {
    print_line(("quorvex-cli: " + text).c_str());
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The pieces a split with this prefix wrote: PREFIX-NNNN.qrd, in order.
std::vector<std::string> pieces_of(const std::string& prefix) {
    std::vector<std::string> found;
    const std::string folder = folder_of(prefix);
    const std::string base = prefix.substr(folder.size()) + "-";
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return found;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= base.size() + 4 || name.compare(0, base.size(), base) != 0 ||
            name.compare(name.size() - 4, 4, ".qrd") != 0)
            continue;
        const std::string digits = name.substr(base.size(), name.size() - base.size() - 4);
        if (digits.size() >= 4 && digits.find_first_not_of("0123456789") == std::string::npos)
            found.push_back(folder + name);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

// Rewrites the state as handed on: its first state completed (nothing left: the new pieces hold
// it), without its trail, with the outputs committed now and an H line per new piece.
bool mark_handed_on(const std::string& path, const std::vector<std::string>& children,
                    long long split_calculations) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "E") break;
        lines.push_back(line);
    }
    const int result_at = parameter_position("search_result");
    if (lines.size() < 2 || lines[1].rfind("P ", 0) != 0 || result_at < 0) {
        say(path + ": cannot mark it handed on (not a state)");
        return false;
    }
    std::istringstream f(lines[1].substr(2));
    std::vector<std::string> values;
    for (std::string v; f >> v;) values.push_back(v);
    if (static_cast<int>(values.size()) != PARAM_COUNT) return false;
    values[static_cast<size_t>(result_at)] = "3"; // every possibility tried, here
    std::string p = "P";
    for (const std::string& v : values) {
        p += ' ';
        p += v;
    }
    lines[1] = p;
    if (!sync_tracked_outputs()) {
        say("cannot sync the output to disk");
        return false;
    }
    std::string text;
    for (const std::string& l : lines) {
        const char kind = l.empty() ? ' ' : l[0];
        if (kind == 'S' || kind == 'F' || kind == 'K' || kind == 'k' || kind == 'W' ||
            kind == 'H' || kind == 'O' || kind == 'G' || kind == 'L' || kind == 'g')
            continue;
        // The runs' calculations and the hand-on split's, which no new piece records.
        if (l.rfind("T ", 0) == 0) {
            text += "T " +
                    std::to_string(std::strtoll(l.c_str() + 2, nullptr, 10) + split_calculations) +
                    "\n";
            continue;
        }
        text += l + "\n";
    }
    for (const OutputRecord& record : records_to_commit()) text += output_record_line(record);
    // The collection with the objects the hand-on's split found.
    text += collection_lines_to_commit();
    for (const std::string& child : children) text += "H " + child + "\n";
    text += "E\n";
    append_seal(text);
    std::string error;
    if (replace_file_with_text(path, text, error) != REPLACE_DONE) {
        say(error);
        return false;
    }
    outputs_committed();
    return true;
}

} // namespace

int check_hand_on(const CliOptions& options) {
    if (!options.load_file.empty()) {
        // Its work is the new pieces'; running it again (and saving it) would drop their names.
        const std::vector<std::string> children = handed_on_to(options.load_file);
        if (!children.empty()) {
            say(options.load_file + " handed what it had left on to " +
                std::to_string(children.size()) + " piece" + (children.size() == 1 ? "" : "s") +
                " (" + children.front() + " ...): nothing is left to search in it");
            return EXIT_DONE;
        }
    }
    if (options.split_rest == 0) return -1;
    const std::string& state = options.dump_file;
    std::string stem = state;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".qrd") == 0)
        stem.resize(stem.size() - 4);
    // Pieces of a hand-on that was killed before the state was marked: the state still holds
    // their work, so they go (none was run: a run records its output in its piece).
    int removed = 0;
    for (const std::string& piece : pieces_of(stem + "-r")) {
        std::vector<OutputRecord> records;
        read_output_records(piece, records);
        if (!records.empty()) {
            say(piece + " was handed " + state + "'s work but " + state +
                " is not marked handed on, and the piece has been run: move one of them away");
            return EXIT_FAILED;
        }
        if (std::remove(piece.c_str()) == 0) ++removed;
    }
    if (removed > 0)
        say("note: removed " + std::to_string(removed) + " piece" + (removed == 1 ? "" : "s") +
            " of a hand-on of " + state + " that was killed before it was done");
    return -1;
}

std::vector<std::string> handed_on_to(const std::string& state_path) {
    std::vector<std::string> children;
    // Only a regular file is opened: a FIFO would wait for a writer (the loader refuses it).
    struct stat info {};
    if (stat(state_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return children;
    std::ifstream in(state_path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "E") break;
        if (line.rfind("H ", 0) == 0) children.push_back(line.substr(2));
    }
    return children;
}

int split_rest(CliRun& run, const CliOptions& options) {
    const std::string& state = options.dump_file;
    std::string stem = state;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".qrd") == 0)
        stem.resize(stem.size() - 4);
    CliOptions split = options;
    split.load_file = state;
    split.dump_file.clear();
    split.time_limit = 0;
    split.split_rest = 0;
    split.split_count = options.split_rest;
    split.split_prefix = stem + "-r";
    split.split_subtrees = HAND_ON_SUBTREES_PER_PIECE;
    // On the run's own threads (one unless --threads says otherwise), not on every core: the
    // other workers of the round are still searching.
    split.threads = options.threads_given ? options.threads : 1;
    split.threads_given = true;
    // Pieces of an earlier hand-on that was killed before the mark are no one's: replaced.
    split.force = true;
    const int status = split_state_file(run, split);
    if (status != EXIT_DONE) return status;
    // The hand-on's split may have found objects: the collection is written again before the
    // state is marked, since a marked state is not run again (a kill between the two leaves the
    // state as it was, whose run writes the collection again).
    if (!write_collection(run.object_log)) return EXIT_FAILED;
    const std::vector<std::string> children = pieces_of(split.split_prefix);
    if (!mark_handed_on(state, children, run.guard.split_calculations)) return EXIT_FAILED;
    say(state + " handed on what was left to " + std::to_string(children.size()) + " piece" +
        (children.size() == 1 ? "" : "s") +
        (children.empty() ? "" : " (" + children.front() + " ...)"));
    return EXIT_DONE;
}
