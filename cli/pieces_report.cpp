// SPDX-License-Identifier: MIT
#include "cli/pieces_report.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/run.h"
#include "engine/rule_text.h"
#include "engine/rules.h"
#include "engine/settings.h"
#include "files/committed_output.h"
#include "files/dump_file.h"
#include "files/file_paths.h"
#include "files/object_info.h"
#include "files/object_output.h"
#include "files/rle.h"
#include "files/run_lock.h"

namespace {

// Reports on the pieces of a split search and merges their objects, working from the files alone.
// A split's list has two forms, unfinished and finished, each with its writer and reader here.
// Status and merge both call expand_files, which turns lists into piece names, and then
// read_pieces, which reads the state files, follows the pieces they were handed on to and refuses
// a mix of searches. Outputs are read only up to their recorded byte count and cut into objects by
// object_blocks; status counts these, merge drops the duplicates and writes the rest.
constexpr const char* LIST_HEADING = "quorvex-pieces 1";
// The second line of the list while its split runs.
constexpr const char* UNFINISHED_LINE = "splitting";
// A finished list's records of the split's output where the split began and ended (W lines).
constexpr const char* BEGAN_PREFIX = "split-began ";
constexpr const char* ENDED_PREFIX = "split-ended ";
// A finished list's record of the calculations made before the pieces: the split run's own and
// those of the runs of the state it split.
constexpr const char* CALCULATIONS_PREFIX = "split-calculations ";
// A finished list's record of what its objects are (period, rotation, flip, rule), for a split
// that ended the whole search and lists no piece to read them from.
constexpr const char* SEARCH_PREFIX = "split-search ";

// Messages go to standard error, so that standard output holds nothing but the report, the JSON or
// the list of pieces.
void say(const std::string& text) {
    std::fprintf(stderr, "quorvex-cli: %s\n", text.c_str());
}

// Whether an RLE or plaintext block is a later generation of an object written with
// --all-generations (its name ends ", generation G of N", G > 0): the object is its generation 0.
bool later_generation(const std::string& block) {
    // The first name line decides for the whole block: one without the suffix gives false at once,
    // and so does a block with no name line.
    std::istringstream in(block);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#N ", 0) != 0 && line.rfind("!Name:", 0) != 0) continue;
        // The last match is taken, since the name itself may hold the same words. In "#N ship,
        // generation 3 of 4" the digits are "3" and the answer is true; with "0" it is false.
        const size_t at = line.rfind(", generation ");
        if (at == std::string::npos) return false;
        const size_t digits = at + std::strlen(", generation ");
        const size_t end = line.find(" of ", digits);
        // Anything but digits before " of " means that the words belong to an ordinary name, so
        // the block is kept as an object.
        if (end == std::string::npos || end == digits ||
            line.find_first_not_of("0123456789", digits) != end)
            return false;
        return line.substr(digits, end - digits) != "0";
    }
    return false;
}

// The object blocks of an output's committed part, told apart by the format they are in.
std::vector<std::string> object_blocks(const std::string& text) {
    std::vector<std::string> blocks;
    std::istringstream in(text);
    std::string line, block;
    if (!text.empty() && text[0] == '{') { // JSON lines: the block is its "rle" field
        while (std::getline(in, line)) {
            // The marker is 7 characters long, so the value starts at at + 7 and runs to the first
            // quote that is not escaped. A line without the field adds no block.
            const size_t at = line.find("\"rle\":\"");
            if (at == std::string::npos) continue;
            std::string rle;
            for (size_t i = at + 7; i < line.size() && line[i] != '"'; ++i) {
                // Undoes the escapes: an escaped n becomes a line break and any other escaped
                // character stands for itself, so an escaped quote does not end the value.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    ++i;
                    rle += line[i] == 'n' ? '\n' : line[i];
                } else {
                    rle += line[i];
                }
            }
            blocks.push_back(rle);
        }
        return blocks;
    }
    // The remaining formats differ in how a block ends: RLE at its '!', text at two lines of a
    // single dot, and cells only where the next name line or the end of the text comes.
    const PatternFormat format = detect_pattern_format(text);
    const auto add = [&blocks](const std::string& b) {
        if (!later_generation(b)) blocks.push_back(b);
    };
    while (std::getline(in, line)) {
        // Cells have no end mark, so a new name line closes the block before it. The test for an
        // empty block keeps the first name line from adding a block of nothing.
        if (format == FORMAT_CELLS && line.rfind("!Name:", 0) == 0 && !block.empty()) {
            add(block);
            block.clear();
        }
        // A lone "#" is skipped only between objects; inside a block it is kept as a row.
        if (format == FORMAT_TEXT && line == "#" && block.empty()) continue;
        // --all-generations draws every generation side by side: generation 0 comes first.
        if (format == FORMAT_TEXT) line = line.substr(0, line.find(" ... "));
        block += line + "\n";
        // Lines that begin with '#' are passed over, since a '!' in a name or a comment does not
        // end the pattern.
        const bool rle_end = format == FORMAT_RLE && !line.empty() && line[0] != '#' &&
                             line.find('!') != std::string::npos;
        const bool text_end = format == FORMAT_TEXT && block.size() >= 4 &&
                              block.compare(block.size() - 4, 4, ".\n.\n") == 0;
        if (rle_end || text_end) {
            // Takes off the two dot lines, 4 characters with their line breaks, so the block holds
            // only the rows of the picture.
            if (text_end) block.resize(block.size() - 4);
            add(block);
            block.clear();
        }
    }
    // Leftover lines make an object only in cells. An RLE block without its '!' or a text block
    // without its two dots is incomplete and is dropped.
    if (!block.empty() && format == FORMAT_CELLS) add(block);
    return blocks;
}

