// SPDX-License-Identifier: MIT
// The run states of a real search driven through the commands, on the search thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "control/error_report.h"
#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "tests/support/brute_force.h"
#include "tests/support/life.h"
#include "tests/support/test_sink.h"

namespace {

const char* const OUTPUT_NAME = "control_test_output.txt";
const char* const DUMP_NAME = "control_test_dump.qrd";

// Holds the search thread inside a report until the waiting GUI thread pumps: stands in for a
// box the window shows while the search thread waits for it to be closed.
struct ThreadGate {
    std::mutex mutex;
    std::condition_variable changed;
    std::string trigger;
    bool holding = false;
    bool released = false;
};
ThreadGate gate;
std::thread::id test_thread;

void hold_at_trigger(std::string_view text) {
    std::unique_lock lock(gate.mutex);
    if (std::this_thread::get_id() == test_thread || gate.trigger.empty() || gate.trigger != text)
        return;
    gate.holding = true;
    gate.changed.notify_all();
    gate.changed.wait(lock, [] { return gate.released; });
    gate.holding = false;
}

void gated_message(std::string_view text) {
    reports.messages.emplace_back(text);
    hold_at_trigger(text);
}

void gated_status(std::string_view text) {
    reports.statuses.emplace_back(text);
    hold_at_trigger(text);
}

// The status line as it read when each error was shown.
std::vector<std::string> status_at_error;
void error_noting_status(std::string_view text) {
    reports.errors.emplace_back(text);
    status_at_error.push_back(reports.statuses.empty() ? "" : reports.statuses.back());
}

// The recording sink noting the status at each error; gated, its messages and statuses also
// hold the search thread at the armed text.
class NotingSink final : public RecordingSink {
  public:
    explicit NotingSink(bool gated) : gated_(gated) {}
    void error(std::string_view text) override { error_noting_status(text); }
    void message(std::string_view text) override {
        if (gated_)
            gated_message(text);
        else
            RecordingSink::message(text);
    }
    void status(std::string_view text) override {
        if (gated_)
            gated_status(text);
        else
            RecordingSink::status(text);
    }

  private:
    bool gated_;
};
NotingSink gated_sink(true);
NotingSink noting_sink(false);

// The wait_pump of these tests: "closes the box" the search thread waits on.
void release_gate() {
    std::lock_guard lock(gate.mutex);
    gate.released = true;
    gate.changed.notify_all();
}

void arm_gate(const char* trigger) {
    std::lock_guard lock(gate.mutex);
    gate.trigger = trigger;
    gate.holding = false;
    gate.released = false;
}

// A generous bound so that a broken hand-over fails the test instead of hanging it.
bool wait_until_held() {
    std::unique_lock lock(gate.mutex);
    return gate.changed.wait_for(lock, std::chrono::seconds(60), [] { return gate.holding; });
}

std::vector<bool> awake_calls;
void record_keep_awake(bool on) {
    awake_calls.push_back(on);
}

CellSet shown_generation(int g) {
    CellSet live;
    for (int c = 1; c <= settings.col_count; ++c)
        for (int r = 1; r <= settings.row_count; ++r)
            if (view_grid[g][c - 1][r - 1] == GRID_ON) live.insert({r, c});
    return live;
}

std::vector<CellSet> shown_phases() {
    std::vector<CellSet> phases;
    for (int g = 0; g < settings.gen_count; ++g) phases.push_back(shown_generation(g));
    return phases;
}

// True when every cell of the search area is decided in the view (an object, not a search).
bool view_fully_decided() {
    for (int g = 0; g < settings.gen_count; ++g)
        for (int c = 0; c < settings.col_count; ++c)
            for (int r = 0; r < settings.row_count; ++r)
                if (view_grid[g][c][r] != GRID_ON && view_grid[g][c][r] != GRID_OFF) return false;
    return true;
}

std::string read_file(const char* name) {
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The generation-0 pictures of the objects in the output file (each ends with two "." lines).
std::vector<std::vector<std::string>> objects_in_output() {
    std::vector<std::vector<std::string>> objects;
    std::vector<std::string> rows;
    std::istringstream in(read_file(OUTPUT_NAME));
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "." && i + 1 < lines.size() && lines[i + 1] == ".") {
            objects.push_back(rows);
            rows.clear();
            ++i;
        } else {
            rows.push_back(lines[i]);
        }
    }
    return objects;
}

