// SPDX-License-Identifier: MIT
// Search > Search spaceships...: the row-by-row ship search of ships/ on a thread of its own. Its
// ships go to the Found objects dock (each with the box it can be put into the grid with), its
// numbers to the status line while it runs, and its closing words there when it ends.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <QTimer>

#include "ships/ship_search.h"

struct ShipRequest {
    ShipQuestion question;   // accepted by ship_question_refusal
    std::string rule_text;   // as the rule reader writes it ("B3/S23")
    std::string census_rule; // the apgcode namespace ("b3s23")
    int threads = 1;         // workers, at least 1
};

// The ship search of one session of the window (AppContext::ship_search).
struct ShipSearchSession {
    // One search: written by its thread, read by the GUI thread through the atomics only; the
    // outcome and the last progress are read once the thread has been joined.
    struct Run {
        ShipRequest request;
        std::thread thread;
        std::atomic<bool> stop_wanted{false};
        std::atomic<bool> ended{false};
        std::atomic<int> depth{0};
        std::atomic<long long> queued{0};
        std::atomic<long long> ships{0};
        int listed = 0; // ships handed to the dock (search thread)
        ShipOutcome outcome = SHIPS_RUNNING;
        ShipProgress last;
    };
    std::unique_ptr<Run> run; // GUI thread; null while no ship search runs
    std::unique_ptr<QTimer> progress_timer;
    ~ShipSearchSession();
};

// GUI thread: starts the search; false when one runs already.
bool start_ship_search(const ShipRequest& request);
// True from start_ship_search until its thread has ended and its closing line is shown.
bool ship_search_running();
// GUI thread: asks a running search to stop and waits for its thread, which ends after the step
// it is in (a few thousand partial ships at most); nothing when none runs.
void stop_ship_search();