// The two dot lines are the end mark that object_blocks looks for in text, so the objects of a
// merged file stay apart.
std::string text_block(const Pattern& p) {
    return picture_of(p) + ".\n.\n";
}

// The objects in the committed part of an output (0 when it cannot be read).
long long committed_objects(const OutputRecord& record) {
    // Reads just the recorded number of bytes and leaves what follows, which no save has
    // committed. A file shorter than its record gives 0, not a partial count.
    std::ifstream in(record.path, std::ios::binary);
    std::string text(static_cast<size_t>(record.bytes), '\0');
    in.read(text.data(), record.bytes);
    if (in.gcount() != record.bytes) return 0;
    return static_cast<long long>(object_blocks(text).size());
}

// What a state file says of its search, read from its lines alone (no search is set up).
struct PieceInfo {
    std::string file;
    // Shown as the number of subtrees in the status report.
    int states = 0;
    bool finished = false;       // every state has nothing left to try
    long long objects = 0;       // objects in the committed part of its outputs
    long long calculations = -1; // of every run up to its last save; -1: not recorded
    std::string search_key;      // the same for every piece of one search
    // Taken from the first state of the file only, like the children, the calculations, the rule,
    // the period, the rotation and the flip.
    std::vector<OutputRecord> outputs;
    std::vector<std::string> children; // the pieces it was handed on to (--split-rest)
    std::string rule;
    int period = 1, rotation = 0, flip = 0;
    // It can also be "handed on". A live lock comes before everything else, so this may say
    // running while finished is already true.
    std::string state_text; // fresh, running, stopped, finished
    // For a piece handed on, it tells how many pieces took it over; in the other states it stays
    // empty.
    std::string where;      // who runs it
};

