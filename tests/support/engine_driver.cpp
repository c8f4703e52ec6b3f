// SPDX-License-Identifier: MIT
#include "tests/support/engine_driver.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "api/quorvex.h"
#include "api/settings_spec.h"
#include "control/error_report.h"
#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "engine/setup.h"
#include "tests/support/test_sink.h"

namespace {

// Sets stop_requested when the search runs longer than its guard; ends early when released.
class Watchdog {
  public:
    // The guard runs on a thread of its own, started here, and holds a reference to the flag, so
    // the flag must outlive the Watchdog.
    Watchdog(std::atomic<bool>& stop_requested, int seconds)
        : thread_([this, seconds, &stop_requested] {
              std::unique_lock<std::mutex> lock(mutex_);
              // With a predicate, wait_for returns the value of done_ when it ends. It is false
              // just when the time ran out with no release, and a spurious wake-up goes back to
              // waiting.
              if (!cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
                  stop_requested = true;
              }
          }) {}
    ~Watchdog() {
        {
            // done_ changes under the mutex, so the thread cannot test it, miss the notification
            // and then sleep out the whole guard time.
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        // The join comes before the members are destroyed, because the thread still uses the mutex
        // and the condition variable until it returns.
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    // Declared last on purpose: members are built in declaration order, so the mutex, the
    // condition variable and done_ exist before the thread starts to use them.
    std::thread thread_;
};

// Enough for every exhaustive case; a runaway search stops here instead of eating memory.
constexpr size_t MAX_RECORDED_OBJECTS = 200000;

} // namespace

void reset_engine_for_test() {
    reset_settings_to_defaults();
    install_test_sink();
    Search& s = active_search();
    s.observer = nullptr;
    s.stop_requested = false;
}

// The && stops at the first failure, so the back end is installed just for a record that was
// prepared.
bool prepare_engine_search() {
    // Reported as the program reports it, so that the tests read the texts from the sink.
    return reported_ok(prepare_search_record(active_search(), settings, view_grid)) &&
           reported_ok(install_back_end(active_search()));
}

// Searches through the public interface with a search object of its own, not the active record,
// and converts the objects to the form the engine runs use. A failed make_search returns the run
// with prepared not set.
SearchRun run_api_search(int threads) {
    SearchRun run;
    std::vector<quorvex::Error> errors;
    quorvex::SearchPtr search =
        quorvex::make_search(spec_from_settings(settings, view_grid, threads), errors);
    if (!search) return run;
    run.prepared = true;
    struct Recorder : quorvex::SearchObserver {
        std::mutex mutex;
        std::vector<quorvex::FoundObject> objects;
        void object_found(const quorvex::Search&, const quorvex::FoundObject& o) override {
            // The lock keeps the list whole if objects are reported from more than one thread.
            std::lock_guard lock(mutex);
            objects.push_back(o);
        }
    } recorder;
    quorvex::Budget budget;
    budget.seconds = 60; // a hang fails the test instead of blocking the run
    const quorvex::RunResult r = quorvex::run(*search, budget, &recorder);
    // A run that ends for another reason, such as the spent budget, leaves finished false, so its
    // object list must not be taken as complete.
    run.finished = r.end == quorvex::RunEnd::FINISHED;
    const int cols = settings.col_count;
    const bool masks = settings.row_count * cols <= 64;
    for (const quorvex::FoundObject& o : recorder.objects) {
        FoundObject found;
        for (const auto& generation : o.generations) {
            CellSet live;
            // Positions from the interface count from 0, while a CellSet counts rows and columns
            // from 1.
            for (const quorvex::CellPosition& c : generation) live.insert({c.row + 1, c.col + 1});
            found.phases.push_back(live);
            // One empty set per generation keeps unknown parallel to phases.
            found.unknown.emplace_back();
        }
        // Bits are numbered as in BoxMask, here from zero-based positions: with 5 columns, row 1
        // and column 2 give bit 1 * 5 + 2 = 7, the bit of cell (2, 3) counted from 1. Boxes over
        // 64 cells do not fit, so their masks stay unset.
        if (masks && !o.generations.empty())
            for (const quorvex::CellPosition& c : o.generations[0])
                found.gen0_mask |= uint64_t{1} << (c.row * cols + c.col);
        run.objects.push_back(std::move(found));
    }
    return run;
}

// Copies the global settings into the active record and derives from the same values before the
// set-up reads them. Unlike prepare_engine_search, it installs no back end.
bool set_up_from_settings() {
    Search& s = active_search();
    s.settings = settings;
    s.derived = derive_settings(settings);
    return reported_ok(set_up_search(s));
}

// Cells that are OFF and cells still unknown are both left out, so the set alone cannot tell them
// apart.
CellSet generation_cells(Search& s, int gen) {
    CellSet live;
    for (int c = 1; c <= s.settings.col_count; ++c) {
        for (int r = 1; r <= s.settings.row_count; ++r) {
            if (find_cell(s, r, c, gen)->state == ON) live.insert({r, c});
        }
    }
    return live;
}
CellSet generation_cells(int gen) {
    return generation_cells(active_search(), gen);
}

std::vector<CellSet> current_phases(Search& s) {
    std::vector<CellSet> phases;
    for (int g = 0; g < s.settings.gen_count; ++g) phases.push_back(generation_cells(s, g));
    return phases;
}
std::vector<CellSet> current_phases() {
    return current_phases(active_search());
}

// Sorted to compare directly with the list from box_objects. Duplicates stay in, so an object
// found twice shows up as a mismatch.
std::vector<uint64_t> SearchRun::sorted_masks() const {
    std::vector<uint64_t> masks;
    for (const FoundObject& o : objects) masks.push_back(o.gen0_mask);
    std::sort(masks.begin(), masks.end());
    return masks;
}

SearchRun continue_engine_search(int guard_seconds) {
    return continue_search_record(active_search(), guard_seconds);
}

// Steps the record until it ends, the guard fires or the object limit is reached. finished is set
// just in the first case. The search state stays in the record, so a later call carries on from
// there.
SearchRun continue_search_record(Search& s, int guard_seconds) {
    SearchSettings& settings = s.settings;
    std::atomic<bool>& stop_requested = s.stop_requested;
    SearchRun run;
    run.prepared = true;
    // Cleared before the watchdog starts: a flag left from an earlier run would end the loop at
    // once, and clearing it later could wipe out the guard's own signal.
    stop_requested = false;
    Watchdog watchdog(stop_requested, guard_seconds);
    for (;;) {
        // A result that is already there, for example one left by a stopped call, is handled
        // before another step is made.
        if (s.own.search_result == RESULT_PENDING) s.own.search_result = run_search_step(s);
        // Tested before the result is used, so an object found just as the guard fires is not
        // recorded here. Its RESULT_FOUND stays in the record for the next call.
        if (stop_requested) break;
        if (s.own.search_result == RESULT_FOUND) {
            // Reset before the object is judged, so that the next pass steps on whether it is
            // accepted or rejected, and also after a break at the limit.
            s.own.search_result = RESULT_PENDING;
            if (!accept_object(s)) {
                ++run.rejected;
                continue;
            }
            FoundObject object;
            object.phases = current_phases(s);
            // Cells still undecided in an accepted object are listed per generation, since phases
            // holds just the ON ones.
            for (int g = 0; g < settings.gen_count; ++g) {
                CellSet open;
                for (int c = 1; c <= settings.col_count; ++c) {
                    for (int r = 1; r <= settings.row_count; ++r) {
                        if (find_cell(s, r, c, g)->state == UNK) open.insert({r, c});
                    }
                }
                object.unknown.push_back(open);
            }
            if (settings.row_count * settings.col_count <= 64) {
                for (auto [r, c] : object.phases[0]) {
                    object.gen0_mask |= uint64_t(1) << ((r - 1) * settings.col_count + c - 1);
                }
            }
            run.objects.push_back(std::move(object));
            count_solution(s);
            if (run.objects.size() >= MAX_RECORDED_OBJECTS) break;
            continue;
        }
        run.last_result = s.own.search_result;
        run.finished = true;
        break;
    }
    return run;
}

bool prepare_box_search(int rows, int cols, int gens) {
    settings.row_count = rows;
    settings.col_count = cols;
    settings.gen_count = gens;
    return prepare_engine_search();
}

// Prepares from the global settings and runs to the end or the guard. A failed preparation returns
// a default SearchRun.
SearchRun run_engine_search(int guard_seconds) {
    if (!prepare_engine_search()) return SearchRun{};
    // Read between preparing and running, so that it tells what preparation alone left behind.
    bool decided = active_search().search_position == nullptr;
    SearchRun run = continue_engine_search(guard_seconds);
    run.decided_by_prepare = decided;
    return run;
}

// Writes the global settings alone; the active record sees them at the next preparation or set-up.
void set_box_settings(int rows, int cols, int period, const WrapChoice& wrap, int symmetry) {
    settings.row_count = rows;
    settings.col_count = cols;
    settings.gen_count = period;
    settings.trans_rotation = wrap.rotation;
    settings.trans_flip = wrap.flip;
    settings.trans_x = wrap.dx;
    settings.trans_y = wrap.dy;
    settings.symmetry = symmetry;
}

// Read from the active record, not the globals, so a later change to the globals does not alter
// the wrap an object is checked against.
WrapChoice current_wrap_choice() {
    const SearchSettings& settings = active_search().settings;
    WrapChoice wrap;
    wrap.rotation = settings.trans_rotation;
    wrap.flip = settings.trans_flip;
    wrap.dx = settings.trans_x;
    wrap.dy = settings.trans_y;
    return wrap;
}

// Needs at least one phase, because generation 0 is taken from phases[0]. The box, wrap and rule
// come from the active record, so call it before another search is prepared there.
std::string search_object_fault(const FoundObject& object) {
    const SearchSettings& settings = active_search().settings;
    return object_fault(object.phases[0], settings.gen_count, current_wrap_choice(),
                        settings.row_count, settings.col_count, life_rule(settings.rule_string),
                        &object.phases);
}

// The order in which values are appended here is the layout snapshot_difference decodes by index;
// change both together.
EngineSnapshot snapshot_engine() {
    Search& s = active_search();
    const SearchSettings& settings = s.settings;
    EngineSnapshot snap;
    for (int g = 0; g < settings.gen_count; ++g) {
        // The border cells, at 0 and one past the last row and column, are included. Row runs
        // fastest, then column, then generation.
        for (int c = 0; c <= settings.col_count + 1; ++c) {
            for (int r = 0; r <= settings.row_count + 1; ++r) {
                const Cell* cell = find_cell(s, r, c, g);
                snap.states.push_back(cell->state);
                snap.chosen_flags.push_back(cell->chosen);
                snap.near_counts.push_back(cell->near_count);
            }
        }
    }
    for (int r = 1; r <= settings.row_count; ++r) snap.counters.push_back(s.row_on_counts[r]);
    for (int c = 1; c <= settings.col_count; ++c) {
        snap.counters.push_back(s.column_counts[c].set_count);
        snap.counters.push_back(s.column_counts[c].on_count);
        snap.counters.push_back(s.column_counts[c].on_row_sum);
    }
    // These six follow the row counts and the three values per column, in the order of the tail
    // names in snapshot_difference.
    snap.counters.push_back(s.gen0_on_count);
    snap.counters.push_back(s.complete_columns);
    snap.counters.push_back(s.rings_set);
    snap.counters.push_back(s.setting_top);
    snap.counters.push_back(s.own.combine_cells_known);
    snap.counters.push_back(s.own.combine_cells_open);
    // Just the entries below setting_top are in use; leftovers above it would give false
    // differences.
    for (int i = 0; i < s.setting_top; ++i) {
        snap.stack.push_back(s.setting_stack[i]);
        snap.stack.push_back(s.position_stack[i]);
    }
    snap.position = s.search_position;
    snap.setting_top = s.setting_top;
    snap.next_to_check = s.next_to_check;
    return snap;
}

// Returns an empty string when nothing compared differs. Indexes are decoded with the active
// record's box size, so it must still be the one both snapshots were taken with.
std::string snapshot_difference(const EngineSnapshot& before, const EngineSnapshot& after) {
    const SearchSettings& settings = active_search().settings;
    std::ostringstream out;
    const int rows = settings.row_count + 2;
    const int cols = settings.col_count + 2;
    // Undoes the cell order of the snapshot. For a 3 by 4 box, rows is 5 and cols is 6, so index
    // 47 gives generation 47 / 30 = 1, column 47 / 5 % 6 = 3 and row 47 % 5 = 2.
    auto where = [&](size_t i) {
        std::ostringstream at;
        int g = int(i) / (rows * cols);
        int c = int(i) / rows % cols;
        int r = int(i) % rows;
        at << "(row " << r << ", col " << c << ", gen " << g << ")";
        return at.str();
    };
    // Caps the cell lines at eight, so one bad undo does not flood the message; the counters below
    // have no cap.
    int shown = 0;
    for (size_t i = 0; i < before.states.size() && i < after.states.size() && shown < 8; ++i) {
        if (before.states[i] != after.states[i] ||
            before.chosen_flags[i] != after.chosen_flags[i] ||
            before.near_counts[i] != after.near_counts[i]) {
            out << "cell " << where(i) << ": state " << int(before.states[i]) << " -> "
                << int(after.states[i]) << ", chosen " << int(before.chosen_flags[i]) << " -> "
                << int(after.chosen_flags[i]) << ", near " << before.near_counts[i] << " -> "
                << after.near_counts[i] << "\n";
            ++shown;
        }
    }
    const int r_count = settings.row_count;
    const int c_count = settings.col_count;
    const char* tail[] = {"gen0_on_count", "complete_columns", "rings_set",
                          "setting_top",   "combine_known",    "combine_open"};
    for (size_t i = 0; i < before.counters.size() && i < after.counters.size(); ++i) {
        if (before.counters[i] == after.counters[i]) continue;
        int k = int(i);
        // For 3 rows and 4 columns, indexes 0 to 2 are row counts, 3 to 14 column values and 15 to
        // 20 the tail. Index 8 gives (8 - 3) / 3 + 1 = 2 and remainder 2: on_row_sum of column 2.
        if (k < r_count)
            out << "row_on_counts[" << k + 1 << "]";
        else if (k < r_count + 3 * c_count)
            out << "column_counts[" << (k - r_count) / 3 + 1 << "]."
                << ((k - r_count) % 3 == 0   ? "set_count"
                    : (k - r_count) % 3 == 1 ? "on_count"
                                             : "on_row_sum");
        else
            out << tail[k - r_count - 3 * c_count];
        out << ": " << before.counters[i] << " -> " << after.counters[i] << "\n";
    }
    if (before.stack != after.stack) out << "setting or position stack differs\n";
    if (before.position != after.position) out << "search_position differs\n";
    if (before.next_to_check != after.next_to_check) {
        out << "next_to_check: " << before.next_to_check << " -> " << after.next_to_check << "\n";
    }
    return out.str();
}

// Each string is a row, but view_grid takes the column before the row, both from 0 here. Cells
// beyond the strings keep their old marks.
void mark_grid(const std::vector<std::string>& rows, int gen) {
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            // Any character without a case below marks the cell as unknown, overwriting an earlier
            // mark.
            int value = GRID_UNKNOWN;
            switch (rows[r][c]) {
            case '*':
                value = GRID_ON;
                break;
            case '.':
                value = GRID_OFF;
                break;
            case 'x':
                value = GRID_EXCLUDED;
                break;
            case 'f':
                value = GRID_FROZEN;
                break;
            default:
                break;
            }
            view_grid[gen][c][r] = value;
        }
    }
}
