// SPDX-License-Identifier: MIT
#include "tests/support/golly.h"

#include "tests/support/macrocell.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// Holds the one path shared by scratch_directory, which fills it, and the exit handler, which
// captures nothing and so reaches it through this function.
std::string& scratch_name() {
    static std::string dir;
    return dir;
}

// One directory per test process for bgolly's files, removed when the process ends.
std::string scratch_directory() {
    std::string& dir = scratch_name();
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qrv-golly-XXXXXX";
        // mkdtemp rewrites the X's in place, so it needs a writable, null-terminated buffer of its
        // own.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        // dir is still empty here, which golly_run reports as an error; the next call tries again.
        if (!mkdtemp(name.data())) return dir;
        dir = name.data();
        // Registered after scratch_name has built its static string, so at exit the handler runs
        // before that string is destroyed.
        std::atexit([] {
            std::string command = "rm -rf '" + scratch_name() + "'";
            if (std::system(command.c_str()) != 0) return;
        });
    }
    return dir;
}

// Needs at least one cell, since the bounds start from cells.begin(); golly_run returns earlier
// for an empty set. top and left hand back the corner, which the RLE text does not keep.
std::string rle_of(const CellSet& cells, int& top, int& left) {
    top = cells.begin()->first, left = cells.begin()->second;
    int bottom = top, right = left;
    for (auto [r, c] : cells) {
        top = std::min(top, r), bottom = std::max(bottom, r);
        left = std::min(left, c), right = std::max(right, c);
    }
    std::ostringstream out;
    out << "x = " << right - left + 1 << ", y = " << bottom - top + 1 << ", rule = B3/S23\n";
    int written = 0;
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            // Written without run counts: cells (1, 1) and (2, 2) become "ob$bo!".
            out << (cells.count({r, c}) ? 'o' : 'b');
            if (++written % 70 == 0) out << '\n';
        }
        out << (r == bottom ? '!' : '$');
    }
    out << '\n';
    return out.str();
}

// Expects in.rle in dir already. The output name carries the generation count, so runs for 0 and
// for n leave separate files and written_rule can pick the one it wants.
bool run_to(const std::string& dir, const std::string& rule, int generations, CellSet& out,
            std::string& error) {
    std::string result = dir + "/out" + std::to_string(generations) + ".mc";
    // Removes the result of an earlier run, so that a run that writes nothing cannot pass off old
    // cells as its answer.
    std::remove(result.c_str());
    std::string command = "bgolly -a HashLife -q -q -m " + std::to_string(generations) + " -r '" +
                          rule + "' -o " + result + " " + dir + "/in.rle >" + dir + "/log.txt 2>&1";
    if (std::system(command.c_str()) != 0 || !read_macrocell(result, out)) {
        std::ifstream log(dir + "/log.txt");
        std::stringstream text;
        text << log.rdbuf();
        error = "bgolly failed on rule " + rule + ": " + text.str();
        return false;
    }
    return true;
}

} // namespace

bool golly_available() {
    return std::system("command -v bgolly >/dev/null 2>&1") == 0;
}

bool golly_run(const CellSet& cells, const std::string& rule, int generations, CellSet& out,
               std::string& error) {
    std::string dir = scratch_directory();
    if (dir.empty()) {
        error = "no scratch directory";
        return false;
    }
    if (cells.empty()) {
        out.clear();
        return true;
    }
    int top, left;
    {
        // The inner block closes the file, which flushes it before bgolly opens it.
        std::ofstream in(dir + "/in.rle");
        in << rle_of(cells, top, left);
    }
    // Golly places the pattern where it likes; generation 0 tells where.
    CellSet start, end;
    if (!run_to(dir, rule, 0, start, error) || !run_to(dir, rule, generations, end, error))
        return false;
    if (start.empty()) {
        error = "bgolly lost the pattern";
        return false;
    }
    // The offset has to come from generation 0, because the pattern's corner may move later. If
    // cells start at (1, 1) and start at (-2, -2), all of end moves by (3, 3).
    int golly_top = start.begin()->first, golly_left = start.begin()->second;
    for (auto [r, c] : start)
        golly_top = std::min(golly_top, r), golly_left = std::min(golly_left, c);
    out = shifted(end, top - golly_top, left - golly_left);
    return true;
}

bool golly_map(const std::string& rule, NeighbourhoodMap& next, std::string& error) {
    // Each neighbourhood as a 3x3 block with its centre at (4 * row + 1, 4 * column + 1); a
    // centre sees no other block, so its next state is the rule's entry.
    CellSet cells;
    // The blocks fill 16 rows of 32. Index 33 (binary 000100001) has its centre at (5, 5) and sets
    // W at (5, 4) and SE at (6, 6).
    for (int index = 0; index < 512; ++index) {
        int r0 = 4 * (index / 32) + 1, c0 = 4 * (index % 32) + 1;
        for (int bit = 0; bit < 9; ++bit) {
            if ((index >> (8 - bit)) & 1) cells.insert({r0 + bit / 3 - 1, c0 + bit % 3 - 1});
        }
    }
    CellSet after;
    if (!golly_run(cells, rule, 1, after, error)) return false;
    for (int index = 0; index < 512; ++index)
        next[size_t(index)] = uint8_t(after.count({4 * (index / 32) + 1, 4 * (index % 32) + 1}));
    return true;
}

namespace {

// The rule line of the file Golly wrote last for `generations`.
bool written_rule(const std::string& dir, int generations, std::string& canonical,
                  std::string& error) {
    std::ifstream in(dir + "/out" + std::to_string(generations) + ".mc");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#R ", 0) == 0) {
            canonical = line.substr(3);
            return true;
        }
    }
    error = "no rule line in Golly's output";
    return false;
}

} // namespace

bool golly_read(const std::string& rule, NeighbourhoodMap& next, std::string& canonical,
                std::string& error) {
    // The order matters: the last run of golly_map leaves out1.mc, and written_rule takes the rule
    // line from that file.
    return golly_map(rule, next, error) && written_rule(scratch_directory(), 1, canonical, error);
}

bool golly_rule_text(const std::string& rule, std::string& canonical, std::string& error) {
    std::string dir = scratch_directory();
    {
        std::ofstream in(dir + "/in.rle");
        in << "x = 1, y = 1, rule = B3/S23\no!\n";
    }
    CellSet ignored;
    // Generation 0 is enough, since only the rule line of the output is wanted and the cells are
    // dropped.
    return run_to(dir, rule, 0, ignored, error) && written_rule(dir, 0, canonical, error);
}
