// SPDX-License-Identifier: MIT
// Search > Search spaceships...: the row-by-row ship search of ships/ on a thread of its own. Its
// ships go to the Found objects dock (each with the box it can be put into the grid with), its
// numbers to the status line while it runs, and its closing words there when it ends.
#pragma once

#include <string>

#include "ships/ship_search.h"

struct ShipRequest {
    ShipQuestion question;   // accepted by ship_question_refusal
    std::string rule_text;   // as the rule reader writes it ("B3/S23")
    std::string census_rule; // the apgcode namespace ("b3s23")
    int threads = 1;         // workers, at least 1
};

// GUI thread: starts the search; false when one runs already.
bool start_ship_search(const ShipRequest& request);
// True from start_ship_search until its thread has ended and its closing line is shown.
bool ship_search_running();
// GUI thread: asks a running search to stop and waits for its thread, which ends after the step
// it is in (a few thousand partial ships at most); nothing when none runs.
void stop_ship_search();
