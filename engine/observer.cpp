// SPDX-License-Identifier: MIT
#include "engine/observer.h"

#include "engine/search_state.h"

// Passes search events on to the attached observer; a search without one skips every call here.
void observe_step(Search& s) {
    RunObserver* o = s.observer;
    if (o == nullptr) return;
    // A false answer leaves an earlier request standing, and a true one still lets progress and
    // the view run.
    if (o->should_stop(s)) s.stop_requested.store(true);
    if (o->progress_clock.due()) o->progress(s);
    o->show_cells(s);
}

void observe_cells(Search& s) {
    if (s.observer != nullptr) s.observer->show_cells(s);
}

void observe_periodic_save(Search& s) {
    if (s.observer != nullptr) s.observer->periodic_save(s);
}

void observe_partial_result(Search& s) {
    if (s.observer != nullptr) s.observer->partial_result(s);
}
