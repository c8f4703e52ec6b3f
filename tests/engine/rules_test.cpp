// Rule texts and the transition table, checked against the birth/survival rule itself.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "tests/support/test_sink.h"

namespace {

std::string rule_text() {
    return to_utf8(active_search().settings.rule_string);
}

void start_with_rule(const char16_t* text) {
    reset_settings_to_defaults();
    install_test_sink();
    copy_text(settings.rule_string, RULE_CHARS, text);
    ASSERT_TRUE(parse_rule(active_search(), settings.rule_string));
}

struct RuleCase {
    const char16_t* text;
    const char* canonical; // nullptr: refused
};

TEST(RuleText, AcceptedTextsAreWrittenBackCanonically) {
    const RuleCase cases[] = {
        {u"B3/S23", "B3/S23"},
        {u"b3,s23", "B3/S23"},
        {u"3/23", "B3/S23"},
        {u"B3,S23", "B3/S23"},
        {u"B36/S23", "B36/S23"},
        {u"B33/S32", "B3/S23"},
        {u"B/S", "B/S"},
        {u"/", "B/S"},
        {u",", "B/S"},
        {u"B0/S", "B0/S"},
        {u"8/8", "B8/S8"},
        {u"B876543210/S876543210", "B012345678/S012345678"},
        {u"E0", "B3/S23"},
        {u"e0", "B3/S23"},
        {u"400E0", "B3/S23"},
        {u"1000000E0", "B3/S23"},
        {u"3FFFF", "B012345678/S012345678"},
        {u"0", "B/S"},
        {u"1", "B0/S"},
        {u"2", "B/S0"},
        {u"00000000000E0", "B3/S23"},
    };
    for (const RuleCase& c : cases) {
        start_with_rule(u"B36/S23");
        EXPECT_TRUE(parse_rule(active_search(), c.text)) << to_utf8(c.text);
        EXPECT_EQ(rule_text(), c.canonical) << to_utf8(c.text);
        char16_t written[32];
        rule_to_text(active_search().rule, written, 32);
        EXPECT_EQ(to_utf8(written), c.canonical) << to_utf8(c.text);
    }
}

TEST(RuleText, RefusedTextsLeaveTheRuleStringAlone) {
    const char16_t* refused[] = {
        u"",        u"B3S23",    u"B3/S23/", u"B3 /S23", u"B9/S23", u"B3/S2a", u"B3/S23 ",
        u"B3/S9",   u"BB3/S23",  u"B3//S23", u"S23/B3",  u" E0",    u"-1",     u"G",
        u"B3/SS23", u"B3/S23\t", u"E0 ",     u"3,23,",   u"B3/B23", u"0x1f",
    };
    for (const char16_t* text : refused) {
        start_with_rule(u"B36/S23");
        EXPECT_FALSE(parse_rule(active_search(), text)) << to_utf8(text);
        EXPECT_EQ(rule_text(), "B36/S23") << to_utf8(text);
    }
}

TEST(RuleText, TheRuleStringItselfCanBeParsed) {
    reset_settings_to_defaults();
    copy_text(settings.rule_string, RULE_CHARS, u"b36,s23");
    ASSERT_TRUE(parse_rule(active_search(), settings.rule_string));
    EXPECT_EQ(rule_text(), "B36/S23");
    EXPECT_TRUE(active_search().rule.born[3] && active_search().rule.born[6] &&
                active_search().rule.survive[2] && active_search().rule.survive[3]);
    EXPECT_FALSE(active_search().rule.born[2] || active_search().rule.survive[6]);
}

TEST(RuleText, NarrowTextIsCutAtNinetyNineCharacters) {
    reset_settings_to_defaults();
    // The stray letter sits at position 99 and is cut away.
    std::string text = "B3/S" + std::string(95, '2') + "x";
    EXPECT_TRUE(parse_rule_narrow(active_search(), text.c_str()));
    EXPECT_EQ(rule_text(), "B3/S2");
    std::string early = "B3/S" + std::string(94, '2') + "x";
    EXPECT_FALSE(parse_rule_narrow(active_search(), early.c_str()));
    EXPECT_TRUE(parse_rule_narrow(active_search(), "b2,s"));
    EXPECT_EQ(rule_text(), "B2/S");
}

// What the table entry must be, found by trying every completion of the unknown cells one
// neighbour at a time.
uint8_t entry_from_rule(int on, int off, int unk, uint8_t p, uint8_t f) {
    bool any = false;
    int f_values = 0, p_values = 0; // bit 0: OFF seen, bit 1: ON seen
    bool all_unknown_off = true, all_unknown_on = true;
    for (int completion = 0; completion < (1 << unk); ++completion) {
        int k = on + __builtin_popcount(unsigned(completion));
        for (int pv = 0; pv <= 1; ++pv) {
            if ((p == ON && pv == 0) || (p == OFF && pv == 1)) continue;
            for (int fv = 0; fv <= 1; ++fv) {
                if ((f == ON && fv == 0) || (f == OFF && fv == 1)) continue;
                bool next = pv ? active_search().rule.survive[k] : active_search().rule.born[k];
                if (next != bool(fv)) continue;
                any = true;
                f_values |= 1 << fv;
                p_values |= 1 << pv;
                if (completion != 0) all_unknown_off = false;
                if (completion != (1 << unk) - 1) all_unknown_on = false;
            }
        }
    }
    (void)off;
    if (!any) return 0;
    uint8_t e = TT_CONSISTENT;
    if (f == UNK && f_values != 3) e |= TT_NEXT_FORCED | (f_values == 2 ? TT_NEXT_ON : 0);
    if (p == UNK && p_values != 3) e |= TT_CELL_FORCED | (p_values == 2 ? TT_CELL_ON : 0);
    if (unk > 0 && all_unknown_off) e |= TT_NBRS_FORCED;
    if (unk > 0 && all_unknown_on) e |= TT_NBRS_FORCED | TT_NBRS_ON;
    return e;
}

int descriptor(int on, int off, uint8_t p, uint8_t f) {
    return 10 * (on + 9 * off) + 3 * p + f;
}

void expect_table_matches_rule(const char* name) {
    const uint8_t states[] = {UNK, ON, OFF};
    bool used[TRANSITION_TABLE_SIZE] = {};
    int mismatches = 0;
    for (int unk = 0; unk <= 8; ++unk) {
        for (int on = 0; on + unk <= 8; ++on) {
            int off = 8 - unk - on;
            for (uint8_t p : states) {
                for (uint8_t f : states) {
                    int d = descriptor(on, off, p, f);
                    used[d] = true;
                    uint8_t want = entry_from_rule(on, off, unk, p, f);
                    if (active_search().transition_table[d] != want && ++mismatches <= 10) {
                        ADD_FAILURE() << name << ": " << on << " ON, " << off << " OFF, " << unk
                                      << " UNK neighbours, P " << int(p) << ", F " << int(f)
                                      << " (descriptor " << d << "): entry 0x" << std::hex
                                      << int(active_search().transition_table[d]) << ", expected 0x"
                                      << int(want);
                    }
                }
            }
        }
    }
    for (int d = 0; d < TRANSITION_TABLE_SIZE; ++d) {
        if (!used[d]) {
            EXPECT_EQ(active_search().transition_table[d], 0)
                << name << ": unused descriptor " << d;
        }
    }
}

TEST(TransitionTable, EveryEntryAgreesWithTheRule) {
    const char16_t* rules[] = {
        u"B3/S23", u"B36/S23", u"B0/S",        u"B/S", u"B012345678/S012345678",
        u"B2/S",   u"B1/S1",   u"B0123/S45678"};
    for (const char16_t* r : rules) {
        start_with_rule(r);
        build_transition_table(active_search().rule, active_search().transition_table);
        expect_table_matches_rule(rule_text().c_str());
    }
    std::mt19937 rng(12345);
    for (int i = 0; i < 20; ++i) {
        reset_settings_to_defaults();
        // Random rule as a hexadecimal mask of 18 bits.
        unsigned mask = rng() & 0x3ffff;
        std::u16string text;
        const char* digits = "0123456789ABCDEF";
        for (int shift = 16; shift >= 0; shift -= 4) text += char16_t(digits[(mask >> shift) & 15]);
        ASSERT_TRUE(parse_rule(active_search(), text.c_str()));
        build_transition_table(active_search().rule, active_search().transition_table);
        expect_table_matches_rule(rule_text().c_str());
    }
}

// Full neighbourhoods: the entry is consistent exactly when the rule holds.
TEST(TransitionTable, FullNeighbourhoodsAreConsistentExactlyWhenTheRuleHolds) {
    start_with_rule(u"B3/S23");
    build_transition_table(active_search().rule, active_search().transition_table);
    std::mt19937 rng(99);
    for (int i = 0; i < 2000; ++i) {
        int on = 0;
        for (int n = 0; n < 8; ++n) on += rng() & 1;
        bool alive = rng() & 1;
        bool next = rng() & 1;
        uint8_t e =
            active_search()
                .transition_table[descriptor(on, 8 - on, alive ? ON : OFF, next ? ON : OFF)];
        bool holds = next == (alive ? (on == 2 || on == 3) : on == 3);
        EXPECT_EQ(e, holds ? TT_CONSISTENT : 0) << on << " " << alive << " " << next;
    }
}

TEST(TransitionTable, KnownEntries) {
    struct Entry {
        const char16_t* rule;
        int on, off;
        uint8_t p, f;
        uint8_t entry;
    };
    const Entry entries[] = {
        {u"B3/S23", 3, 5, OFF, UNK, 0xb0}, {u"B3/S23", 2, 6, OFF, UNK, 0x90},
        {u"B3/S23", 2, 5, UNK, OFF, 0x85}, {u"B3/S23", 2, 5, ON, OFF, 0},
        {u"B3/S23", 0, 0, UNK, UNK, 0x80}, {u"B3/S23", 0, 8, OFF, OFF, 0x80},
        {u"B3/S23", 0, 8, OFF, UNK, 0x90}, {u"B0/S", 0, 8, OFF, OFF, 0},
    };
    for (const Entry& e : entries) {
        start_with_rule(e.rule);
        build_transition_table(active_search().rule, active_search().transition_table);
        int d = descriptor(e.on, e.off, e.p, e.f);
        EXPECT_EQ(int(active_search().transition_table[d]), int(e.entry))
            << to_utf8(e.rule) << " descriptor " << d;
    }
    start_with_rule(u"B3/S23");
    build_transition_table(active_search().rule, active_search().transition_table);
    EXPECT_EQ(active_search().transition_table[756], 0x80);
    EXPECT_EQ(active_search().transition_table[747], 0x90);
}

} // namespace
