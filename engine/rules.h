// SPDX-License-Identifier: MIT
// The rule a search runs: its text (every notation of rule_text.h), the transforms it respects,
// and the two transition tables that drive implication. Totalistic rules use the small table
// indexed by the count of ON and OFF neighbours; every other rule uses the table indexed by the
// state of each neighbour (neighbourhood_table.h). The transition tests below are the one place
// that reads either table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/cell.h"
#include "engine/error.h"
#include "engine/neighbourhood_table.h"
#include "engine/rule_text.h"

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

// The count-indexed table's entry for the transition from past (with its neighbours) to a
// successor in next_state (totalistic rules), from the links.
[[gnu::always_inline]] inline uint8_t transition_entry(const TransitionTable& table,
                                                       const Cell* past, uint8_t next_state) {
    return table[transition_index(neighbour_sum(past), past->state, next_state)];
}

// The same for the transition into x, in a search that keeps transition bases.
[[gnu::always_inline]] inline uint8_t kept_transition_entry(const TransitionTable& table,
                                                            const Cell* x) {
    return table[uint32_t{*x->past_base} + x->state];
}

// The neighbourhood-indexed table's entry for the same transition (every other rule).
[[gnu::always_inline]] inline NeighbourhoodEntry
neighbourhood_entry(const NeighbourhoodTable& table, const Cell* past, uint8_t next_state) {
    return table[neighbourhood_index(past, next_state)];
}

// True when the rule needs the neighbourhood-indexed table.
inline bool rule_by_neighbourhood(const RuleRecord& rule) {
    return rule.family != RULE_TOTALISTIC;
}

struct Search;

// Parses a rule text in any notation into the record's rule and, on success, writes its canonical
// text into settings.rule_string. False with `error` saying why; `note` as parse_rule_text sets it.
bool parse_rule(Search& s, std::string_view text, std::string& error, std::string& note);
// The same without the reasons.
bool parse_rule(Search& s, std::string_view text);
// Reads a UTF-8 rule text of any length into a rule record (see parse_rule_text); a character
// that is not ASCII is refused.
bool read_rule_text(std::string_view text, RuleRecord& rule, std::string& error, std::string& note);

// Which half a rule text names first: "B3/S23" (the canonical form) or "S23/B3".
enum RuleTextOrder { RULE_BIRTH_FIRST, RULE_SURVIVAL_FIRST };
// Writes the text of a rule: its canonical text, or with the survivals first ("S23/B3",
// "S12/B2-a", "S34/B2H"; a MAP rule has no halves and is written as it is).
std::string rule_to_text(const RuleRecord& rule, RuleTextOrder order = RULE_BIRTH_FIRST);
// The rule's name in the census of the field (the namespace of its apgcodes): its canonical text
// in lower case without the '/' ("b3s23", "b2-as12", "b2s34h"); a MAP rule keeps the case of its
// base64 digits ("map" and the 86 digits).
std::string rule_census_name(const RuleRecord& rule);

// Fills the count-indexed table from a rule's birth and survival counts.
void build_transition_table(const RuleRecord& rule, TransitionTable& table);
// Builds the table the rule needs (see rule_by_neighbourhood) into the record.
void build_rule_tables(Search& s);

// The transform (numbered as SYMMETRY_IMAGE_MASKS) that carries the last generation onto
// generation 0 under the translation's quarter turns (0..3) and flip (0 or 1).
int translation_transform(int trans_rotation, int trans_flip);
// Why the rule cannot be searched with this symmetry type or translation transform (a symmetric
// pattern would not stay symmetric, a pattern found would not come back to itself), or "" when
// it can.
std::string symmetry_refusal(const RuleRecord& rule, int symmetry);
std::string transform_refusal(const RuleRecord& rule, int trans_rotation, int trans_flip);
// Both tests for the search settings: the refusal as an error (ERROR_RULE), or none.
Error rule_allows_settings(const RuleRecord& rule, const SearchSettings& st);
