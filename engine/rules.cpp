#include "engine/rules.h"

#include <cstdlib>
#include <cstring>

#include "engine/cell.h"
#include "engine/report.h"
#include "engine/search_state.h"
#include "engine/settings.h"

namespace {

bool is_digit_0_to_8(char16_t c) {
    return c >= u'0' && c <= u'8';
}

int hex_value(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool parse_birth_survival(const char16_t* p, Rule& rule) {
    if (*p == u'B' || *p == u'b') ++p;
    while (is_digit_0_to_8(*p)) rule.born[*p++ - u'0'] = 1;
    if (*p != u',' && *p != u'/') return false;
    ++p;
    if (*p == u'S' || *p == u's') ++p;
    while (is_digit_0_to_8(*p)) rule.survive[*p++ - u'0'] = 1;
    return *p == 0;
}

bool parse_hexadecimal(const char16_t* p, Rule& rule) {
    uint32_t value = 0; // only the last eight digits count
    for (; *p; ++p) {
        int digit = hex_value(*p);
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    for (int n = 0; n <= 8; ++n) {
        rule.born[n] = (value >> (2 * n)) & 1;
        rule.survive[n] = (value >> (2 * n + 1)) & 1;
    }
    return true;
}

constexpr int NOT_WRITTEN = 0x100;

} // namespace

void rule_to_text(const Rule& rule, char16_t* out, int capacity, RuleTextOrder order) {
    char16_t text[24];
    int n = 0;
    auto half = [&](char16_t letter, const uint8_t(&counts)[9]) {
        text[n++] = letter;
        for (int i = 0; i <= 8; ++i)
            if (counts[i]) text[n++] = static_cast<char16_t>(u'0' + i);
    };
    if (order == RULE_BIRTH_FIRST) {
        half(u'B', rule.born);
        text[n++] = u'/';
        half(u'S', rule.survive);
    } else {
        half(u'S', rule.survive);
        text[n++] = u'/';
        half(u'B', rule.born);
    }
    text[n] = 0;
    copy_text(out, capacity, text);
}

bool parse_rule_text(const char16_t* text, Rule& rule) {
    std::memset(&rule, 0, sizeof rule);
    if (!text || !*text) return false;
    bool has_separator = false;
    for (const char16_t* p = text; *p; ++p)
        if (*p == u',' || *p == u'/') has_separator = true;
    return has_separator ? parse_birth_survival(text, rule) : parse_hexadecimal(text, rule);
}

bool parse_rule(Search& s, const char16_t* text) {
    if (!parse_rule_text(text, s.rule)) return false;
    rule_to_text(s.rule, s.settings.rule_string, RULE_CHARS);
    return true;
}

bool parse_rule_narrow(Search& s, const char* text) {
    char16_t wide[100];
    int i = 0;
    for (; i < 99 && text[i]; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    wide[i] = 0;
    return parse_rule(s, wide);
}

void build_transition_table(const Rule& rule, TransitionTable& table) {
    int entries[TRANSITION_TABLE_SIZE];
    for (int& e : entries) e = NOT_WRITTEN;
    static const uint8_t states[3] = {UNK, ON, OFF};
    for (int u = 0; u <= 8; ++u) {
        for (int o = 0; u + o <= 8; ++o) {
            int f = 8 - u - o;
            for (uint8_t p_state : states) {
                for (uint8_t f_state : states) {
                    int descriptor = transition_index(o * ON + f * OFF, p_state, f_state);
                    if (entries[descriptor] != NOT_WRITTEN) {
                        show_message(u"Duplicate descriptor!!!");
                        std::exit(1);
                    }
                    int consistent = 0;
                    bool next_seen[2] = {false, false}; // F OFF, F ON
                    bool cell_seen[2] = {false, false}; // P OFF, P ON
                    bool all_k_low = true, all_k_high = true;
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
                        if (f_state == UNK && next_seen[0] != next_seen[1])
                            entry |= TT_NEXT_FORCED | (next_seen[1] ? TT_NEXT_ON : 0);
                        if (p_state == UNK && cell_seen[0] != cell_seen[1])
                            entry |= TT_CELL_FORCED | (cell_seen[1] ? TT_CELL_ON : 0);
                        if (u > 0 && all_k_low) entry |= TT_NBRS_FORCED;
                        if (u > 0 && all_k_high) entry |= TT_NBRS_FORCED | TT_NBRS_ON;
                    }
                    entries[descriptor] = entry;
                }
            }
        }
    }
    for (int i = 0; i < TRANSITION_TABLE_SIZE; ++i)
        table[i] = entries[i] == NOT_WRITTEN ? 0 : static_cast<uint8_t>(entries[i]);
}
