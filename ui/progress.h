// Live numbers of a running search on the status line. The search thread only leaves them in
// atomics; a timer of the GUI thread formats them a few times a second.
#pragma once

#include <cstdint>

class QString;

// What the status line shows of a search.
struct ProgressNumbers {
    int64_t calculations;
    int objects;
    int complete_columns;
    int columns;
    // The back end that counts conflicts instead ("SAT solver"), null for the backtracker.
    const char* back_end = nullptr;
};

// Samples the search's numbers into the atomics. Only on the thread that owns the search: the
// search thread while it runs, the GUI thread while none runs.
void sample_search_progress();
// Has the engine's screen-update hook sample the numbers before it shows the cells.
void install_progress_sampling();
// Starts the status-line updates when a search runs, stops them and takes the numbers off the
// line when none runs (GUI thread; the run commands call it).
void follow_search_progress();
// "1,234,567 calculations, 45,678/s, 2 objects found, 3 of 40 columns complete", or with a back
// end that counts conflicts "SAT solver: 1,234 conflicts, 567/s, 2 objects found".
QString progress_text(const ProgressNumbers& numbers, int64_t per_second);
// The number with its digits in groups of three.
QString group_digits(int64_t value);
