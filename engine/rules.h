// Life-like rules: parsing both notations and the transition table that drives implication.
#pragma once

#include <cstdint>

struct Rule {
    uint8_t born[9];    // an OFF cell with n ON neighbours becomes ON
    uint8_t survive[9]; // an ON cell with n ON neighbours stays ON
};
extern Rule rule;

constexpr uint8_t TT_CONSISTENT = 0x80;
constexpr uint8_t TT_NEXT_FORCED = 0x10;
constexpr uint8_t TT_NEXT_ON = 0x20;
constexpr uint8_t TT_CELL_FORCED = 0x04;
constexpr uint8_t TT_CELL_ON = 0x08;
constexpr uint8_t TT_NBRS_FORCED = 0x01;
constexpr uint8_t TT_NBRS_ON = 0x02;

constexpr int TRANSITION_TABLE_SIZE = 1000;
// Indexed by 10 * (sum of neighbour codes) + 3 * code(cell) + code(successor).
extern uint8_t transition_table[TRANSITION_TABLE_SIZE];

// Parses a rule text; on success rewrites settings.rule_string in canonical "B.../S..." form.
bool parse_rule(const char16_t* text);
// The same for 8-bit text (cut at 99 characters).
bool parse_rule_narrow(const char* text);
// Writes the canonical text of the current rule (at most 22 characters and the terminator).
void canonical_rule_text(char16_t* out, int capacity);
// Fills transition_table from the current rule.
void build_transition_table();
