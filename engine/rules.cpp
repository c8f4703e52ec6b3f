// SPDX-License-Identifier: MIT
#include "engine/rules.h"

#include <cstdlib>
#include <cstring>

#include "engine/cell.h"
#include "engine/report.h"
#include "engine/search_state.h"
#include "engine/settings.h"

namespace {

// Lies above every uint8_t value, so it can't be mistaken for a finished entry; 0 would not do,
// because it is the entry of an impossible transition.
constexpr int NOT_WRITTEN = 0x100;

// The names the Symmetry and Translation dialogs give.
constexpr const char* SYMMETRY_NAMES[SYMMETRY_COUNT] = {
    "None",   "Mirror-X",    "Mirror-Y",      "Diagonal-Forward",     "Diagonal-Backward",
    "Origin", "Mirror-Both", "Diagonal-Both", "90 degree rotational", "8-fold"};
// By quarter turns + 4 * flip.
constexpr const char* TRANSFORM_NAMES[8] = {"None",          "Rotate 90",       "Rotate 180",
                                            "Rotate 270",    "Flip horizontal", "Flip bkwd diag",
                                            "Flip vertical", "Flip fwd diag"};

} // namespace

// Refuses non-ASCII text before the parser sees it, leaving the rule record untouched in that
// case; ASCII text gets its result, error and note from parse_rule_text.
bool read_rule_text(std::string_view text, RuleRecord& rule, std::string& error,
                    std::string& note) {
    for (char c : text) {
        // Every byte of a multi-byte UTF-8 character is 0x80 or above, so testing single bytes is
        // enough. The cast matters where char is signed, since such bytes would compare as
        // negative.
        if (static_cast<unsigned char>(c) >= 0x80) {
            error = "the rule text holds a character that is not ASCII";
            // The parser, which otherwise clears the note, is not reached on this path.
            note.clear();
            return false;
        }
    }
    return parse_rule_text(std::string(text), rule, error, note);
}

std::string rule_to_text(const RuleRecord& rule, RuleTextOrder order) {
    std::string text = canonical_text(rule);
    const size_t slash = text.find('/');
    // A MAP rule is left out because '/' is also a base64 digit, and swapping around it would
    // scramble the map.
    if (order == RULE_SURVIVAL_FIRST && rule.family != RULE_MAP && slash != std::string::npos) {
        // "B3/S23" -> "S23/B3"; the H or V suffix stays at the end.
        std::string suffix;
        // The suffix comes off first, or it would end up in the middle: "B2/S34H" becomes
        // "B2/S34", then "S34/B2" and finally "S34/B2H". The slash position stays valid because
        // the removed letter lies after it.
        if (rule.family == RULE_HEXAGONAL || rule.family == RULE_VON_NEUMANN) {
            suffix = text.substr(text.size() - 1);
            text.pop_back();
        }
        text = text.substr(slash + 1) + "/" + text.substr(0, slash) + suffix;
    }
    return text;
}

