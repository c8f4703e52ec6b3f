// SPDX-License-Identifier: MIT
// Stepping a pattern on the unbounded plane under a rule given as its next-state map.
#pragma once

#include <array>
#include <cstdint>

#include "files/pattern.h"

// The next state (0 or 1) of a cell for each 3 x 3 block around it. The block is read row by
// row from the top left, most significant bit first:
// index = NW<<8 | N<<7 | NE<<6 | W<<5 | C<<4 | E<<3 | SW<<2 | S<<1 | SE.
using RuleMap = std::array<uint8_t, 512>;

// The map of a totalistic rule: bit n of birth_counts (survival_counts) set means a dead (live)
// cell with n live neighbours is ON in the next generation; bits 0..8 are used.
RuleMap totalistic_rule_map(unsigned birth_counts, unsigned survival_counts);
// The map of Conway's Life, B3/S23.
RuleMap life_rule_map();
// True when an empty neighbourhood gives birth (B0): such a rule fills the plane.
bool births_from_nothing(const RuleMap& rule);

// The next generation: every cell of the box and the ring around it, trimmed to what is ON.
// Unknown cells count as OFF; the rule must not be B0 (the plane outside stays OFF).
Pattern step_pattern(const Pattern& p, const RuleMap& rule);
// The pattern after `generations` steps.
Pattern step_pattern(const Pattern& p, const RuleMap& rule, int generations);