bool grids_equal(const CellGrid& a, const CellGrid& b) {
    return a == b;
}

class RunControl : public ::testing::Test {
  protected:
    void SetUp() override {
        test_thread = std::this_thread::get_id();
        reset_settings_to_defaults();
        install_test_sink();
        install_report_sink(&gated_sink);
        status_at_error.clear();
        arm_gate("");
        wait_pump = release_gate;
        awake_calls.clear();
        keep_awake = record_keep_awake;
        observe_active_search(&control_observer);
        active_search().stop_requested = false; // exit (shutdown_search) leaves it set
        settings.save_objects = 1;
        settings.output_file_name = OUTPUT_NAME;
        std::remove(OUTPUT_NAME);
        std::remove(DUMP_NAME);
    }

    void TearDown() override {
        release_gate();
        shutdown_search();
        if (search_state != SEARCH_NONE) reset_search();
        keep_awake = nullptr;
        wait_pump = nullptr;
        observe_active_search(nullptr);
        std::remove(OUTPUT_NAME);
        std::remove(DUMP_NAME);
    }

    // The window's observer without its progress: the view, the dumps, the partial results.
    ControlObserver control_observer;

    static void use_box(int rows, int cols, int period) {
        settings.row_count = rows;
        settings.col_count = cols;
        settings.gen_count = period;
    }

    // Reset frees the search's storage, shows the drawn grid again and tidies the window.
    static void expect_reset_to(const CellGrid& drawn) {
        reset_search();
        EXPECT_EQ(search_state, SEARCH_NONE);
        EXPECT_EQ(allocated_block_count(active_search()), 0);
        EXPECT_TRUE(grids_equal(view_grid, drawn));
        EXPECT_EQ(reports.titles.back(), "Quorvex");
        EXPECT_EQ(reports.statuses.back(), "");
        EXPECT_TRUE(reports.errors.empty());
    }

    // Runs the prepared search until the thread ends by itself.
    static void continue_and_wait() {
        start_search();
        wait_for_search_end();
    }

    static void expect_shown_object(const WrapChoice& wrap = {}) {
        ASSERT_TRUE(view_fully_decided());
        std::vector<CellSet> phases = shown_phases();
        EXPECT_EQ(object_fault(phases[0], settings.gen_count, wrap, settings.row_count,
                               settings.col_count, conway_rule(), &phases),
                  "");
        EXPECT_FALSE(repeats_early(phases[0], settings.gen_count, conway_rule()));
    }
};