// A MAP text returns early because its digits are case-sensitive and may include '/', which the
// loop would drop.
std::string rule_census_name(const RuleRecord& rule) {
    const std::string text = canonical_text(rule);
    // The base64 digits of a MAP string are the rule itself: only the prefix is lowered.
    if (rule.family == RULE_MAP) return "map" + text.substr(3);
    std::string name;
    for (char c : text) {
        if (c == '/') continue;
        name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return name;
}

// On failure the search keeps its old rule and rule_string. On success neither transition table is
// touched, so build_rule_tables has to run before the tables match the new rule.
bool parse_rule(Search& s, std::string_view text, std::string& error, std::string& note) {
    RuleRecord rule;
    // The text may be the record's own rule_string: it is read whole before that is written.
    if (!read_rule_text(text, rule, error, note)) return false;
    s.rule = rule;
    s.settings.rule_string = rule_to_text(s.rule);
    return true;
}

bool parse_rule(Search& s, std::string_view text) {
    std::string error, note;
    return parse_rule(s, text, error, note);
}

// Enumerates each split of the eight neighbours into u unknown, o ON and f OFF, with each known or
// unknown state of the cell and its successor. For each it tries every completion and records what
// all the possible ones agree on. The birth and survival entries must be 0 or 1, since they also
// serve as array indices.
void build_transition_table(const RuleRecord& rule, TransitionTable& table) {
    int entries[TRANSITION_TABLE_SIZE];
    for (int& e : entries) e = NOT_WRITTEN;
    static const uint8_t states[3] = {UNK, ON, OFF};
    for (int u = 0; u <= 8; ++u) {
        for (int o = 0; u + o <= 8; ++o) {
            int f = 8 - u - o;
            for (uint8_t p_state : states) {
                for (uint8_t f_state : states) {
                    // The neighbour sum o + 9f is unique because o never exceeds 8, and the nine
                    // state pairs each give a different last digit. With o = 2, f = 5, an OFF cell
                    // and an ON successor, the index is 470 + 27 + 1 = 498.
                    int descriptor = transition_index(o * ON + f * OFF, p_state, f_state);
                    if (entries[descriptor] != NOT_WRITTEN) {
                        show_message("Duplicate descriptor!!!");
                        std::exit(1);
                    }
                    int consistent = 0;
                    bool next_seen[2] = {false, false}; // F OFF, F ON
                    bool cell_seen[2] = {false, false}; // P OFF, P ON
                    bool all_k_low = true, all_k_high = true;
                    // k is the ON count once the unknown neighbours are settled: none of them ON
                    // gives o, all of them gives o + u.
                    for (int k = o; k <= o + u; ++k) {
                        for (int p = 0; p <= 1; ++p) {
                            if (p_state == ON && p == 0) continue;
                            if (p_state == OFF && p == 1) continue;
                            int next = p ? rule.survive[k] : rule.born[k];
                            if (f_state == ON && next != 1) continue;
                            if (f_state == OFF && next != 0) continue;
                            ++consistent;
                            next_seen[next] = true;
                            cell_seen[p] = true;
                            if (k != o) all_k_low = false;
                            if (k != o + u) all_k_high = false;
                        }
                    }
                    int entry = 0;
                    if (consistent > 0) {
                        entry = TT_CONSISTENT;
                        // A state is reported as forced only if it was unknown and the possible
                        // completions all give it the same value.
                        if (f_state == UNK && next_seen[0] != next_seen[1])
                            entry |= TT_NEXT_FORCED | (next_seen[1] ? TT_NEXT_ON : 0);
                        if (p_state == UNK && cell_seen[0] != cell_seen[1])
                            entry |= TT_CELL_FORCED | (cell_seen[1] ? TT_CELL_ON : 0);
                        // Neighbours are forced only when every possible completion sits at one
                        // end of the range. For B3/S23 with o = 2, u = 1, an OFF cell and an ON
                        // successor, only k = 3 works, so the entry is 0x83: possible, with the
                        // unknown neighbour forced ON.
                        if (u > 0 && all_k_low) entry |= TT_NBRS_FORCED;
                        if (u > 0 && all_k_high) entry |= TT_NBRS_FORCED | TT_NBRS_ON;
                    }
                    entries[descriptor] = entry;
                }
            }
        }
    }
    // Descriptors the loops never reach read as impossible.
    for (int i = 0; i < TRANSITION_TABLE_SIZE; ++i)
        table[i] = entries[i] == NOT_WRITTEN ? 0 : static_cast<uint8_t>(entries[i]);
}

// Only the table the rule uses is rebuilt, so readers must choose by the same
// rule_by_neighbourhood test.
void build_rule_tables(Search& s) {
    if (rule_by_neighbourhood(s.rule))
        build_neighbourhood_table(s.rule, s.neighbourhood_table);
    else
        build_transition_table(s.rule, s.transition_table);
}

// The wrap turns a quarter (r, c) -> (-c, r) after flipping rows and columns as
// derive_settings decides; the product is one of the eight transforms.
int translation_transform(int trans_rotation, int trans_flip) {
    static const int BY_CHOICE[2][4] = {
        {0, 2, 4, 6}, // turned by 0, 90, 180, 270 degrees
        {3, 5, 7, 1}, // flipped: horizontally, backward diagonal, vertically, forward diagonal
    };
    // The mask keeps the turn count within 0..3, and any nonzero flip counts as one.
    return BY_CHOICE[trans_flip != 0 ? 1 : 0][trans_rotation & 3];
}

std::string symmetry_refusal(const RuleRecord& rule, int symmetry) {
    if (symmetry < 0 || symmetry >= SYMMETRY_COUNT) return "";
    // Refuses when the symmetry needs a transform the rule lacks: needing bits 0x05 with only 0x01
    // present leaves 0x04.
    if ((SYMMETRY_IMAGE_MASKS[symmetry] & ~rule.transforms) == 0) return "";
    return fmt::format("The rule {} is not symmetric under the {} symmetry: a symmetric pattern "
                       "would not stay symmetric, so the search would report patterns that are "
                       "not objects.",
                       canonical_text(rule), SYMMETRY_NAMES[symmetry]);
}

// The names are indexed by turns and flip, not by t: one turn without a flip tests bit 2 but is
// named by entry 1.
std::string transform_refusal(const RuleRecord& rule, int trans_rotation, int trans_flip) {
    const int t = translation_transform(trans_rotation, trans_flip);
    if ((rule.transforms >> t) & 1) return "";
    return fmt::format("The rule {} is not symmetric under the {} transform: a pattern found with "
                       "it would not come back to itself, so the search would report patterns "
                       "that are not objects.",
                       canonical_text(rule),
                       TRANSFORM_NAMES[(trans_rotation & 3) + 4 * (trans_flip != 0 ? 1 : 0)]);
}

// Only one reason is reported, and the symmetry's comes first.
Error rule_allows_settings(const RuleRecord& rule, const SearchSettings& st) {
    std::string refusal = symmetry_refusal(rule, st.symmetry);
    if (refusal.empty()) refusal = transform_refusal(rule, st.trans_rotation, st.trans_flip);
    if (refusal.empty()) return Error{};
    return make_error(ERROR_RULE, std::move(refusal));
}
