// SPDX-License-Identifier: MIT
// The transition table of rules whose next state depends on which neighbours are ON, not only on
// how many: isotropic non-totalistic (Hensel), MAP, hexagonal and von Neumann rules.
//
// An entry covers one state of the ten cells of a transition: the eight neighbours of a cell P,
// P itself and its successor F, each UNK, ON or OFF (3^10 = 59049 entries of four bytes, about
// 231 KiB, which stays in the second-level cache). It says whether some completion of the
// unknown cells obeys the rule and, for each unknown cell on its own, whether every such
// completion gives it the same state. Unlike a count-indexed table, the neighbours are forced one
// by one: under a rule like B2-a only some of the unknown neighbours may be decided.
#pragma once

#include <cstdint>

#include "engine/cell.h"
#include "engine/rule_text.h"

constexpr int NEIGHBOURHOOD_STATES = 59049; // 3^10

// An entry: the low byte holds the TT_ flags of the count-indexed table (TT_CONSISTENT,
// TT_NEXT_FORCED, TT_NEXT_ON, TT_CELL_FORCED, TT_CELL_ON; never TT_NBRS_*), the next byte the
// neighbours (bit i = nbr[i]) forced, the byte above it those of them forced ON.
using NeighbourhoodEntry = uint32_t;
constexpr int NT_FORCED_SHIFT = 8;
constexpr int NT_ON_SHIFT = 16;

using NeighbourhoodTable = NeighbourhoodEntry[NEIGHBOURHOOD_STATES];

// The digit of a state in the table's index: UNK 0, ON 1, OFF 2 (ON and OFF both have bit 0 set,
// only OFF has bit 3).
constexpr int state_digit(uint8_t state) {
    return (state & 1) + (state >> 3);
}

// The share of each place (0 the successor, 1 the cell, 2 + i neighbour nbr[i]) in the index, by
// the state there: its digit times the place's power of three. One small look-up per place costs
// less than working the digit out.
struct PlaceWeights {
    uint16_t by_state[10][10]; // [place][state]
};
constexpr PlaceWeights make_place_weights() {
    PlaceWeights w{};
    int power = 1;
    for (int place = 0; place < 10; ++place, power *= 3)
        for (int state = 0; state < 10; ++state)
            w.by_state[place][state] =
                static_cast<uint16_t>(power * state_digit(static_cast<uint8_t>(state)));
    return w;
}
inline constexpr PlaceWeights PLACE_WEIGHTS = make_place_weights();

// The table's index: the successor's digit, then P's, then the neighbours nbr[0..7], each one
// place of three higher than the one before.
[[gnu::always_inline]] inline int neighbourhood_index(const Cell* past, uint8_t next_state) {
    const auto& w = PLACE_WEIGHTS.by_state;
    return w[0][next_state] + w[1][past->state] + w[2][past->nbr[0]->state] +
           w[3][past->nbr[1]->state] + w[4][past->nbr[2]->state] + w[5][past->nbr[3]->state] +
           w[6][past->nbr[4]->state] + w[7][past->nbr[5]->state] + w[8][past->nbr[6]->state] +
           w[9][past->nbr[7]->state];
}

// Fills the table from the rule's map of the 512 neighbourhoods.
void build_neighbourhood_table(const RuleRecord& rule, NeighbourhoodTable& table);
