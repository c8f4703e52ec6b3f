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

// The table's index: the successor's digit, then P's, then the neighbours nbr[0..7], each one
// place of three higher than the one before.
[[gnu::always_inline]] inline int neighbourhood_index(const Cell* past, uint8_t next_state) {
    return state_digit(next_state) + 3 * state_digit(past->state) +
           9 * state_digit(past->nbr[0]->state) + 27 * state_digit(past->nbr[1]->state) +
           81 * state_digit(past->nbr[2]->state) + 243 * state_digit(past->nbr[3]->state) +
           729 * state_digit(past->nbr[4]->state) + 2187 * state_digit(past->nbr[5]->state) +
           6561 * state_digit(past->nbr[6]->state) + 19683 * state_digit(past->nbr[7]->state);
}

// Fills the table from the rule's map of the 512 neighbourhoods.
void build_neighbourhood_table(const RuleRecord& rule, NeighbourhoodTable& table);
