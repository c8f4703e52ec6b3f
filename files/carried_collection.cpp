// SPDX-License-Identifier: MIT
#include "files/carried_collection.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <mutex>

#include "files/file_paths.h"

namespace {

// Writes a collection of objects as tagged text lines, reads such lines back, and keeps the text
// of one running collection in memory. The running part gathers the objects' lines and their count
// under carried_mutex; its header line is made only when the record is asked for, because the
// count stands in front of the objects. carry_collection has to come before carry_collected, which
// drops objects while nothing is carried. Reading gathers each object's RLE lines first and parses
// them once the scan is over and the count agrees.
constexpr size_t LABEL_CHARS_PER_LINE = 200;

// The lines of one object: its label, then its generation 0 as RLE (live cells only: the
// collection draws nothing else), each RLE line behind "g ".
std::string entry_lines(const CollectEntry& entry) {
    std::string label = entry.label;
    // A line break inside a label would end the G line early, and the reader would take the rest
    // for a line of its own.
    std::replace(label.begin(), label.end(), '\n', ' ');
    std::replace(label.begin(), label.end(), '\r', ' ');
    // A label (an apgcode) may be longer than a state's line may be: the rest goes on L lines.
    std::string text = "G " + label.substr(0, LABEL_CHARS_PER_LINE) + "\n";
    // A label of 450 characters gives a G line with 200 and two L lines with 200 and 50, which the
    // reader joins again.
    for (size_t at = LABEL_CHARS_PER_LINE; at < label.size(); at += LABEL_CHARS_PER_LINE)
        text += "L " + label.substr(at, LABEL_CHARS_PER_LINE) + "\n";
    Pattern live = entry.pattern;
    for (uint8_t& cell : live.cells)
        if (cell != PAT_ON) cell = PAT_OFF;
    const std::string rle = rle_text(live, BlockText{});
    size_t at = 0;
    while (at < rle.size()) {
        size_t end = rle.find('\n', at);
        if (end == std::string::npos) end = rle.size();
        text += "g ";
        text.append(rle, at, end - at);
        text += '\n';
        // Steps over the line feed; when the last line has none, end is the size of the text and
        // this ends the loop.
        at = end + 1;
    }
    return text;
}

std::string header_line(size_t count, const std::string& rule) {
    return "O " + std::to_string(count) + (rule.empty() ? "" : " " + rule) + "\n";
}

// Guarded by carried_mutex: objects are collected from any thread of a threaded run.
std::mutex carried_mutex;
std::string carried_state; // save target of the state that carries the collection
bool carrying = false;
size_t carried_count = 0;
std::string carried_rule;
std::string carried_body; // the objects' lines, in their order

} // namespace

std::string carried_collection_lines(const CarriedCollection& collection) {
    std::string text = header_line(collection.entries.size(), collection.rule);
    for (const CollectEntry& entry : collection.entries) text += entry_lines(entry);
    return text;
}

bool read_carried_collection(const std::string& state_path, CarriedCollection& collection,
                             std::string& error) {
    collection = CarriedCollection{};
    // Only a regular file is opened: a FIFO would wait for a writer (the loader refuses it).
    struct stat info {};
    if (stat(state_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
    std::ifstream in(state_path, std::ios::binary);
    if (!in) return true;
    long long declared = -1;
    // Grows together with collection.entries on each G line, so index i means the same object in
    // both.
    std::vector<std::string> texts; // each object's RLE
    std::string line;
    int number = 0;
    auto damaged = [&](const std::string& what) {
        error = "State file “" + state_path + "”, line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "E") break; // the first state only
        if (line.size() < 2 || line[1] != ' ') continue;
        if (line[0] == 'O') {
            const char* pos = line.c_str() + 2;
            const char* end = line.c_str() + line.size();
            const auto [next, ec] = std::from_chars(pos, end, declared);
            // The count must end the line or be followed by a blank: “O 12 B3/S23” gives 12 and
            // the rule after the blank, while “O 12x” is refused.
            if (ec != std::errc() || declared < 0 || (next != end && *next != ' '))
                return damaged("a collection record reads O COUNT RULE");
            collection.recorded = true;
            collection.rule = next == end ? "" : std::string(next + 1, end);
        } else if (line[0] == 'G') {
            if (!collection.recorded) return damaged("a collected object before the O line");
            collection.entries.push_back({Pattern{}, line.substr(2)});
            texts.emplace_back();
        } else if (line[0] == 'L') {
            if (texts.empty()) return damaged("a collected object's label before its G line");
            collection.entries.back().label += line.substr(2);
        } else if (line[0] == 'g') {
            if (texts.empty()) return damaged("a collected object's cells before its G line");
            texts.back() += line.substr(2) + "\n";
        }
    }
    if (!collection.recorded) return true;
    // Finds a record that lost whole objects, which would otherwise parse without complaint: O 3
    // followed by two G lines is refused.
    if (static_cast<long long>(collection.entries.size()) != declared) {
        error = "State file “" + state_path + "”: its collection record counts " +
                std::to_string(declared) + " objects but holds " +
                std::to_string(collection.entries.size());
        return false;
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        PatternFile read;
        std::string why;
        if (!read_pattern_text(texts[i], read, why) || read.format != FORMAT_RLE) {
            error = "State file “" + state_path + "”: collected object " + std::to_string(i + 1) +
                    " is damaged (" + (why.empty() ? "not RLE" : why) + ")";
            return false;
        }
        collection.entries[i].pattern = read.pattern;
    }
    return true;
}

void carry_collection(const std::string& state_path) {
    std::lock_guard lock(carried_mutex);
    // The path is stored as save_target gives it, and carries_collection puts its own argument
    // through the same call before comparing.
    carried_state = save_target(state_path);
    carrying = true;
    carried_count = 0;
    carried_rule.clear();
    carried_body.clear();
}

bool carries_collection(const std::string& state_path) {
    std::lock_guard lock(carried_mutex);
    return carrying && save_target(state_path) == carried_state;
}

void carry_collected(const CollectEntry& entry, const std::string& rule) {
    std::lock_guard lock(carried_mutex);
    if (!carrying) return;
    // An empty rule leaves the earlier one standing, so the header shows the last rule that was
    // given.
    if (!rule.empty()) carried_rule = rule;
    carried_body += entry_lines(entry);
    ++carried_count;
}

std::string collection_lines_to_commit() {
    std::lock_guard lock(carried_mutex);
    if (!carrying) return "";
    return header_line(carried_count, carried_rule) + carried_body;
}

void stop_carrying_collection() {
    std::lock_guard lock(carried_mutex);
    carrying = false;
    carried_state.clear();
    carried_count = 0;
    carried_rule.clear();
    carried_body.clear();
}
