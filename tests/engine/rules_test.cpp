// SPDX-License-Identifier: MIT
// Rule texts and the transition table, checked against the birth/survival rule itself.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "tests/support/test_sink.h"

namespace {

// A successful parse_rule leaves the canonical text in the active search's settings, so the tests
// look here both for the rewritten text and, after a refusal, for the untouched old one.
std::string rule_text() {
    return active_search().settings.rule_string;
}

// ASSERT_TRUE returns from this helper alone: a text that fails to parse marks the test failed,
// but the calling test runs on with whatever rule was left.
void start_with_rule(const char* text) {
    reset_settings_to_defaults();
    install_test_sink();
    settings.rule_string = text;
    ASSERT_TRUE(parse_rule(active_search(), settings.rule_string));
}

// The count table is built for any counts, births on nothing included, which the rule texts
// refuse: bit 2n of the mask is birth on n, bit 2n+1 survival on n.
void start_with_counts(unsigned mask) {
    reset_settings_to_defaults();
    install_test_sink();
    RuleRecord& rule = active_search().rule;
    // Starting from a default record keeps anything of the rule set before from carrying over. The
    // table is not rebuilt here, so a caller has to run build_transition_table before it reads
    // entries.
    rule = RuleRecord{};
    for (int n = 0; n <= 8; ++n) {
        // Mask 0xe0 has bits 5, 6 and 7 set: bit 5 is survival on 2, bit 6 birth on 3 and bit 7
        // survival on 3, which makes B3/S23.
        rule.born[n] = (mask >> (2 * n)) & 1;
        rule.survive[n] = (mask >> (2 * n + 1)) & 1;
    }
}

struct RuleCase {
    const char* text;
    const char* canonical; // nullptr: refused
};

TEST(RuleText, AcceptedTextsAreWrittenBackCanonically) {
    const RuleCase cases[] = {
        {"B3/S23", "B3/S23"},
        {"b3,s23", "B3/S23"},
        {"23/3", "B3/S23"},
        {"3/23", "B23/S3"},
        {"B3,S23", "B3/S23"},
        {"B36/S23", "B36/S23"},
        {"B/S", "B/S"},
        {"/", "B/S"},
        {",", "B/S"},
        {"8/8", "B8/S8"},
        {"B87654321/S876543210", "B12345678/S012345678"},
        // The hexadecimal notation after its marker: bit 2n is birth on n, bit 2n+1 survival.
        {"0xE0", "B3/S23"},
        {"0Xe0", "B3/S23"},
        {"0x3FFFE", "B12345678/S012345678"},
        {"0x0", "B/S"},
        {"0x2", "B/S0"},
        {"0x00000000000E0", "B3/S23"},
        // The notations of the field: without the slash, survivals first, Hensel letters, H, V.
        {"b3s23", "B3/S23"},
        {"S23/B3", "B3/S23"},
        {"B3S23", "B3/S23"},
        {"B3/S2a", "B3/S2a"},
        {"B2-a/S12", "B2-a/S12"},
        {"b2/s34h", "B2/S34H"},
        {"B2/S3V", "B2/S3V"},
        {" B3/S23\t", "B3/S23"},
        {"B3 /S23", "B3/S23"},
        {"B36", "B36/S"},
    };
    for (const RuleCase& c : cases) {
        // Each case begins with a known rule, so a parse that returned true without storing its
        // result would still show B36/S23 here, which differs from the canonical text of all but
        // one case.
        start_with_rule("B36/S23");
        EXPECT_TRUE(parse_rule(active_search(), c.text)) << c.text;
        EXPECT_EQ(rule_text(), c.canonical) << c.text;
        // The stored string and the parsed record are checked apart: the text could be right while
        // the counts the engine works from are wrong.
        EXPECT_EQ(rule_to_text(active_search().rule), c.canonical) << c.text;
    }
}

TEST(RuleText, RefusedTextsLeaveTheRuleStringAlone) {
    // Among the hexadecimal texts, 0x1f and 0x3FFFF have bit 0 set, which is birth on nothing, and
    // 0x400E0 has bit 18 set, one past survival on 8 at bit 17.
    const char* refused[] = {
        "",
        "B3/S23/",
        "B3\t/S23",
        "B9/S23",
        "B3/S9",
        "BB3/S23",
        "B3//S23",
        "-1",
        "G",
        "B3/SS23",
        "3,23,",
        "B3/B23",
        "0x1f",
        "B3/S2x",
        // Births on nothing would fill the plane outside the box.
        "B0/S",
        "1",
        "3FFFF",
        "0x3FFFF",
        "E0",
        "400E0",
        "0x400E0",
        "B33/S32",
        "B3/S23:T20,20",
        "B0/S23",
        "MAP",
        "B3/S23é",
    };
    for (const char* text : refused) {
        start_with_rule("B36/S23");
        std::string error, note;
        // The longer overload hands back the reason, which must not be empty, so that a refusal
        // can be explained to whoever typed the text.
        EXPECT_FALSE(parse_rule(active_search(), text, error, note)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(rule_text(), "B36/S23") << text;
    }
}

// The texts a rule is shown in: canonical, survivals first (the clipboard's "#R" line) and its
// name in the census of the field.
TEST(RuleText, EveryRuleHasItsTextsForTheOutputs) {
    struct Case {
        const char* typed;
        const char* canonical;
        const char* survivals_first;
        const char* census;
    };
    const Case cases[] = {
        {"b3s23", "B3/S23", "S23/B3", "b3s23"},
        {"B2-a/S12", "B2-a/S12", "S12/B2-a", "b2-as12"},
        {"S23-a/B3", "B3/S23-a", "S23-a/B3", "b3s23-a"},
        {"B2ei3-y/S12", "B2ei3-y/S12", "S12/B2ei3-y", "b2ei3-ys12"},
        {"B2/S34H", "B2/S34H", "S34/B2H", "b2s34h"},
        {"B2/S3V", "B2/S3V", "S3/B2V", "b2s3v"},
        {"B/S", "B/S", "S/B", "bs"},
    };
    for (const Case& c : cases) {
        RuleRecord rule;
        std::string error, note;
        // The text is read into a local record, and all three output forms are made from that
        // record rather than from the string that was typed.
        ASSERT_TRUE(read_rule_text(c.typed, rule, error, note)) << c.typed;
        EXPECT_EQ(rule_to_text(rule), c.canonical);
        EXPECT_EQ(rule_to_text(rule, RULE_SURVIVAL_FIRST), c.survivals_first);
        EXPECT_EQ(rule_census_name(rule), c.census);
    }
    // A MAP text has no birth and survival lists to swap, so the survivals-first form gives it
    // back as it is. The census name changes the three letters of the prefix to lower case and
    // must leave the case of the rest alone.
    const std::string map =
        "MAPARYXfhZofugWaH7oaIDogBZofuhogOiAaIDogIAAgAAWaH7oaIDogGiA6ICAAIAAaIDogIAAgACAAIAAAAAAAA";
    RuleRecord rule;
    std::string error, note;
    ASSERT_TRUE(read_rule_text(map, rule, error, note));
    EXPECT_EQ(rule_to_text(rule, RULE_SURVIVAL_FIRST), map);
    EXPECT_EQ(rule_census_name(rule), "map" + map.substr(3));
}

TEST(RuleText, TheRuleStringItselfCanBeParsed) {
    reset_settings_to_defaults();
    settings.rule_string = "b36,s23";
    // The text passed in is the setting that a successful parse rewrites, so the parser has to be
    // done with its input before it overwrites the string.
    ASSERT_TRUE(parse_rule(active_search(), settings.rule_string));
    EXPECT_EQ(rule_text(), "B36/S23");
    EXPECT_TRUE(active_search().rule.born[3] && active_search().rule.born[6] &&
                active_search().rule.survive[2] && active_search().rule.survive[3]);
    // Had the two lists been exchanged, birth on 2 and survival on 6 would be set.
    EXPECT_FALSE(active_search().rule.born[2] || active_search().rule.survive[6]);
}

TEST(RuleText, TextIsReadWhole) {
    reset_settings_to_defaults();
    // Spaces are taken out however many there are; a stray letter is refused wherever it stands.
    std::string text = "B3/S2" + std::string(995, ' ') + "3";
    // The text is 1001 characters long and its last one matters: cut short anywhere before it, the
    // rule would come out as B3/S2.
    EXPECT_TRUE(parse_rule(active_search(), text));
    EXPECT_EQ(rule_text(), "B3/S23");
    EXPECT_FALSE(parse_rule(active_search(), text + "x"));
    // A character that is not ASCII is refused, whatever its bytes.
    std::string error, note;
    EXPECT_FALSE(parse_rule(active_search(), "B3/S23\xc3\xa9", error, note));
    // The message is compared word for word, so rewording it in the parser means changing it here
    // too.
    EXPECT_EQ(error, "the rule text holds a character that is not ASCII");
    EXPECT_TRUE(parse_rule(active_search(), "b2,s"));
    EXPECT_EQ(rule_text(), "B2/S");
}

// What the table entry must be, found by trying every completion of the unknown cells one
// neighbour at a time.
uint8_t entry_from_rule(int on, int off, int unk, uint8_t p, uint8_t f) {
    bool any = false;
    int f_values = 0, p_values = 0; // bit 0: OFF seen, bit 1: ON seen
    bool all_unknown_off = true, all_unknown_on = true;
    // Bit i of completion says whether the i-th unknown neighbour is ON. With two unknown cells
    // the values 0 to 3 are tried, and 1 and 2 give the same count k. The off argument is not
    // needed, since on and unk already fix it.
    for (int completion = 0; completion < (1 << unk); ++completion) {
        int k = on + __builtin_popcount(unsigned(completion));
        for (int pv = 0; pv <= 1; ++pv) {
            // A known state allows one value and skips the other; UNK lets both through. The same
            // holds for the next state below.
            if ((p == ON && pv == 0) || (p == OFF && pv == 1)) continue;
            for (int fv = 0; fv <= 1; ++fv) {
                if ((f == ON && fv == 0) || (f == OFF && fv == 1)) continue;
                bool next = pv ? active_search().rule.survive[k] : active_search().rule.born[k];
                if (next != bool(fv)) continue;
                any = true;
                f_values |= 1 << fv;
                p_values |= 1 << pv;
                // Completion 0 has all unknown cells OFF and the highest one has them all ON. A
                // single completion that works and is neither clears both flags.
                if (completion != 0) all_unknown_off = false;
                if (completion != (1 << unk) - 1) all_unknown_on = false;
            }
        }
    }
    (void)off;
    // When no combination obeys the rule the entry is a contradiction and carries no forced bits
    // at all.
    if (!any) return 0;
    uint8_t e = TT_CONSISTENT;
    // A value set of 1 means OFF alone, 2 means ON alone and 3 means both remain possible, so
    // nothing is forced. It cannot be 0 here because some combination worked.
    if (f == UNK && f_values != 3) e |= TT_NEXT_FORCED | (f_values == 2 ? TT_NEXT_ON : 0);
    if (p == UNK && p_values != 3) e |= TT_CELL_FORCED | (p_values == 2 ? TT_CELL_ON : 0);
    // Without unknown cells the one completion is both all OFF and all ON, leaving both flags
    // true; the unk test keeps that from being reported as forced neighbours.
    if (unk > 0 && all_unknown_off) e |= TT_NBRS_FORCED;
    if (unk > 0 && all_unknown_on) e |= TT_NBRS_FORCED | TT_NBRS_ON;
    return e;
}

int descriptor(int on, int off, uint8_t p, uint8_t f) {
    // Since on is at most 8, on + 9 * off gives each split of the neighbours its own number.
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
                    // Mismatches past the tenth are still counted but not printed, so a broken
                    // table does not flood the log.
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
    // The loops above visit 45 neighbour splits times 9 state pairs. Any index they do not reach
    // has to hold 0, which reads as a contradiction.
    for (int d = 0; d < TRANSITION_TABLE_SIZE; ++d) {
        if (!used[d]) {
            EXPECT_EQ(active_search().transition_table[d], 0)
                << name << ": unused descriptor " << d;
        }
    }
}

TEST(TransitionTable, EveryEntryAgreesWithTheRule) {
    // B3/S23, B36/S23, B0/S, B/S, B012345678/S012345678, B2/S, B1/S1, B0123/S45678.
    const unsigned rules[] = {0xe0, 0x10e0, 0x1, 0x0, 0x3ffff, 0x10, 0xc, 0x2aa55};
    // The fixed seed gives the same 20 extra masks on each run, so a failure can be repeated. They
    // may include births on nothing, which the texts cannot express.
    std::mt19937 rng(12345);
    std::vector<unsigned> masks(std::begin(rules), std::end(rules));
    for (int i = 0; i < 20; ++i) masks.push_back(rng() & 0x3ffff);
    for (unsigned mask : masks) {
        start_with_counts(mask);
        build_transition_table(active_search().rule, active_search().transition_table);
        // The mask appears in decimal in failure messages: B3/S23 is reported as mask 224, not
        // 0xe0.
        expect_table_matches_rule(("mask " + std::to_string(mask)).c_str());
    }
}

// Full neighbourhoods: the entry is consistent exactly when the rule holds.
TEST(TransitionTable, FullNeighbourhoodsAreConsistentExactlyWhenTheRuleHolds) {
    start_with_rule("B3/S23");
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
        // The rule is spelled out by hand here, so this check does not depend on the RuleRecord
        // that the table was built from.
        bool holds = next == (alive ? (on == 2 || on == 3) : on == 3);
        EXPECT_EQ(e, holds ? TT_CONSISTENT : 0) << on << " " << alive << " " << next;
    }
}

TEST(TransitionTable, KnownEntries) {
    struct Entry {
        unsigned rule; // as for start_with_counts
        int on, off;
        uint8_t p, f;
        uint8_t entry;
    };
    // The literal bytes pin the bit layout. For B3/S23 with 2 ON, 5 OFF, one unknown neighbour, P
    // unknown and F OFF, a third ON neighbour would make the next state ON either way. So the
    // neighbour is forced OFF, and with two neighbours a live cell would survive, so the cell is
    // forced OFF as well: 0x85.
    const Entry entries[] = {
        {0xe0, 3, 5, OFF, UNK, 0xb0}, {0xe0, 2, 6, OFF, UNK, 0x90}, {0xe0, 2, 5, UNK, OFF, 0x85},
        {0xe0, 2, 5, ON, OFF, 0},     {0xe0, 0, 0, UNK, UNK, 0x80}, {0xe0, 0, 8, OFF, OFF, 0x80},
        {0xe0, 0, 8, OFF, UNK, 0x90}, {0x1, 0, 8, OFF, OFF, 0}, // B3/S23; B0/S
    };
    for (const Entry& e : entries) {
        start_with_counts(e.rule);
        build_transition_table(active_search().rule, active_search().transition_table);
        int d = descriptor(e.on, e.off, e.p, e.f);
        EXPECT_EQ(int(active_search().transition_table[d]), int(e.entry))
            << e.rule << " descriptor " << d;
    }
    start_with_rule("B3/S23");
    build_transition_table(active_search().rule, active_search().transition_table);
    // These two entries are read by raw index, past descriptor(), so a change to the packing or to
    // the state codes shows up even if the helper is changed along with it.
    EXPECT_EQ(active_search().transition_table[756], 0x80);
    EXPECT_EQ(active_search().transition_table[747], 0x90);
}

} // namespace