// Reads and checks every state of the file (each sealed by its checksum). False after a message.
bool read_piece(const std::string& path, PieceInfo& info) {
    info = PieceInfo{};
    info.file = path;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        say(path + ": not a regular file that can be read");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        // The carriage return goes before the checksum is taken, so a file whose line ends were
        // turned into CR LF still matches its seal.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (lines.empty() || lines[0].rfind("V ", 0) != 0) {
        say(path + ": not a state file (it does not begin with a version line)");
        return false;
    }
    const int result_at = parameter_position("search_result");
    const int gens_at = parameter_position("gen_count");
    const int rotation_at = parameter_position("trans_rotation");
    const int flip_at = parameter_position("trans_flip");
    // Starts true and is cleared by any state with work left, so it holds at the end only if no
    // state cleared it.
    info.finished = true;
    size_t i = 0;
    while (i < lines.size()) {
        if (lines[i].rfind("V ", 0) != 0) {
            say(path + ":" + std::to_string(i + 1) + ": only another state may follow a state");
            return false;
        }
        // start is 0 for the first state alone; the tests of it below pick out what is taken from
        // that state and not from later ones.
        const size_t start = i;
        // The checksum begins afresh for each state and covers its lines from the V line to the E
        // line, each with one line break added back.
        uLong crc = crc32_z(0L, Z_NULL, 0);
        std::string key;
        bool in_grid = false;
        for (; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(l.data()), l.size());
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>("\n"), 1);
            // Tested after the line went into the checksum, because the seal covers the end line
            // too. i stays on this line for the check after the loop.
            if (l == "E") break;
            if (l.rfind("P ", 0) == 0) {
                std::istringstream f(l.substr(2));
                std::vector<long long> values;
                long long v = 0;
                while (f >> v) values.push_back(v);
                // The values are looked up by position below, so a line with too many or too few
                // numbers is refused before one of them is used.
                if (static_cast<int>(values.size()) != PARAM_COUNT) {
                    say(path + ":" + std::to_string(i + 1) + ": a damaged parameter line");
                    return false;
                }
                const long long result = values[static_cast<size_t>(result_at)];
                // One state with any other result leaves the whole file unfinished, whatever the
                // states around it say.
                if (result != 1 && result != 3) info.finished = false;
                // What the user chose makes the search; the search's own state does not.
                for (int p = 0; p < PARAM_COUNT; ++p) {
                    // A parameter without a setting entry goes into the key as well; left out are
                    // only those whose entry says that they are not the user's.
                    const SettingInfo* setting = parameter_setting(p);
                    if (setting == nullptr || setting->access == ACCESS_USER)
                        key += std::to_string(values[static_cast<size_t>(p)]) + " ";
                }
                if (start == 0) {
                    info.period = static_cast<int>(values[static_cast<size_t>(gens_at)]);
                    info.rotation = static_cast<int>(values[static_cast<size_t>(rotation_at)]);
                    info.flip = static_cast<int>(values[static_cast<size_t>(flip_at)]);
                }
            } else if (l.rfind("R ", 0) == 0) {
                // The rule and the drawn rows after it go into the key, each behind a bar, so two
                // searches with the same settings still differ when one drawn cell does.
                key += "|" + l;
                if (start == 0) info.rule = l.substr(2);
                in_grid = true;
            } else if (l.empty() || l[0] < 'A') {
                // Lines that begin below 'A', such as digits, dots and blanks, count as grid rows
                // only after an R line; elsewhere they are passed over.
                if (in_grid) key += "|" + l; // the drawn grid
            } else {
                // Any other line that begins with a letter ends the grid, so rows after it stay
                // out of the key.
                in_grid = false;
                OutputRecord record;
                if (start == 0 && l[0] == 'W' && parse_output_record(l.c_str(), record))
                    info.outputs.push_back(record);
                if (start == 0 && l.rfind("H ", 0) == 0) info.children.push_back(l.substr(2));
                if (start == 0 && l.rfind("T ", 0) == 0)
                    info.calculations = std::strtoll(l.c_str() + 2, nullptr, 10);
            }
        }
        // The loop ran out of lines before an E line, as in a file that was cut short.
        if (i >= lines.size()) {
            say(path + ": damaged: the state that begins on line " + std::to_string(start + 1) +
                " has no end line");
            return false;
        }
        ++i; // the end line
        char seal[16];
        std::snprintf(seal, sizeof seal, "C %08lx", crc);
        // The C line is optional: a state without one is accepted as read, but one that is there
        // must equal the computed seal to the last character.
        if (i < lines.size() && lines[i].rfind("C ", 0) == 0) {
            if (lines[i] != seal) {
                say(path + ": damaged: the checksum on line " + std::to_string(i + 1) +
                    " does not match the state above it");
                return false;
            }
            ++i;
        }
        // The first state's key stands for the whole file when read_pieces compares searches.
        if (info.states == 0) info.search_key = key;
        ++info.states;
    }
    for (const OutputRecord& record : info.outputs) info.objects += committed_objects(record);
    // A lock held by a live run says where it runs; an unfinished state that no run has
    // started (it records no output yet) is fresh.
    LockHolder holder;
    std::string error;
    // The order of these tests matters: a live lock wins over children, and children win over a
    // finished state. A lock whose holder is no longer alive does not make the piece running.
    if (read_lock(lock_path_for(path), holder, error) && lock_holder_alive(holder)) {
        info.state_text = "running";
        info.where = holder_text(holder);
    } else if (!info.children.empty()) {
        info.state_text = "handed on";
        info.where = "to " + std::to_string(info.children.size()) + " piece" +
                     (info.children.size() == 1 ? "" : "s");
    } else if (info.finished) {
        info.state_text = "finished";
    } else {
        // A run that commits only its collection (output to a terminal) records no output, but
        // its calculations.
        info.state_text = info.outputs.empty() && info.calculations < 0 ? "fresh" : "stopped";
    }
    return true;
}