TEST_F(RunControl, CommandsInTheWrongStateAreRefused) {
    struct Case {
        const char* what;
        Error (*command)(); // the refusal it returns (reset shows its own)
        const char* error;
    };
    const Case cases[] = {
        {"continue", start_search, "No search is paused"},
        {"pause", pause_search, "No search is running"},
        {"reset",
         [] {
             reset_search();
             return Error{};
         },
         "No search in progress"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install_test_sink();
        install_report_sink(&noting_sink);
        const Error refused = c.command();
        EXPECT_TRUE(refused.ok() || refused.is_refusal());
        report_error_value(refused);
        ASSERT_EQ(reports.errors.size(), 1u);
        EXPECT_EQ(reports.errors[0], c.error);
        EXPECT_EQ(search_state, SEARCH_NONE);
    }
    // Reset without a search still tidies the window.
    EXPECT_EQ(reports.titles.back(), "Quorvex");
    EXPECT_EQ(reports.statuses.back(), "");
}

TEST_F(RunControl, ContinueWithoutASearchShowsItsStatusBeforeTheError) {
    struct Case {
        int combine_only;
        int combining;
        int combine_cell_count;
        const char* status;
    };
    // A combination the record still holds is no paused search's: the status is the settings'.
    const Case cases[] = {
        {0, 0, 0, "Searching…"},
        {1, 0, 0, "Combining…"},
        {1, 1, 7, "Combining…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        status_at_error.clear();
        settings.combine_only = c.combine_only;
        active_search().own.combining = c.combining;
        active_search().own.combine_cell_count = c.combine_cell_count;
        report_error_value(start_search());
        ASSERT_EQ(status_at_error.size(), 1u);
        EXPECT_EQ(status_at_error[0], c.status);
        EXPECT_EQ(reports.errors.back(), "No search is paused");
        EXPECT_EQ(search_state, SEARCH_NONE);
    }
}

// A 3 x 3 box of period 2 holds exactly two objects: the blinker with either phase first.
TEST_F(RunControl, BlinkerBoxStopsAtEachObjectThenCompletes) {
    use_box(3, 3, 2);
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    EXPECT_EQ(reports.titles.back(), "Quorvex [0]");

    continue_and_wait();
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    EXPECT_EQ(reports.statuses.front(), "Searching…");
    EXPECT_NE(std::find(reports.statuses.begin(), reports.statuses.end(), "Object 1 found.\n"),
              reports.statuses.end());
    expect_shown_object();
    CellSet first = shown_generation(0);
    // The object was written before the search paused.
    auto written = objects_in_output();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(cells_from_picture(written[0]), first);

    // The thread ended by itself: nothing is running any more.
    reports.clear();
    report_error_value(pause_search());
    ASSERT_EQ(reports.errors.size(), 1u);
    EXPECT_EQ(reports.errors[0], "No search is running");

    continue_and_wait();
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    expect_shown_object();
    CellSet second = shown_generation(0);
    EXPECT_NE(second, first);
    EXPECT_EQ(objects_in_output().size(), 2u);

    reports.clear();
    continue_and_wait();
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Search completed:  2 objects found");
    EXPECT_EQ(reports.statuses.back(), "Search complete.");
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    EXPECT_EQ(objects_in_output().size(), 2u);

    // A completed search with results repeats its report on Continue.
    reports.clear();
    continue_and_wait();
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Search completed:  2 objects found");

    // The drawn marks of the box, over a grid free elsewhere (as nothing was drawn beside it).
    CellGrid drawn;
    resize_grid(drawn, view_grid.gens, view_grid.cols, view_grid.rows, GRID_UNKNOWN);
    copy_grid_area(drawn, active_search().initial_grid, view_grid.gens, view_grid.cols,
                   view_grid.rows);
    reports.clear();
    expect_reset_to(drawn);
}

TEST_F(RunControl, CompletionWithoutObjectsRestoresTheDrawnGrid) {
    // No oscillator of period 3 fits a 3 x 3 box.
    use_box(3, 3, 3);
    view_grid[0][0][0] = GRID_EXCLUDED;
    view_grid[1][2][2] = GRID_OFF;
    view_grid[5][4][4] = GRID_ON; // outside the search, kept as drawn
    CellGrid drawn;
    drawn = view_grid;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    continue_and_wait();
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Search completed:  0 objects found");
    EXPECT_EQ(reports.statuses.back(), "");
    EXPECT_EQ(search_state, SEARCH_NONE);
    EXPECT_TRUE(grids_equal(view_grid, drawn));
    EXPECT_EQ(awake_calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(allocated_block_count(active_search()), 0);

    // A new Prepare is needed, and it starts from the drawn grid.
    reports.clear();
    report_error_value(start_search());
    EXPECT_EQ(reports.errors.back(), "No search is paused");
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    EXPECT_EQ(active_search().initial_grid[0][0][0], GRID_EXCLUDED);
    EXPECT_EQ(active_search().initial_grid[1][2][2], GRID_OFF);
}

TEST_F(RunControl, GliderIsFoundMovingOneCellDownAndRight) {
    use_box(5, 5, 4);
    settings.trans_x = 1;
    settings.trans_y = 1;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    continue_and_wait();
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    WrapChoice wrap;
    wrap.dx = 1;
    wrap.dy = 1;
    expect_shown_object(wrap);
    EXPECT_EQ(shown_generation(0).size(), 5u);
}

// While the thread is held the GUI's view_grid stays as it was; the update arrives when the
// GUI thread applies it (as the window does when it paints).
TEST_F(RunControl, ViewUpdatesFromTheSearchThreadWaitForTheGuiThread) {
    use_box(3, 3, 2);
    settings.stop_on_object = 0;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    CellGrid before;
    before = view_grid;
    arm_gate("Object 1 found.\n");
    start_search();
    ASSERT_TRUE(wait_until_held());
    EXPECT_TRUE(grids_equal(view_grid, before));
    EXPECT_TRUE(apply_pending_view_grid());
    expect_shown_object();
    EXPECT_FALSE(apply_pending_view_grid());
    release_gate();
    wait_for_search_end();
    ASSERT_FALSE(reports.messages.empty());
    EXPECT_EQ(reports.messages.back(), "Search completed:  2 objects found");
}

TEST_F(RunControl, PauseStopsARunningSearchAndContinueGoesOnFromThere) {
    use_box(3, 3, 2);
    settings.stop_on_object = 0;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    arm_gate("Object 1 found.\n");
    start_search();
    ASSERT_TRUE(wait_until_held());
    pause_search(); // the pump lets the held thread go on to the stop
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    EXPECT_EQ(stopped_on_request, 1);
    EXPECT_EQ(reports.titles.back(), "Quorvex - Paused");
    EXPECT_EQ(reports.statuses.back(), "Search paused.");
    EXPECT_EQ(awake_calls, (std::vector<bool>{true, false}));

    reports.clear();
    continue_and_wait();
    ASSERT_FALSE(reports.messages.empty());
    EXPECT_EQ(reports.messages.back(), "Search completed:  2 objects found");
    // Both objects of the box were found once each.
    auto written = objects_in_output();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_NE(cells_from_picture(written[0]), cells_from_picture(written[1]));
}

// A front end's own runner carries the search thread, its stay-awake request and the view
// update it leaves; control's own runner is current again once the front end lets go of it.
TEST_F(RunControl, AFrontEndsRunnerCarriesItsSearchThreadAndItsViewUpdates) {
    SearchRunner mine;
    struct LetGo {
        ~LetGo() {
            release_gate();
            shutdown_search();
            use_search_runner(nullptr);
        }
    } let_go; // before mine goes, even when an assertion ends the test early
    use_search_runner(&mine);
    use_box(3, 3, 2);
    settings.stop_on_object = 0;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    const CellGrid before = view_grid;
    arm_gate("Object 1 found.\n");
    start_search();
    ASSERT_TRUE(wait_until_held());
    EXPECT_TRUE(mine.search_thread.joinable());
    EXPECT_TRUE(mine.awake_requested);
    {
        std::lock_guard lock(mine.pending_mutex);
        EXPECT_TRUE(mine.grid_pending);
    }
    EXPECT_TRUE(grids_equal(view_grid, before));
    EXPECT_TRUE(apply_pending_view_grid());
    expect_shown_object();
    pause_search();
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    EXPECT_FALSE(mine.search_thread.joinable());
    EXPECT_FALSE(mine.awake_requested);
    EXPECT_EQ(awake_calls, (std::vector<bool>{true, false}));
    reset_search();

    // The next search runs on control's own runner and leaves this one alone.
    use_search_runner(nullptr);
    arm_gate("");
    settings.stop_on_object = 1;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    continue_and_wait();
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    expect_shown_object();
    std::lock_guard lock(mine.pending_mutex);
    EXPECT_FALSE(mine.grid_pending);
}

// The search thread waits on a completion box while the GUI thread pauses or exits: the wait
// shows the box, the report arrives and nothing hangs.
TEST_F(RunControl, BoxFromTheSearchThreadWhileTheGuiThreadWaits) {
    struct Case {
        const char* what;
        int period;
        void (*command)();
        const char* message;
        int state_after;
    };
    const Case cases[] = {
        {"pause, two objects", 2, [] { report_error_value(pause_search()); },
         "Search completed:  2 objects found", SEARCH_PAUSED},
        {"pause, no object", 3, [] { report_error_value(pause_search()); },
         "Search completed:  0 objects found", SEARCH_NONE},
        {"reset, two objects", 2, reset_search, "Search completed:  2 objects found", SEARCH_NONE},
        {"exit, two objects", 2, shutdown_search, "Search completed:  2 objects found",
         SEARCH_PAUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_settings_to_defaults();
        observe_active_search(&control_observer);
        settings.save_objects = 0;
        settings.stop_on_object = 0;
        use_box(3, 3, c.period);
        CellGrid drawn;
        drawn = view_grid;
        reports.clear();
        ASSERT_TRUE(reported_ok(prepare_search(false)));
        arm_gate(c.message);
        start_search();
        ASSERT_TRUE(wait_until_held());
        c.command();
        EXPECT_EQ(search_state, c.state_after);
        ASSERT_FALSE(reports.messages.empty());
        EXPECT_EQ(reports.messages.back(), c.message);
        EXPECT_TRUE(reports.errors.empty());
        // The drawn grid is never overwritten by the cells once no search exists.
        if (c.state_after == SEARCH_NONE) {
            EXPECT_TRUE(grids_equal(view_grid, drawn));
        }
        if (search_state != SEARCH_NONE) reset_search();
    }
}

TEST_F(RunControl, ResetStopsARunningSearchAndShowsTheDrawnGrid) {
    use_box(3, 3, 2);
    settings.stop_on_object = 0;
    view_grid[0][1][1] = GRID_EXCLUDED;
    CellGrid drawn;
    drawn = view_grid;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    arm_gate("Object 1 found.\n");
    start_search();
    ASSERT_TRUE(wait_until_held());
    expect_reset_to(drawn);
}

// The window's paint applies the last update and joins a thread that ended by itself, which
// also withdraws the stay-awake request.
TEST_F(RunControl, PaintingJoinsAThreadThatEndedByItself) {
    use_box(3, 3, 2);
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    start_search();
    for (int i = 0; i < 6000 && awake_calls.size() < 2; ++i) {
        apply_pending_view_grid();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(awake_calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    expect_shown_object();
}

TEST_F(RunControl, PrepareRefusesWhatCannotBeSearched) {
    struct Case {
        const char* what;
        void (*arrange)();
        const char* error;   // show_error text, or ""
        const char* message; // first words of the message box, or ""
        bool counters_reset; // the title shows the total 0 (the rule was accepted)
    };
    const Case cases[] = {
        {"bad rule", [] { settings.rule_string = "B3/Sx"; },
         "Cannot set Life rules!\nunexpected 'x' after \"B3/S\"", "", false},
        {"area too large", [] { settings.row_count = MAX_ROWS + 1; },
         "ROW, COL, GEN, or TRANS out of range", "", true},
        {"inconsistent grid",
         [] {
             // A lone ON cell of period 1 would have to survive without neighbours.
             use_box(1, 1, 1);
             view_grid[0][0][0] = GRID_ON;
         },
         "", "Inconsistent ON state", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_settings_to_defaults();
        reports.clear();
        c.arrange();
        const Error error = prepare_search(false);
        ASSERT_TRUE(error.failed());
        // Control shows no error itself; the front end decides the box from the code.
        EXPECT_TRUE(reports.errors.empty());
        EXPECT_EQ(error.is_refusal(), c.error[0] != 0);
        EXPECT_EQ(error.message.rfind(c.error[0] ? c.error : c.message, 0), 0u);
        report_error_value(error);
        EXPECT_EQ(search_state, SEARCH_NONE);
        if (c.counters_reset) {
            ASSERT_FALSE(reports.titles.empty());
            EXPECT_EQ(reports.titles.back(), "Quorvex [0]");
        } else {
            EXPECT_TRUE(reports.titles.empty());
        }
        if (c.error[0]) {
            ASSERT_EQ(reports.errors.size(), 1u);
            EXPECT_EQ(reports.errors[0], c.error);
        }
        if (c.message[0]) {
            ASSERT_FALSE(reports.messages.empty());
            EXPECT_EQ(reports.messages[0].rfind(c.message, 0), 0u);
            // The cells of a refused grid are released at once.
            EXPECT_EQ(allocated_block_count(active_search()), 0);
        }
    }
}

TEST_F(RunControl, PrepareWhileASearchExistsIsRefused) {
    use_box(3, 3, 2);
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    reports.clear();
    const Error refused = prepare_search(false);
    EXPECT_TRUE(refused.is_refusal());
    EXPECT_TRUE(reports.errors.empty());
    report_error_value(refused);
    ASSERT_EQ(reports.errors.size(), 1u);
    EXPECT_EQ(reports.errors[0], "A search is already running");
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    EXPECT_TRUE(reports.titles.empty());
}

TEST_F(RunControl, PrepareRestartsTheCalculationTotal) {
    use_box(3, 3, 2);
    settings.screen_update_interval = 1;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    continue_and_wait();
    ASSERT_GT(active_search().calc_total, 0);
    reset_search();
    reports.clear();
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    EXPECT_EQ(active_search().calc_total, 0);
    EXPECT_EQ(reports.titles.back(), "Quorvex [0]");
    EXPECT_EQ(active_search().own.solutions_found, 0);
}

// The dump the thread writes when its loop returns continues the same search when loaded.
TEST_F(RunControl, DumpWrittenAtAnObjectContinuesTheSearch) {
    use_box(3, 3, 2);
    settings.dump_interval = 1000000000; // never reached by the loop itself
    settings.dump_file_name = DUMP_NAME;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    continue_and_wait();
    CellSet first = shown_generation(0);
    ASSERT_FALSE(read_file(DUMP_NAME).empty());
    std::string dump_at_first = read_file(DUMP_NAME);
    continue_and_wait();
    CellSet second = shown_generation(0);
    ASSERT_NE(second, first);
    reset_search();

    // Load the state saved at the first object and go on from there.
    std::ofstream(DUMP_NAME, std::ios::binary) << dump_at_first;
    settings.state_file_name = DUMP_NAME;
    active_search().settings.dump_interval = 0;
    reports.clear();
    ASSERT_TRUE(reported_ok(prepare_search(true)));
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    EXPECT_EQ(shown_generation(0), first);
    // The object was still to be reported when the state was saved: it comes first.
    continue_and_wait();
    EXPECT_EQ(shown_generation(0), first);
    EXPECT_NE(std::find(reports.statuses.begin(), reports.statuses.end(), "Object 1 found.\n"),
              reports.statuses.end());
    continue_and_wait();
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    EXPECT_EQ(shown_generation(0), second);
    expect_shown_object();
}

// Combining the two blinker phases keeps the cells they share: the centre ON and the four
// corners OFF, in both generations.
TEST_F(RunControl, CombiningTheBlinkerBoxKeepsTheSharedCells) {
    use_box(3, 3, 2);
    settings.combine_only = 1;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    continue_and_wait();
    EXPECT_EQ(reports.statuses.front(), "Combining…");
    EXPECT_EQ(reports.statuses.back(), "Search complete.");
    EXPECT_NE(std::find(reports.statuses.begin(), reports.statuses.end(),
                        "Combine: 10 cells remaining from 2 solutions"),
              reports.statuses.end());
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Search completed: 10 cells found");
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    for (int g = 0; g < 2; ++g) {
        EXPECT_EQ(view_grid[g][1][1], GRID_ON);
        for (int c : {0, 2})
            for (int r : {0, 2}) EXPECT_EQ(view_grid[g][c][r], GRID_OFF);
        for (auto [c, r] : {std::pair{0, 1}, {1, 0}, {1, 2}, {2, 1}})
            EXPECT_EQ(view_grid[g][c][r], GRID_UNKNOWN);
    }
}

TEST_F(RunControl, CombiningWithoutASolutionEndsTheSearch) {
    use_box(3, 3, 3);
    settings.combine_only = 1;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    continue_and_wait();
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Search completed: no solution");
    EXPECT_EQ(reports.statuses.back(), "");
    EXPECT_EQ(search_state, SEARCH_NONE);
}

// Stepping one calculation per Continue reaches the same two objects of the box.
TEST_F(RunControl, StopAfterEachCalculationStepsThroughTheWholeSearch) {
    use_box(3, 3, 2);
    settings.stop_each_calculation = 1;
    settings.stop_on_object = 0;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    int continues = 0;
    while (search_state == SEARCH_PAUSED && reports.messages.empty() && continues < 10000) {
        continue_and_wait();
        ++continues;
        if (reports.messages.empty()) {
            EXPECT_EQ(search_state, SEARCH_PAUSED);
        }
    }
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Search completed:  2 objects found");
    EXPECT_GT(continues, 1);
    auto written = objects_in_output();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_NE(cells_from_picture(written[0]), cells_from_picture(written[1]));
}

// The search loop's partial results reach the output file through the installed hook.
TEST_F(RunControl, PartialResultsAreWrittenWhileSearching) {
    use_box(3, 3, 2);
    settings.save_objects = 0;
    settings.partial_results_interval = 1;
    settings.stop_on_object = 0;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    continue_and_wait();
    ASSERT_FALSE(reports.messages.empty());
    EXPECT_EQ(reports.messages.back(), "Search completed:  2 objects found");
    // Both objects and at least one partial result before them.
    EXPECT_GT(objects_in_output().size(), 2u);
}

// Pauses at arbitrary moments neither lose nor repeat objects: every object of the box is found
// exactly once, as the exhaustive enumeration lists them.
TEST_F(RunControl, PausingAtAnyMomentFindsEveryObjectOnce) {
    BoxQuery query;
    query.rows = 4;
    query.cols = 5;
    query.period = 2;
    use_box(query.rows, query.cols, query.period);
    settings.save_objects = 0;
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    std::minstd_rand random(20261222);
    std::vector<BoxMask> found;
    int seen = 0;
    for (int round = 0; round < 100000 && search_state == SEARCH_PAUSED; ++round) {
        start_search();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
        pause_search(); // "No search is running" when it already stopped at an object
        if (!reports.messages.empty()) break;
        if (active_search().own.solutions_found > seen) {
            seen = active_search().own.solutions_found;
            found.push_back(mask_of_cells(shown_generation(0), query.cols));
        }
    }
    ASSERT_EQ(reports.messages.size(), 1u);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, box_objects(query));
}

// The command-line tool runs the search on its own thread, without a window.
TEST_F(RunControl, SearchRunsOnTheCallingThreadWithoutAWindow) {
    use_box(3, 3, 2);
    ASSERT_TRUE(reported_ok(prepare_search(false)));
    search_thread_main();
    EXPECT_EQ(search_state, SEARCH_PAUSED);
    EXPECT_EQ(stopped_on_request, 0);
    expect_shown_object();
    search_thread_main();
    expect_shown_object();
    search_thread_main();
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Search completed:  2 objects found");
    EXPECT_TRUE(awake_calls.empty());
}

} // namespace
