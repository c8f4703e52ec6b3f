// SPDX-License-Identifier: MIT
// Drives the engine end to end the way the search thread does, without the control layer, and
// reads back what it found as plain cell sets for the independent stepper.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/life.h"

struct Cell;
struct Search;

// Settings to their defaults, the recording sink, no observer, the stop flag clear (of the
// active search record, which every helper here works on unless it takes a record).
void reset_engine_for_test();

// Prepare without the control layer, through the program's prepare path, from the edited
// settings and view_grid into the active record. False (with the message recorded) when a step
// fails; the cells are released when the grid is inconsistent.
bool prepare_engine_search();
// Only the set-up, from the edited settings copied into the active record.
bool set_up_from_settings();
// The same for a box of the given size, with the other settings as they are.
bool prepare_box_search(int rows, int cols, int gens);

// The ON cells of one generation of the search area, read through find_cell.
CellSet generation_cells(Search& s, int gen);
CellSet generation_cells(int gen);
// Every generation 0..gen_count-1.
std::vector<CellSet> current_phases(Search& s);
std::vector<CellSet> current_phases();

// In a namespace of its own: the control layer has a FoundObject too, and a program that links
// both would otherwise have two types of one name (the linker keeps one destructor for both).
namespace test_support {
struct FoundObject {
    std::vector<CellSet> phases;
    uint64_t gen0_mask = 0;       // bit (r - 1) * cols + (c - 1), when rows * cols <= 64
    std::vector<CellSet> unknown; // per generation, cells still UNK (only excluded cells can be)
};
} // namespace test_support
using test_support::FoundObject;

struct SearchRun {
    bool prepared = false;
    bool finished = false; // the loop ran out of possibilities (false: stopped by the guard)
    int last_result = 0;
    bool decided_by_prepare = false; // the preparation pass left no cell to choose
    int rejected = 0;                // objects accept_object turned down
    std::vector<FoundObject> objects;
    std::vector<uint64_t> sorted_masks() const;
};

// Prepares and runs the search to its end, recording every accepted object, as the search
// thread does when it does not stop at objects. A watchdog asks the loop to stop when the search
// runs for more than guard_seconds, so a hang fails the test instead of blocking the run.
SearchRun run_engine_search(int guard_seconds = 30);
// The same search (the edited settings and view_grid) made and run to its end through the public
// API, on `threads` threads: the objects it reports, as the independent stepper reads them.
// prepared is false when the API refused the spec; rejected and decided_by_prepare stay unset.
SearchRun run_api_search(int threads = 1);
// Runs an already prepared search to its end.
SearchRun continue_engine_search(int guard_seconds = 30);
// The same for any prepared record (one per thread, say).
SearchRun continue_search_record(Search& s, int guard_seconds = 30);

// The edited settings' box: its size, period, wrap and symmetry.
void set_box_settings(int rows, int cols, int period, const WrapChoice& wrap, int symmetry);
// The wrap described by the current translation settings, for the stepper.
WrapChoice current_wrap_choice();
// "" when the object really is one of the current settings' box (see object_fault).
std::string search_object_fault(const FoundObject& object);

// Every cell state and flag of the current search area and every counter the setting and
// backing up keep, for before/after comparisons.
struct EngineSnapshot {
    std::vector<uint8_t> states;
    std::vector<uint8_t> chosen_flags;
    std::vector<int> near_counts;
    std::vector<int> counters;
    std::vector<const Cell*> stack;
    int setting_top = 0;
    int next_to_check = 0;
    const Cell* position = nullptr;
    bool operator==(const EngineSnapshot& other) const = default;
};
EngineSnapshot snapshot_engine();
// A readable account of the first differences, "" when equal.
std::string snapshot_difference(const EngineSnapshot& before, const EngineSnapshot& after);

// Marks the grid (generation 0 unless given) from a picture: '*' ON, '.' OFF, '?' unknown,
// 'x' excluded, 'f' frozen; the first character is row 1, column 1.
void mark_grid(const std::vector<std::string>& rows, int gen = 0);
