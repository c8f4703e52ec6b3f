// SPDX-License-Identifier: MIT
// The trail as plain data: the cells a search has set, oldest first, each with its choice flag.
// A piece of a search is a trail whose older choices are recorded as forced, so that backing up
// never leaves its subtree; a record moves from one piece to another by undoing and replaying.
#pragma once

#include <cstdint>
#include <vector>

struct Search;
struct Cell;

struct TrailEntry {
    int row;
    int col;
    int gen;
    uint8_t state; // ON or OFF
    bool chosen;   // a free choice whose other value is still to be tried
};

// The examined entries (those a dump file saves), oldest first.
std::vector<TrailEntry> trail_of(Search& s);
// Undoes the entries from index up, so that the record is as just before entry index was set.
void undo_trail_to(Search& s, int index);
// Undoes the whole trail, puts the cursor on head (the first cell of the search order), sets the
// entries again in order and propagates, as a dump file is loaded. With last_after_propagation
// the last entry is set only after the others have been propagated, as the search sets the
// other value of a choice. False on a contradiction.
bool replay_trail(Search& s, const std::vector<TrailEntry>& trail, Cell* head,
                  bool last_after_propagation);
// Index of the oldest entry that is still a free choice at or above from, or -1.
int shallowest_choice(const Search& s, int from);
// Undoes entry index and everything above it and sets the other value of that entry as forced,
// as backing up does; false (with the record as just before entry index) on a contradiction.
bool take_other_value(Search& s, int index);
// True when every cell of the search order is decided (the state is a candidate object).
bool every_cell_decided(Search& s);
