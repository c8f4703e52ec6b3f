// SPDX-License-Identifier: MIT
// Small helpers shared by the tests of the files layer: scratch files and the state a load needs.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "files/object_output.h"
#include "tests/support/engine_driver.h"

// A scratch file name of this test process.
inline std::string scratch_path(const std::string& name) {
    return ::testing::TempDir() + "qrv_files_" + std::to_string(getpid()) + "_" + name;
}

inline std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void put_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline bool file_exists(const std::string& path) {
    return std::ifstream(path).good();
}

inline void set_state_file(const std::string& path) {
    settings.state_file_name = path;
}

// What Open state does before it reads: no search, the rule parsed and every counter of the
// search cleared.
inline void prepare_for_load() {
    release_cells(active_search());
    parse_rule(active_search(), settings.rule_string);
    clear_search_state(active_search());
    objects_written = 0;
}

// The small combine search of the files tests: a 4 x 4 still-life box with (1, 1) drawn ON and
// (2, 2) drawn OFF, combining solutions.
inline void set_combine_box() {
    reset_engine_for_test();
    settings.row_count = 4;
    settings.col_count = 4;
    settings.gen_count = 1;
    settings.combine_only = 1;
    mark_grid({"*???", "?.??", "????", "????"});
}

// Lines of a text, each with its line break.
inline std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

// A state file's text without its checksum lines (a C line after each state's end line).
inline std::string without_seals(const std::string& text) {
    std::string kept;
    for (const std::string& line : text_lines(text))
        if (line[0] != 'C') kept += line;
    return kept;
}

// The text with a fresh checksum line after each state, as the writer seals it: the CRC-32 of
// the state's lines from its V line on, each taken without its line break and ended by a line
// feed. Damage made on purpose then reaches the reader's line checks instead of being refused as
// damage by the checksum.
inline std::string resealed(const std::string& text) {
    std::string sealed, state;
    const auto close_state = [&] {
        if (state.empty()) return;
        uLong crc = crc32(0L, Z_NULL, 0);
        for (std::string line : text_lines(state)) {
            if (line.back() == '\n') line.pop_back();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            line += '\n';
            crc = crc32(crc, reinterpret_cast<const Bytef*>(line.data()), uInt(line.size()));
        }
        char seal[16];
        std::snprintf(seal, sizeof seal, "C %08lx\n", crc);
        sealed += state;
        if (sealed.back() != '\n') sealed += '\n';
        sealed += seal;
        state.clear();
    };
    for (const std::string& line : text_lines(without_seals(text))) {
        if (line[0] == 'V') close_state();
        state += line;
    }
    close_state();
    return sealed;
}

// Writes beyond this many bytes fail as on a full disk while it is alive.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};
