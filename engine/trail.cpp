// SPDX-License-Identifier: MIT
#include "engine/trail.h"

#include "engine/cell.h"
#include "engine/checks.h"
#include "engine/implication.h"
#include "engine/search_state.h"

// Turns the setting stack into plain entries and rebuilds it from them by setting the cells again
// in order. Undoing cuts the stack back to an index, so everything above that index goes with it.
// Replay and the flip of a choice both undo first, then set cells and propagate.
std::vector<TrailEntry> trail_of(Search& s) {
    std::vector<TrailEntry> trail;
    trail.reserve(static_cast<size_t>(s.next_to_check));
    for (int i = 0; i < s.next_to_check; ++i) {
        const Cell* c = s.setting_stack[i];
        trail.push_back({c->row, c->col, c->gen, c->state, c->chosen != 0});
    }
    return trail;
}

void undo_trail_to(Search& s, int index) {
    unset_entries_to(s, index < 0 ? 0 : index);
}

bool replay_trail(Search& s, const std::vector<TrailEntry>& trail, Cell* head,
                  bool last_after_propagation) {
    undo_trail_to(s, 0);
    s.next_to_check = 0;
    s.search_position = head;
    // With three entries and the flag set, early is 2 and propagation runs before entry 2 is set;
    // without the flag it is 3, which the loop does not reach.
    const size_t early = last_after_propagation && !trail.empty() ? trail.size() - 1 : trail.size();
    for (size_t i = 0; i < trail.size(); ++i) {
        if (i == early && !propagate(s)) return false;
        const TrailEntry& e = trail[i];
        if (!in_lookup_range(s, e.row, e.col, e.gen)) return false;
        if (!set_cell(s, find_cell(s, e.row, e.col, e.gen), e.state, e.chosen)) return false;
    }
    if (!propagate(s)) return false;
    assert(trail_well_formed(s) && order_before_cursor_set(s) && counts_match_cells(s));
    return true;
}

int shallowest_choice(const Search& s, int from) {
    for (int i = from < 0 ? 0 : from; i < s.setting_top; ++i)
        if (s.setting_stack[i]->chosen) return i;
    return -1;
}

bool take_other_value(Search& s, int index) {
    Cell* cell = s.setting_stack[index];
    // Read before the undo, which puts the cell back to UNK; ON and OFF add up to 10.
    const uint8_t other = static_cast<uint8_t>(10 - cell->state);
    undo_trail_to(s, index);
    assert(cell->state == UNK && s.setting_top == index);
    if (set_cell(s, cell, other, false) && propagate(s)) return true;
    undo_trail_to(s, index);
    return false;
}

bool every_cell_decided(Search& s) {
    return s.choose_next_cell(s, TrialUse::undo).cell == nullptr;
}
