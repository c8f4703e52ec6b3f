// Life-like rules: parsing both notations, the rule text, and the transition table that drives
// implication. The transition test below is the one place that reads the table.
#pragma once

#include <cstdint>

#include "engine/cell.h"

// A Life-like (outer totalistic) rule.
struct Rule {
    uint8_t born[9];    // an OFF cell with n ON neighbours becomes ON
    uint8_t survive[9]; // an ON cell with n ON neighbours stays ON
};

constexpr uint8_t TT_CONSISTENT = 0x80;  // the transition can happen
constexpr uint8_t TT_NEXT_FORCED = 0x10; // the successor's state is forced...
constexpr uint8_t TT_NEXT_ON = 0x20;     // ...to ON (else OFF)
constexpr uint8_t TT_CELL_FORCED = 0x04; // the cell's own state is forced...
constexpr uint8_t TT_CELL_ON = 0x08;     // ...to ON (else OFF)
constexpr uint8_t TT_NBRS_FORCED = 0x01; // the unknown neighbours are forced...
constexpr uint8_t TT_NBRS_ON = 0x02;     // ...to ON (else OFF)

constexpr int TRANSITION_TABLE_SIZE = 1000; // every descriptor transition_index can give
// Indexed by transition_index; entries are TT_ flags, 0 for an impossible transition.
using TransitionTable = uint8_t[TRANSITION_TABLE_SIZE];

// The descriptor of a transition: the sum of the neighbour codes (UNK 0, ON 1, OFF 9), the code
// of the cell and the code of its successor.
constexpr int transition_index(int neighbour_sum, uint8_t cell_state, uint8_t next_state) {
    return 10 * neighbour_sum + 3 * cell_state + next_state;
}

// The table's entry for the transition from past (with its neighbours) to a successor in
// next_state. The one seam through which the search reads the rule.
[[gnu::always_inline]] inline uint8_t transition_entry(const TransitionTable& table,
                                                       const Cell* past, uint8_t next_state) {
    const int sum = past->nbr[0]->state + past->nbr[1]->state + past->nbr[2]->state +
                    past->nbr[3]->state + past->nbr[4]->state + past->nbr[5]->state +
                    past->nbr[6]->state + past->nbr[7]->state;
    return table[transition_index(sum, past->state, next_state)];
}

struct Search;

// Parses a rule text in either notation ("B3/S23", "b3,s23", or a hexadecimal bit mask) into
// rule; false (rule cleared) when the text is none of them.
bool parse_rule_text(const char16_t* text, Rule& rule);
// Parses into the record's rule; on success rewrites its settings.rule_string in canonical form.
bool parse_rule(Search& s, const char16_t* text);
// The same for 8-bit text (cut at 99 characters).
bool parse_rule_narrow(Search& s, const char* text);
// Which half a rule text names first: "B3/S23" (the canonical form) or "S23/B3".
enum RuleTextOrder { RULE_BIRTH_FIRST, RULE_SURVIVAL_FIRST };
// Writes the "B.../S..." text of a rule, or "S.../B..." (at most 22 characters and the
// terminator). The one place rule texts are made.
void rule_to_text(const Rule& rule, char16_t* out, int capacity,
                  RuleTextOrder order = RULE_BIRTH_FIRST);
// Fills a transition table from a rule.
void build_transition_table(const Rule& rule, TransitionTable& table);
