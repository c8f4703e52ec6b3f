// SPDX-License-Identifier: MIT
// A plain Life-like stepper on an unbounded plane, written independently of the engine so that
// the tests can check what the engine finds against the rule itself.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The next state of a cell by its neighbourhood: the 3x3 block read row by row from the top
// left, most significant first (NW<<8 | N<<7 | NE<<6 | W<<5 | C<<4 | E<<3 | SW<<2 | S<<1 | SE).
using NeighbourhoodMap = std::array<uint8_t, 512>;

struct LifeRule {
    bool born[9] = {};
    bool survive[9] = {};
    // When set, `next` decides instead of the counts (any two-state Moore rule).
    bool by_neighbourhood = false;
    NeighbourhoodMap next{};
};

// Reads "B<digits>/S<digits>" (the canonical form) by its counts and the other texts
// read_life_rule knows by their maps; the rule "B3/S23" when the text is none of those.
LifeRule life_rule(const std::string& text);
inline LifeRule conway_rule() {
    return life_rule("B3/S23");
}
// Reads the canonical texts of every two-state Moore rule: counts with Hensel letters
// ("B2-a/S12", letters per count, '-' for all but), a trailing H (neighbours NW, N, W, E, S, SE)
// or V (N, W, E, S), or "MAP" and 86 base64 characters. False when the text is none of those.
bool read_life_rule(const std::string& text, LifeRule& rule);
// The rule given by a map.
LifeRule map_life_rule(const NeighbourhoodMap& next);
// The map of a rule (also of one given by its counts).
NeighbourhoodMap neighbourhood_map(const LifeRule& rule);
// The MAP text of a map, as Golly writes it (86 base64 characters, no padding).
std::string map_text(const NeighbourhoodMap& next);

// Live cells as (row, column) pairs; rows grow downwards, columns to the right.
using CellSet = std::set<std::pair<int, int>>;

// One generation; a cell with no live neighbour stays dead (rules that give birth there are not
// stepped).
CellSet step_life(const CellSet& live, const LifeRule& rule);
CellSet step_life(const CellSet& live, const LifeRule& rule, int generations);

// Moves every cell by (dy, dx).
CellSet shifted(const CellSet& live, int dy, int dx);
// Cells from a picture: one string per row, '*' or 'o' live, anything else dead; the first
// character of the first row is at (top, left).
CellSet cells_from_picture(const std::vector<std::string>& rows, int top = 1, int left = 1);
std::string picture_of(const CellSet& live);

// How the pattern comes back after its period: the transform picked by a quarter-turn count and a
// flip (the choices of the translation dialog), then a move of dx columns right and dy rows down.
struct WrapChoice {
    int rotation = 0; // quarter turns 0..3
    int flip = 0;     // 0 or 1
    int dx = 0;
    int dy = 0;
};

// A move of (dx, dy) per period after the transform of (rotation, flip).
inline WrapChoice move(int dx, int dy, int rotation = 0, int flip = 0) {
    return WrapChoice{rotation, flip, dx, dy};
}

// Where a cell (r, c) of a rows x cols area lands under the transform of the choice (no move).
std::pair<int, int> transform_cell(const WrapChoice& wrap, int rows, int cols, int r, int c);
// The image of (r, c) in a rows x cols area under transform `bit` of the symmetry image sets:
// 0 itself, 1 forward diagonal, 2 quarter turn, 3 column mirror, 4 half turn, 5 backward
// diagonal, 6 quarter turn the other way, 7 row mirror.
std::pair<int, int> symmetry_image(int bit, int rows, int cols, int r, int c);
// The image sets of the ten symmetry types, written down here independently of the engine.
extern const uint8_t SYMMETRY_IMAGE_SETS[10];

// The pattern carried through the transform and moved.
CellSet wrapped(const CellSet& live, const WrapChoice& wrap, int rows, int cols);

// Checks that gen0 is an object of the box: every generation 0..period-1 lies in rows 1..rows and
// columns 1..cols, and generation `period` is generation 0 wrapped. When `phases` is given it
// must hold the generations the search reported, which must equal the stepped ones. Returns ""
// when all holds, else what failed.
std::string object_fault(const CellSet& gen0, int period, const WrapChoice& wrap, int rows,
                         int cols, const LifeRule& rule,
                         const std::vector<CellSet>* phases = nullptr);

// True when generation 0 comes back unmoved after a proper divisor of the period.
bool repeats_early(const CellSet& gen0, int period, const LifeRule& rule);