// The files named: state files, and the lists a split writes (their pieces and split output).
// split_calculations: the sum of what the lists record of their splits' calculations (-1: none);
// split_search: what a list records its objects are, and split_search_list which list said so.
bool expand_files(const std::vector<std::string>& named, std::vector<std::string>& pieces,
                  std::vector<OutputRecord>& split_outputs, long long& split_calculations,
                  SplitSearch& split_search, std::string& split_search_list) {
    // -1 means that no list recorded a number. This differs from a recorded 0, which the report
    // does show.
    split_calculations = -1;
    bool list_read = false;
    for (const std::string& name : named) {
        struct stat info {};
        if (stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            pieces.push_back(name); // read_piece says what it is
            continue;
        }
        std::ifstream in(name);
        std::string first;
        // A file is a list only if its first line is exactly the heading. Any other regular file
        // is taken for a state file, and read_piece finds out whether it is one.
        if (in && std::getline(in, first) && first == LIST_HEADING) {
            list_read = true;
            std::string line;
            while (std::getline(in, line)) {
                // One unfinished list refuses the whole call, for status as for merge, since such
                // a list names no pieces yet.
                if (line == UNFINISHED_LINE) {
                    say(name + " is the list of a split that has not finished (it failed or was "
                               "killed, or still runs): run the same --split again, which "
                               "resumes it without doubling its objects");
                    return false;
                }
                if (line.rfind("piece ", 0) == 0) {
                    pieces.push_back(line.substr(6));
                } else if (line.rfind(CALCULATIONS_PREFIX, 0) == 0) {
                    const long long n =
                        std::strtoll(line.c_str() + std::strlen(CALCULATIONS_PREFIX), nullptr, 10);
                    // Adds up the lists while -1 still stands for none: lists that record 500 and
                    // 700 take it from -1 to 500 and then to 1200. A negative number in a list
                    // counts as 0.
                    split_calculations = std::max(split_calculations, 0LL) + std::max(n, 0LL);
                } else if (line.rfind("split-output ", 0) == 0) {
                    // The keyword with its blank is 13 characters long. The byte count comes first
                    // so that the path can be the rest of the line, with any blanks inside it.
                    std::istringstream f(line.substr(13));
                    OutputRecord record;
                    f >> record.bytes;
                    std::getline(f >> std::ws, record.path);
                    split_outputs.push_back(record);
                } else if (line.rfind(SEARCH_PREFIX, 0) == 0) {
                    std::istringstream f(line.substr(std::strlen(SEARCH_PREFIX)));
                    SplitSearch search;
                    // Taken over only when all four parts are there, so a damaged line leaves the
                    // search of an earlier list in place. With several good lines the last one
                    // wins.
                    if (f >> search.period >> search.rotation >> search.flip &&
                        std::getline(f >> std::ws, search.rule) && !search.rule.empty()) {
                        split_search = search;
                        split_search_list = name;
                    }
                }
            }
            continue;
        }
        pieces.push_back(name);
    }
    // A list of no pieces is that of a split that ended the whole search.
    if (pieces.empty() && !list_read) {
        say("no state files given");
        return false;
    }
    return true;
}

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        // A quote or a backslash gets a backslash in front, while control characters are left out
        // and not escaped. The cast below matters where char is signed: bytes from 0x80 up would
        // be negative and would be dropped with them.
        if (ch == '"' || ch == '\\') out += '\\';
        if (static_cast<unsigned char>(ch) < 0x20) continue;
        out += ch;
    }
    return out + "\"";
}

// Reads the pieces, and the pieces those handed on to, after them.
bool read_pieces(const std::vector<std::string>& named, std::vector<PieceInfo>& infos) {
    std::vector<std::string> files = named;
    // The list grows while it is walked, hence the index and not an iterator: children are added
    // at the end and read in their turn, and then their own children after them.
    for (size_t k = 0; k < files.size(); ++k) {
        const std::string file = files[k];
        PieceInfo info;
        if (!read_piece(file, info)) return false;
        // Each piece is compared with the first one read, which so decides what search the others
        // must belong to.
        if (!infos.empty() && info.search_key != infos.front().search_key) {
            say(file + " is a piece of another search than " + infos.front().file +
                " (its size, settings, rule or drawn cells differ): give the pieces of one search");
            return false;
        }
        // A child that is in the list already, named by the user or by another piece, is not added
        // again. So its objects are not counted twice, and pieces that name each other in a circle
        // do not keep the loop going.
        for (const std::string& child : info.children)
            if (std::find(files.begin(), files.end(), child) == files.end()) files.push_back(child);
        infos.push_back(std::move(info));
    }
    return true;
}

