// SPDX-License-Identifier: MIT
// The clauses that say "the successor of a cell is what the rule makes of its 3x3 block", over
// ten inputs: the nine cells of the block (numbered as the bits of a neighbourhood index, see
// engine/rule_text.h) and the successor (input SUCCESSOR). One list per rule serves every cell
// of a box: the encoder puts each cell's own literals in place of the inputs.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/rule_text.h"

constexpr int BLOCK_INPUTS = 9;
constexpr int SUCCESSOR = 9; // the input that stands for the successor's state

// One clause over the ten inputs: bit i of `used` set means input i occurs, and then bit i of
// `positive` says whether it occurs as itself or negated.
struct TransitionClause {
    uint16_t used;
    uint16_t positive;
};

// A small set of prime implicates of (successor = rule(block)) whose conjunction is exactly that
// relation: every assignment it forbids is forbidden by one of them. Prime clauses are as short
// as the relation allows, so that unit propagation draws a successor from few known cells.
std::vector<TransitionClause> transition_clauses(const uint8_t next[RULE_MAP_SIZE]);
// The same, for a search that may be stopped meanwhile: working them out takes milliseconds
// (once per rule and process), and a solver racing the backtracker on a small box is stopped
// within them. False, with `clauses` empty, when the flag came first.
bool transition_clauses(const uint8_t next[RULE_MAP_SIZE], std::vector<TransitionClause>& clauses,
                        const std::atomic<bool>& stop);