// A piece handed on is done once the pieces it was handed on to are; its objects are counted in
// theirs.
bool handed_on(const PieceInfo& p) {
    // The children are asked as well as the word, because a piece that is still running has the
    // word "running" even when it has children.
    return !p.children.empty() || p.state_text == "handed on";
}

} // namespace

std::string piece_list_heading() {
    return LIST_HEADING;
}

bool write_unfinished_piece_list(const std::string& list_path, const OutputRecord* start) {
    // The second line marks the split as not finished, and the readers of finished lists stop at
    // it. Without a start record the file holds just these two lines; read_unfinished_piece_list
    // then returns true with an empty start.
    std::string list = std::string(LIST_HEADING) + "\n" + UNFINISHED_LINE + "\n";
    if (start != nullptr) list += output_record_line(*start);
    std::string error;
    if (replace_file_with_text(list_path, list, error) == REPLACE_DONE) return true;
    say(error);
    return false;
}

bool read_unfinished_piece_list(const std::string& list_path, std::vector<OutputRecord>& start) {
    start.clear();
    std::ifstream in(list_path);
    std::string line;
    // Both of the first two lines must match, so a finished list gives false, as does a file that
    // cannot be read; start is empty in both cases.
    if (!in || !std::getline(in, line) || line != LIST_HEADING || !std::getline(in, line) ||
        line != UNFINISHED_LINE)
        return false;
    while (std::getline(in, line)) {
        OutputRecord record;
        if (parse_output_record(line.c_str(), record)) start.push_back(record);
    }
    return true;
}

bool write_piece_list(const std::string& list_path, const std::string& split_output,
                      long long split_output_bytes, const std::vector<std::string>& pieces,
                      const OutputRecord* began, const OutputRecord* ended, long long calculations,
                      const SplitSearch* search) {
    std::string list = std::string(LIST_HEADING) + "\n";
    // Lines that readers of earlier versions pass over.
    if (search != nullptr)
        list += SEARCH_PREFIX + std::to_string(search->period) + " " +
                std::to_string(search->rotation) + " " + std::to_string(search->flip) + " " +
                search->rule + "\n";
    // A negative count means not known: the line is left out, and expand_files then adds nothing
    // for this list.
    if (calculations >= 0) list += CALCULATIONS_PREFIX + std::to_string(calculations) + "\n";
    // The range is written only below an output and only with both ends, as the reader needs all
    // three to report it. The code relies on output_record_line to end its own line, since the
    // next prefix follows it directly.
    if (!split_output.empty()) {
        list += "split-output " + std::to_string(split_output_bytes) + " " + split_output + "\n";
        // Lines that readers of earlier versions pass over.
        if (began != nullptr && ended != nullptr)
            list += std::string(BEGAN_PREFIX) + output_record_line(*began) + ENDED_PREFIX +
                    output_record_line(*ended);
    }
    // The list may name no piece at all; merge then learns the period, rotation, flip and rule
    // from the search line above.
    for (const std::string& piece : pieces) list += "piece " + piece + "\n";
    std::string error;
    if (replace_file_with_text(list_path, list, error) == REPLACE_DONE) return true;
    say(error);
    return false;
}

// Returns false for an unfinished list and also for a finished one that names no output, so after
// true the output holds a path. Whether began and ended can be used is told by has_range alone.
bool read_finished_split_output(const std::string& list_path, std::string& output, bool& has_range,
                                OutputRecord& began, OutputRecord& ended) {
    output.clear();
    has_range = false;
    bool has_began = false, has_ended = false;
    std::ifstream in(list_path);
    std::string line;
    if (!in || !std::getline(in, line) || line != LIST_HEADING) return false;
    const size_t began_size = std::strlen(BEGAN_PREFIX), ended_size = std::strlen(ENDED_PREFIX);
    while (std::getline(in, line)) {
        if (line == UNFINISHED_LINE) return false;
        if (line.rfind("split-output ", 0) == 0) {
            std::istringstream f(line.substr(13));
            long long bytes = 0;
            f >> bytes;
            std::getline(f >> std::ws, output);
        } else if (line.rfind(BEGAN_PREFIX, 0) == 0) {
            has_began = parse_output_record(line.c_str() + began_size, began);
        } else if (line.rfind(ENDED_PREFIX, 0) == 0) {
            has_ended = parse_output_record(line.c_str() + ended_size, ended);
        }
    }
    // The range counts only if both records are of the file on the split-output line, because
    // positions in another file say nothing about where to cut this one.
    has_range = has_began && has_ended && began.path == output && ended.path == output;
    return !output.empty();
}

int run_status_mode(int argc, char** argv) {
    bool json = false, list = false;
    std::vector<std::string> named;
    // argv[1] is the mode itself, so its arguments start at 2. Whatever is not one of the two
    // switches is taken for a file name.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (std::strcmp(argv[i], "--pieces") == 0)
            list = true; // the pieces still to run, one a line, for a runner's next round
        else
            named.push_back(argv[i]);
    }
    std::vector<std::string> files;
    std::vector<OutputRecord> split_outputs;
    std::vector<PieceInfo> infos;
    long long split_calculations = -1;
    SplitSearch split_search;
    std::string split_search_list;
    if (!expand_files(named, files, split_outputs, split_calculations, split_search,
                      split_search_list) ||
        !read_pieces(files, infos))
        return 1;
    std::map<std::string, int> counts;
    long long objects = 0, calculations = 0;
    // to_finish leaves out the pieces handed on; counted is the number of pieces that recorded
    // their calculations.
    int to_finish = 0, counted = 0;
    // Every object committed so far: the split run's, and each piece's own (handed on or not).
    for (const OutputRecord& record : split_outputs) objects += committed_objects(record);
    for (const PieceInfo& p : infos) {
        ++counts[p.state_text];
        objects += p.objects;
        if (!handed_on(p)) ++to_finish;
        // A piece handed on counts its runs' calculations; the pieces it was handed on to, theirs.
        if (p.calculations >= 0) {
            calculations += p.calculations;
            ++counted;
        }
    }
    // The split run's own calculations, which its list records (a list of an earlier version,
    // or pieces named without their list, leave them out).
    if (split_calculations >= 0) calculations += split_calculations;
    // The calculations of the pieces that record them, and the split's.
    const std::string calculations_text =
        counted == 0 && split_calculations < 0
            ? std::string()
            : "; " + std::to_string(calculations) + " calculations" +
                  (counted < static_cast<int>(infos.size())
                       ? " in the " + std::to_string(counted) + " that record them"
                       : std::string()) +
                  (split_calculations >= 0
                       ? ", the split run's " + std::to_string(split_calculations) + " among them"
                       : std::string());
    // This goes by the word, so a running piece is not done even if its states have nothing left.
    // When one of 3 pieces was handed on to 2 more, 5 are read and to_finish is 4: the other 4
    // must be finished. With no pieces at all, 0 equals 0 and the search counts as done.
    const bool all_finished = counts["finished"] == to_finish;
    // Comes before the JSON branch, so --pieces wins when both switches are given. The exit status
    // can say unfinished though nothing was printed: a running piece whose states have nothing
    // left is not listed.
    if (list) {
        for (const PieceInfo& p : infos)
            if (!handed_on(p) && !p.finished) std::printf("%s\n", p.file.c_str());
        std::fflush(stdout);
        return all_finished ? 0 : EXIT_UNFINISHED;
    }
    if (json) {
        std::string out = "{\"pieces\":[";
        for (size_t k = 0; k < infos.size(); ++k) {
            const PieceInfo& p = infos[k];
            out += std::string(k ? "," : "") + "{\"file\":" + json_text(p.file) +
                   ",\"state\":" + json_text(p.state_text) +
                   ",\"objects\":" + std::to_string(p.objects) +
                   ",\"subtrees\":" + std::to_string(p.states);
            if (p.calculations >= 0) out += ",\"calculations\":" + std::to_string(p.calculations);
            // Only the first output is shown, while the object count covers all of the piece's
            // outputs.
            if (!p.outputs.empty())
                out += ",\"output\":" + json_text(p.outputs[0].path) +
                       ",\"committed_bytes\":" + std::to_string(p.outputs[0].bytes);
            if (!p.where.empty()) out += ",\"where\":" + json_text(p.where);
            out += "}";
        }
        out += "],\"total\":{\"pieces\":" + std::to_string(infos.size());
        // A state that no piece is in has no entry yet; counts[s] makes one with 0, so the five
        // keys are written each time.
        for (const char* s : {"fresh", "running", "stopped", "finished", "handed on"})
            out += ",\"" + std::string(s) + "\":" + std::to_string(counts[s]);
        out += ",\"objects\":" + std::to_string(objects);
        // The key is left out, not set to 0, when neither a piece nor a list recorded any
        // calculations.
        if (counted > 0 || split_calculations >= 0)
            out += ",\"calculations\":" + std::to_string(calculations);
        if (split_calculations >= 0)
            out += ",\"split_calculations\":" + std::to_string(split_calculations);
        out += std::string("},\"all_finished\":") + (all_finished ? "true" : "false") + "}\n";
        std::fputs(out.c_str(), stdout);
    } else {
        for (const PieceInfo& p : infos) {
            std::string line = p.file + "  " + p.state_text + ", " + std::to_string(p.objects) +
                               " object" + (p.objects == 1 ? "" : "s") + ", " +
                               std::to_string(p.states) + " subtree" + (p.states == 1 ? "" : "s");
            if (p.calculations >= 0)
                line += ", " + std::to_string(p.calculations) + " calculations";
            if (!p.outputs.empty())
                line += ", output " + p.outputs[0].path + " (" +
                        std::to_string(p.outputs[0].bytes) + " bytes committed)";
            if (!p.where.empty()) line += ", on " + p.where;
            std::printf("%s\n", line.c_str());
        }
        // The total leaves out the pieces handed on, which get a count of their own at the end if
        // there are any. The temporary strings behind c_str() live until printf returns.
        std::printf("Total: %d piece%s: %d finished, %d running, %d stopped, %d fresh; %lld "
                    "object%s%s%s\n",
                    to_finish, to_finish == 1 ? "" : "s", counts["finished"], counts["running"],
                    counts["stopped"], counts["fresh"], objects, objects == 1 ? "" : "s",
                    counts["handed on"] > 0
                        ? ("; " + std::to_string(counts["handed on"]) + " handed on").c_str()
                        : "",
                    calculations_text.c_str());
    }
    std::fflush(stdout);
    return all_finished ? 0 : EXIT_UNFINISHED;
}

int run_merge_mode(int argc, char** argv) {
    // Usage errors return 2, files that cannot be used 1, and pieces with work left
    // EXIT_UNFINISHED.
    if (argc < 4) {
        say("--merge needs an output and the pieces: --merge OUT [--partial] [--format F] FILE...");
        return 2;
    }
    const std::string out_path = argv[2];
    bool partial = false;
    std::string format_name;
    std::vector<std::string> named;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--partial") == 0) {
            partial = true;
        } else if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc) {
            format_name = argv[++i];
        } else {
            named.push_back(argv[i]);
        }
    }
    int format = OUTPUT_TEXT;
    // A --format name gets a dot in front and then goes the way of a file's extension: "rle"
    // becomes ".rle" and gives OUTPUT_RLE. Without --format the output's own ending decides, and
    // an unknown ending means text.
    const std::string by_name = format_name.empty() ? out_path : "." + format_name;
    // A dot in a folder name needs no test of its own: "runs.v2/merged" yields "v2/merged", which
    // matches no format.
    const size_t dot = by_name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : by_name.substr(dot + 1);
    if (extension == "rle") format = OUTPUT_RLE;
    if (extension == "cells") format = OUTPUT_CELLS;
    if (extension == "jsonl") format = OUTPUT_JSONL;
    // Only a format asked for by name can be refused. Text is also what remains when nothing
    // matched, so the word itself has to tell a wish for text from a misspelt name.
    if (!format_name.empty() && format == OUTPUT_TEXT && format_name != "text") {
        say("--format takes text, rle, cells or jsonl, not '" + format_name + "'");
        return 2;
    }
    std::vector<std::string> files;
    std::vector<OutputRecord> outputs;
    std::vector<PieceInfo> infos;
    long long split_calculations = -1;
    SplitSearch split_search;
    std::string split_search_list;
    if (!expand_files(named, files, outputs, split_calculations, split_search, split_search_list) ||
        !read_pieces(files, infos))
        return 1;
    int unfinished = 0;
    for (const PieceInfo& p : infos) {
        // Goes by the finished flag and not by state_text, so a piece whose states have nothing
        // left counts as done even while a run holds its lock.
        if (p.finished || handed_on(p)) {
            // Without a record nothing tells which file holds the objects, and the merge would
            // lack them. With --partial the message is given and the merge goes on.
            if (p.outputs.empty()) {
                say(p.file + " is finished but records no output (it was run without --dump and "
                             "--output, or by an earlier version): its objects cannot be found");
                if (!partial) return 1;
            }
        } else {
            ++unfinished;
            if (!partial) say(p.file + " is not finished (" + p.state_text + ")");
        }
        // Only what a save committed: objects after it are found again by the next run.
        if (p.finished || handed_on(p) || partial)
            outputs.insert(outputs.end(), p.outputs.begin(), p.outputs.end());
    }
    // Placed after the loop, so that each unfinished piece has been named before the merge gives
    // up.
    if (unfinished > 0 && !partial) {
        say(std::to_string(unfinished) + " piece" + (unfinished == 1 ? " is" : "s are") +
            " not finished: nothing merged (--partial merges what the finished ones and the "
            "saves of the others hold)");
        return EXIT_UNFINISHED;
    }
    // What the objects are: the pieces' search, or the one the list of a split that ended the
    // whole search records.
    if (infos.empty() && split_search.rule.empty()) {
        say("the lists name no piece and do not say what search their objects are of (a split "
            "of an earlier version that ended the whole search): its output holds them all");
        return 1;
    }
    const SplitSearch search = infos.empty()
                                   ? split_search
                                   : SplitSearch{infos.front().period, infos.front().rotation,
                                                 infos.front().flip, infos.front().rule};
    const std::string& search_file = infos.empty() ? split_search_list : infos.front().file;
    RuleRecord rule;
    std::string error, note;
    // The objects are classified under this rule, so a rule that cannot be read ends the merge
    // before an output is opened.
    if (!parse_rule_text(search.rule, rule, error, note)) {
        say(search_file + ": its rule cannot be read: " + error);
        return 1;
    }
    RuleMap map{};
    std::copy(std::begin(rule.next), std::end(rule.next), map.begin());
    ObjectHints hints;
    hints.period = search.period;
    // Packs both numbers into one value: rotation 3 and flip 1 give 7. Different pairs stay
    // different as long as the rotation is from 0 to 3.
    hints.transform = Orientation(search.rotation + 4 * search.flip);
    const std::string rule_text = canonical_text(rule);

    // Shared by all the outputs, so an object found by two pieces is kept once, from the output
    // that comes first. The outputs named in lists stand before those of the pieces.
    SeenSet seen;
    std::string merged;
    long long objects = 0;
    for (const OutputRecord& output : outputs) {
        std::ifstream in(output.path, std::ios::binary);
        if (!in) {
            say("cannot read " + output.path);
            return 1;
        }
        // Only the committed bytes are read, as in committed_objects, but a short file ends the
        // merge here where it counts as 0 there: the result would lack objects.
        std::string text(static_cast<size_t>(output.bytes), '\0');
        in.read(text.data(), output.bytes);
        if (in.gcount() != output.bytes) {
            say(output.path + " is shorter than the " + std::to_string(output.bytes) +
                " bytes recorded for it");
            return 1;
        }
        for (const std::string& block : object_blocks(text)) {
            PatternFile read;
            // One object that cannot be read ends the merge. The result is written only after both
            // loops, so the file at out_path is then still as it was.
            if (!read_pattern_text(block, read, error)) {
                say(output.path + ": an object that cannot be read: " + error);
                return 1;
            }
            CapturedObject object;
            object.gen0 = trimmed(read.pattern);
            object.generations = {object.gen0};
            object.rule = rule_text;
            object.census_rule = rule_census_name(rule);
            // The test for unknown cells goes first, so classify_object is not called for an
            // object that has any.
            object.classified =
                unknown_count(object.gen0) == 0 &&
                classify_object(object.gen0, map, hints, object.info, object.not_classified);
            // Counted before the test for duplicates, so that the last message can give both the
            // total and the distinct number.
            ++objects;
            // A classified object is recognised by the key made from its info, any other by its
            // shape, with a word in front that marks this kind of key.
            const std::string key =
                object.classified ? object_key(object.info) : "shape " + shape_key(object.gen0);
            if (!note_if_new(seen, key)) continue;
            merged += format == OUTPUT_TEXT ? text_block(object.gen0)
                                            : object_text(object, format, false);
        }
    }
    // The file is replaced even when no object was found, and then by an empty text.
    if (replace_file_with_text(out_path, merged, error) != REPLACE_DONE) {
        say(error.empty() ? "cannot write " + out_path : error);
        return 1;
    }
    std::fprintf(stderr, "%lld objects, %d distinct, from %zu piece%s%s: written to %s\n", objects,
                 distinct_count(seen), infos.size(), infos.size() == 1 ? "" : "s",
                 unfinished > 0 ? (" (" + std::to_string(unfinished) + " unfinished)").c_str() : "",
                 out_path.c_str());
    // A partial merge returns 0 as well; that some pieces were unfinished is told only by the
    // message above.
    return 0;
}
