// SPDX-License-Identifier: MIT
// Rule texts: what is accepted and how it is written back, what is refused and why, and the map
// each text stands for, judged by the test stepper (itself checked against Golly) and by Golly.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/rule_text.h"
#include "tests/support/golly.h"
#include "tests/support/life.h"

namespace {

// The entry-by-entry copy turns the parser's table into the type the stepper and Golly helpers
// fill, so that EXPECT_EQ can compare whole maps. This holds only while both sides number the 512
// neighbourhoods alike: a change of bit order in RuleRecord would show here as a mismatch in
// nearly every rule, though the parsing itself were right.
NeighbourhoodMap map_of(const RuleRecord& rule) {
    NeighbourhoodMap next{};
    for (size_t i = 0; i < next.size(); ++i) next[i] = rule.next[i];
    return next;
}

// Parses a text the caller expects to be good. gtest's ASSERT macros return without a value, so a
// function that returns a record has to use EXPECT: after a refusal the test goes on with whatever
// the record then holds, and the first message is the one to read. The note is dropped, so tests
// about notes call parse_rule_text themselves.
RuleRecord parsed(const std::string& text) {
    RuleRecord rule;
    std::string error, note;
    EXPECT_TRUE(parse_rule_text(text, rule, error, note)) << text << ": " << error;
    return rule;
}

// The canonical column is compared character by character, with the parser's output and with
// Golly's. Its letters are in alphabetical order, and the shorter of listing and leaving out wins,
// a tie going to the list: B2ceka would take four letters, -in takes three characters; B4cekainy
// has seven letters against a '-' and six, so it stays a list. The family is that of the resulting
// rule, not of the spelling: B2cekain names every letter of 2 and so counts as totalistic.
struct AcceptedCase {
    const char* text;
    const char* canonical;
    RuleFamily family;
};

// Golly's own examples and what Golly writes for them, and the notations people use.
const AcceptedCase ACCEPTED[] = {
    {"B3/S23", "B3/S23", RULE_TOTALISTIC},
    {"b3s23", "B3/S23", RULE_TOTALISTIC},
    {"B3S23", "B3/S23", RULE_TOTALISTIC},
    {"S23/B3", "B3/S23", RULE_TOTALISTIC},
    {"s23b3", "B3/S23", RULE_TOTALISTIC},
    {"  B3/S23 \t", "B3/S23", RULE_TOTALISTIC},
    {"B3 /S23", "B3/S23", RULE_TOTALISTIC},
    {"b 3 / s 2 3", "B3/S23", RULE_TOTALISTIC},
    {"b3,s23", "B3/S23", RULE_TOTALISTIC},
    {"B36/S23", "B36/S23", RULE_TOTALISTIC},
    {"B87654321/S876543210", "B12345678/S012345678", RULE_TOTALISTIC},
    {"B3/23", "B3/S23", RULE_TOTALISTIC},
    {"23/B3", "B3/S23", RULE_TOTALISTIC},
    {"S23/3", "B3/S23", RULE_TOTALISTIC},
    {"B/3", "B/S3", RULE_TOTALISTIC},
    {"B36", "B36/S", RULE_TOTALISTIC},
    {"B2", "B2/S", RULE_TOTALISTIC},
    {"S23", "B/S23", RULE_TOTALISTIC},
    {"bS23", "B/S23", RULE_TOTALISTIC},
    {"B3/", "B3/S", RULE_TOTALISTIC},
    {"B/S", "B/S", RULE_TOTALISTIC},
    {"sb", "B/S", RULE_TOTALISTIC},
    {"/", "B/S", RULE_TOTALISTIC},
    {"0xE0", "B3/S23", RULE_TOTALISTIC},
    {"0Xe0", "B3/S23", RULE_TOTALISTIC},
    {"0x000E0", "B3/S23", RULE_TOTALISTIC},
    {"0x3FFFE", "B12345678/S012345678", RULE_TOTALISTIC},
    {"B2-a/S12", "B2-a/S12", RULE_ISOTROPIC},
    {"b2-a/s12", "B2-a/S12", RULE_ISOTROPIC},
    {"B2a", "B2a/S", RULE_ISOTROPIC},
    {"B3-e", "B3-e/S", RULE_ISOTROPIC},
    {"B3/S23-a4ei", "B3/S23-a4ei", RULE_ISOTROPIC},
    {"B2ei3-y/S12", "B2ei3-y/S12", RULE_ISOTROPIC},
    {"B2cekain/S", "B2/S", RULE_TOTALISTIC},
    {"B2ceka/S", "B2-in/S", RULE_ISOTROPIC},
    {"B2nia/S", "B2ain/S", RULE_ISOTROPIC},
    {"B2aecn/S23", "B2-ik/S23", RULE_ISOTROPIC},
    {"B3cekai/S", "B3aceik/S", RULE_ISOTROPIC},
    {"B3cekain/S23", "B3-jqry/S23", RULE_ISOTROPIC},
    {"B4cekainy/S", "B4aceikny/S", RULE_ISOTROPIC},
    {"B4cekainyqj/S", "B4-rtwz/S", RULE_ISOTROPIC},
    {"B4cekainyqjr/S", "B4-twz/S", RULE_ISOTROPIC},
    {"B5cekainyq/S", "B5-jr/S", RULE_ISOTROPIC},
    {"B3/S2-aeik", "B3/S2cn", RULE_ISOTROPIC},
    {"B3-cekainyqjr/S", "B/S", RULE_TOTALISTIC},
    {"B37/S23", "B37/S23", RULE_TOTALISTIC},
    {"B37c/S23", "B37c/S23", RULE_ISOTROPIC},
    {"B2/S34H", "B2/S34H", RULE_HEXAGONAL},
    {"B1/S1h", "B1/S1H", RULE_HEXAGONAL},
    {"B3/S23 H", "B3/S23H", RULE_HEXAGONAL},
    {"B2/S3V", "B2/S3V", RULE_VON_NEUMANN},
    {"B12/S3v", "B12/S3V", RULE_VON_NEUMANN},
    {"B/SV", "B/SV", RULE_VON_NEUMANN},
    {"MAPARYXfhZofugWaH7oaIDogBZofuhogOiAaIDogIAAgAAWaH7oaIDogGiA6ICAAIAAaIDogIAAgACAAIAAAAAAAA",
     "MAPARYXfhZofugWaH7oaIDogBZofuhogOiAaIDogIAAgAAWaH7oaIDogGiA6ICAAIAAaIDogIAAgACAAIAAAAAAAA",
     RULE_MAP},
    {"MAPARYXfhZofugWaH7oaIDogBZofuhogOiAaIDogIAAgAAWaH7oaIDogGiA6ICAAIAAaIDogIAAgACAAIAAAAAAAA==",
     "MAPARYXfhZofugWaH7oaIDogBZofuhogOiAaIDogIAAgAAWaH7oaIDogGiA6ICAAIAAaIDogIAAgACAAIAAAAAAAA",
     RULE_MAP},
};

// Checks acceptance, the exact canonical text, the family and the lack of a note for every row,
// then feeds the canonical text back in. The acceptance check is an ASSERT, because comparing a
// record that was not parsed would only add noise; the price is that the first refused row ends
// the test.
TEST(RuleTextParse, AcceptedTextsAreWrittenBackInTheirCanonicalForm) {
    for (const AcceptedCase& c : ACCEPTED) {
        RuleRecord rule;
        std::string error, note;
        ASSERT_TRUE(parse_rule_text(c.text, rule, error, note)) << c.text << ": " << error;
        // Fails on any difference of letter order, case or spacing, even where the two texts would
        // stand for the same rule.
        EXPECT_EQ(canonical_text(rule), c.canonical) << c.text;
        EXPECT_EQ(rule.family, c.family) << c.text;
        // A note is due only when unnamed digits could be read in two ways. In these rows a B or
        // S, the hexadecimal or MAP form settles the reading, and a lone "/" gives the same rule
        // either way.
        EXPECT_EQ(note, "") << c.text;
        // The canonical text reads back as the same rule and writes itself again.
        RuleRecord again = parsed(c.canonical);
        // Canonical form has to be a fixed point: writing it, reading it and writing it again must
        // change nothing.
        EXPECT_EQ(canonical_text(again), c.canonical);
        // Equal texts alone would not show that the rule survived, since a writer that lost a
        // letter would lose it both times; the maps compare what the rules do.
        EXPECT_EQ(map_of(again), map_of(rule)) << c.text;
    }
}

// Runs the same table through Golly, so the expected column is not merely this parser's own
// opinion. A row added to the table has to satisfy both tests unless its notation is skipped
// below.
TEST(RuleTextParse, GollyWritesTheSameCanonicalTexts) {
    if (!golly_available()) GTEST_SKIP() << "bgolly is not installed";
    for (const AcceptedCase& c : ACCEPTED) {
        std::string text = c.text;
        // Golly reads neither the hexadecimal form nor this program's older separator, nor a tab.
        if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ||
            text.find_first_of(",\t") != std::string::npos)
            continue;
        // A failed call to Golly ends the test here, before an empty or stale text could be
        // mistaken for a difference in spelling.
        std::string golly, error;
        ASSERT_TRUE(golly_rule_text(text, golly, error)) << error;
        EXPECT_EQ(golly, c.canonical) << c.text;
    }
}

// Golly and the field read digits alone survivals first: "23/3" is Life.
TEST(RuleTextParse, DigitsAloneAreSurvivalsThenBirthsWithANote) {
    // The part before the separator gives the survivals, even when one side is empty: "/3" has no
    // survivals and becomes B3/S, while "3/" has no births and becomes B/S3. Letters and a family
    // suffix do not change that order, so "12/2-a" is B2-a/S12.
    const struct {
        const char* text;
        const char* canonical;
    } cases[] = {{"23/3", "B3/S23"},     {"3/23", "B23/S3"},     {"23,36", "B36/S23"},
                 {" 23 / 3 ", "B3/S23"}, {"12/2-a", "B2-a/S12"}, {"23/3H", "B3/S23H"},
                 {"/3", "B3/S"},         {"3/", "B/S3"}};
    for (auto c : cases) {
        RuleRecord rule;
        std::string error, note;
        ASSERT_TRUE(parse_rule_text(c.text, rule, error, note)) << error;
        EXPECT_EQ(canonical_text(rule), c.canonical);
        // The note has to quote the rule as it was understood, so that someone who meant births
        // first can see the swap; the rest of its wording is free apart from the phrase checked
        // next.
        EXPECT_NE(note.find(c.canonical), std::string::npos) << note;
        EXPECT_NE(note.find("survivals first"), std::string::npos) << note;
    }
    // Where both readings are the same rule there is nothing to tell.
    for (const char* same : {"/", "3/3", "2a/2a"}) {
        // The birth and survival sides are equal here, so swapping them changes nothing: 3/3 is
        // B3/S3 in both orders, and a note would only distract.
        RuleRecord rule;
        std::string error, note;
        ASSERT_TRUE(parse_rule_text(same, rule, error, note)) << error;
        EXPECT_EQ(note, "") << same;
    }
}

// Pins down the complete message for each refusal, so rewording one in the parser means changing
// it here as well. The rows also fix which fault is reported when a text has several.
TEST(RuleTextParse, RefusedTextsSayWhy) {
    // The quoted prefix is the text as typed up to the fault, spaces included, with a tab shown as
    // \t. Reading stops at the first fault: in B2147483648 the counts 2, 1, 4, 7 pass and the next
    // 4 repeats, so the later 8 is not mentioned. In hexadecimal, birth on n is bit 2n and
    // survival on n is bit 2n+1: 0xE0 sets bits 5, 6 and 7 for S2, B3 and S3, 0x1 is birth on 0,
    // and 0x400E0 sets bit 18, one past survival on 8. The 15-digit row would pass as 0xE0 if high
    // bits were lost.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "the rule text is empty"},
        {"   ", "the rule text is empty"},
        {"B9/S23", "B9: a neighbour count goes from 0 to 8"},
        {"B3/S239", "S9: a neighbour count goes from 0 to 8"},
        {"B0/S23", "B0 rules are not supported"},
        {"B03/S23", "B0 rules are not supported"},
        {"S23/B03", "B0 rules are not supported"},
        {"B7/S23H", "B7: a neighbour count goes from 0 to 6 in hexagonal rules"},
        {"B2/S5V", "S5: a neighbour count goes from 0 to 4 in von Neumann rules"},
        {"B3t/S23", "B3t: 3 neighbours have no configuration 't' (the letters for 3 are c e k a "
                    "i n y q j r)"},
        {"B1k/S", "B1k: 1 neighbour has no configuration 'k' (the letters for 1 are c e)"},
        {"B3/S0c", "S0c: 0 neighbours have no configuration 'c' (the only one takes no letter)"},
        {"B2c-a/S", "B2c-: a '-' comes right after the count, before all of its letters"},
        {"B2a/S3H", "B2a: letters after a count are not supported in hexagonal rules"},
        {"B3/S2aV", "S2a: letters after a count are not supported in von Neumann rules"},
        {"B3/B3", "the birth part comes twice"},
        {"B3/S23B", "the birth part comes twice"},
        {"B3/S23/", "unexpected '/' after \"B3/S23\""},
        {"B3//S23", "unexpected '/' after \"B3/\""},
        {"B3/S2x", "unexpected 'x' after \"B3/S2\""},
        {"B3 / S2 x", "unexpected 'x' after \"B3 / S2 \""},
        {"B3\t/S23", "unexpected '\\t' after \"B3\""},
        {"B3_S23", "unexpected '_' after \"B3\""},
        {"-B3/S23", "unexpected '-' at the start"},
        // Golly reads these too, but not as their writer meant.
        {"B3/S23-a4eiA", "unexpected 'A' after \"B3/S23-a4ei\": Hensel letters are lower case"},
        {"B2A/S", "unexpected 'A' after \"B2\": Hensel letters are lower case"},
        {"B6s2-", "\"B6s2-\" ends at a '-': a '-' after a count comes before the letters it "
                  "leaves out (as in B3/S23-a)"},
        {"B3-/S", "unexpected '/' after \"B3-\": a '-' after a count comes before the letters it "
                  "leaves out (as in B3/S23-a)"},
        {"B3/S23-4ei", "unexpected '4' after \"B3/S23-\": a '-' after a count comes before the "
                       "letters it leaves out (as in B3/S23-a)"},
        {"B2147483648/S23",
         "unexpected '4' after \"B2147\": the count 4 comes twice in the births"},
        {"B33/S32", "unexpected '3' after \"B3\": the count 3 comes twice in the births"},
        {"B2a2e/S", "unexpected '2' after \"B2a\": the count 2 comes twice in the births"},
        {"B3/S2aa", "unexpected 'a' after \"B3/S2a\": the letter a comes twice after 2"},
        {"B0", "B0 rules are not supported"},
        {"B3/S23:T20,20", "the bounded-grid suffix \":T20,20\" is not read here: a search's box "
                          "and how it wraps are set by its rows, columns and translation"},
        {"B3/S23:", "the bounded-grid suffix \":\" is not read here: a search's box and how it "
                    "wraps are set by its rows, columns and translation"},
        {"W110", "\"W110\" is a one-dimensional rule (W and Wolfram's number), which is not "
                 "supported"},
        // Digits and letters alone: neither Golly's notation nor, without its 0x, the
        // hexadecimal one.
        {"36", "\"36\" is no rule: a rule names its births with B and its survivals with S, as in "
               "B3/S23 (a hexadecimal rule starts with 0x)"},
        {"c", "\"c\" is no rule: a rule names its births with B and its survivals with S, as in "
              "B3/S23 (a hexadecimal rule starts with 0x)"},
        {"E0", "\"E0\" is no rule: a rule names its births with B and its survivals with S, as in "
               "B3/S23 (a hexadecimal rule starts with 0x)"},
        {"0x", "\"0x\" holds no hexadecimal digits"},
        {"0x1", "B0 rules are not supported"},
        {"0xE0G", "unexpected 'G' after \"0xE0\": a rule after 0x is hexadecimal digits"},
        {"0x400E0", "\"0x400E0\" is beyond 0x3FFFF: the hexadecimal notation has a bit for birth "
                    "and one for survival on 0 to 8 neighbours"},
        {"0x1000000000000E0", "\"0x1000000000000E0\" is beyond 0x3FFFF: the hexadecimal notation "
                              "has a bit for birth and one for survival on 0 to 8 neighbours"},
        {"MAPAAAA",
         "a MAP rule holds the 512 transitions of the Moore neighbourhood in 86 base64 "
         "characters (22 for the hexagonal neighbourhood, 6 for von Neumann's); this one "
         "has 4"},
        {"MAPAAAAAA=", "unexpected '=' after \"MAPAAAAAA\": a MAP rule takes base64 characters"},
        {"MAP!"
         "RYXfhZofugWaH7oaIDogBZofuhogOiAaIDogIAAgAAWaH7oaIDogGiA6ICAAIAAaIDogIAAgACAAIAAAAAAAA",
         "unexpected '!' after \"MAP\": a MAP rule takes base64 characters"},
        {"MAPgRYXfhZofugWaH7oaIDogBZofuhogOiAaIDogIAAgAAWaH7oaIDogGiA6ICAAIAAaIDogIAAgACAAIAAAAAAA"
         "A",
         "B0 rules are not supported"},
    };
    for (auto c : cases) {
        RuleRecord rule;
        std::string error, note;
        // EXPECT rather than ASSERT, so one changed message does not hide the rows after it.
        EXPECT_FALSE(parse_rule_text(c.text, rule, error, note)) << c.text;
        EXPECT_EQ(error, c.reason) << "[" << c.text << "]";
    }
}

// Random counts with Hensel letters from `first` up, as people write them.
std::string random_part(std::mt19937& random, int first, int last, bool with_letters) {
    // Indexed by the neighbour count. The row for n equals the row for 8 - n, because swapping ON
    // and OFF neighbours maps the configurations of one onto those of the other; 4 has the longest
    // list, 13 letters. The order is not alphabetical, so the texts drawn from it also exercise
    // the sorting in the canonical form.
    const char* const letters[9] = {
        "", "ce", "cekain", "cekainyqjr", "cekainyqjrtwz", "cekainyqjr", "cekain", "ce", ""};
    std::string out;
    for (int n = first; n <= last; ++n) {
        // With letters, the four outcomes are: count left out, bare count, count with letters,
        // count with '-' and letters. Without letters it is an even choice between absent and
        // bare. Counts 0 and 8 have no letters and come out bare for any choice but 0, hence three
        // times in four.
        int choice = with_letters ? int(random() % 4) : int(random() % 2);
        if (choice == 0) continue;
        out += char('0' + n);
        std::string all = letters[n];
        if (choice == 1 || all.empty()) continue;
        if (choice == 3) out += '-';
        std::string some;
        // Walking the list once keeps a letter from being drawn twice, which the parser would
        // refuse. The whole list can be drawn too: after a '-' that leaves nothing of the count,
        // without one it means the bare count.
        for (char ch : all)
            if (random() % 2) some += ch;
        // At least one letter has to follow, since a '-' with no letter after it is refused; when
        // the draw comes up empty the first letter stands in.
        out += some.empty() ? all.substr(0, 1) : some;
    }
    return out;
}

// Random rule texts in every notation the stepper reads: its map and the parser's are the same
// (the stepper's is Golly's, by the stepper test), and so is Golly's for the first few.
TEST(RuleTextParse, TheMapOfATextIsTheOneTheStepperRunsAndGollyRuns) {
    // A fixed seed keeps the generator's sequence the same from run to run, so a failing text can
    // be met again.
    std::mt19937 random(2026);
    std::vector<std::string> texts;
    // Births start at 1 because B0 is refused; survivals may start at 0.
    for (int i = 0; i < 40; ++i)
        texts.push_back('B' + random_part(random, 1, 8, true) + "/S" +
                        random_part(random, 0, 8, true));
    for (int i = 0; i < 5; ++i) {
        NeighbourhoodMap next{};
        // Index 0 is the empty neighbourhood. It stays 0, since a 1 there would be birth on
        // nothing and the text would be refused as a B0 rule.
        for (size_t index = 1; index < 512; ++index) next[index] = uint8_t(random() % 2);
        texts.push_back(map_text(next));
        std::string h = "B", v = "B";
        // The suffix limits the counts: H allows up to 6 neighbours and V up to 4, so the
        // remainders by 7 and by 5 below give survivals from 0 to 6 and from 0 to 4.
        for (int n = 1; n <= 6; ++n)
            if (random() % 2) h += char('0' + n);
        for (int n = 1; n <= 4; ++n)
            if (random() % 2) v += char('0' + n);
        texts.push_back(h + "/S" + std::to_string(random() % 7) + "H");
        texts.push_back(v + "/S" + std::to_string(random() % 5) + "V");
    }
    // Golly is asked about the first 12 texts only. Those come from the 40 Hensel texts at the
    // front of the list, so the maps and the H and V rules here are judged by the stepper alone.
    int checked_by_golly = 0;
    for (const std::string& text : texts) {
        RuleRecord rule = parsed(text);
        LifeRule stepper;
        ASSERT_TRUE(read_life_rule(text, stepper)) << text;
        EXPECT_EQ(map_of(rule), neighbourhood_map(stepper)) << text;
        // Writing back loses nothing.
        LifeRule from_canonical;
        ASSERT_TRUE(read_life_rule(canonical_text(rule), from_canonical)) << canonical_text(rule);
        // The stepper, not parse_rule_text, reads the canonical text here: if the parser and the
        // writer shared a mistake, a round trip through both would cancel it out.
        EXPECT_EQ(neighbourhood_map(from_canonical), neighbourhood_map(stepper)) << text;
        if (golly_available() && checked_by_golly < 12) {
            ++checked_by_golly;
            NeighbourhoodMap golly;
            std::string error;
            ASSERT_TRUE(golly_map(text, golly, error)) << error;
            EXPECT_EQ(map_of(rule), golly) << text;
            std::string golly_text;
            ASSERT_TRUE(golly_rule_text(text, golly_text, error)) << error;
            EXPECT_EQ(canonical_text(rule), golly_text) << text;
        }
    }
}

// The text of a random map of `characters` base64 digits after "MAP", born on nothing never;
// the last digit's four bits beyond the map are 0, as Golly writes them.
std::string random_map_text(std::mt19937& random, int characters) {
    // The position of a character in this string is its base64 value, which the draws below rely
    // on to set or clear particular bits.
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "MAP";
    out += digits[random() % 32]; // the first bit is the empty neighbourhood's
    // The digits between the first and the last are unrestricted. A digit carries six bits, so 86
    // digits have 85 * 6 = 510 bits before the last one and need 2 more for 512; 22 digits have
    // 126 + 2 = 128 and 6 digits have 30 + 2 = 32, one bit for each state of 7 and of 5 cells. The
    // same last digit therefore fits all three lengths.
    for (int i = 1; i < characters - 1; ++i) out += digits[random() % 64];
    // Multiples of 16 from 0 to 48 put the two random bits at the top of the digit and leave its
    // low four at 0. Any other digit would carry bits that the canonical text could not give back.
    out += digits[16 * (random() % 4)];
    return out;
}

// One of the spellings Golly reads for "B<birth>/S<survival><suffix>".
std::string spelled(std::mt19937& random, const std::string& birth, const std::string& survival,
                    const std::string& suffix) {
    std::string text;
    // The cases differ in letter case, order, separator and spacing but name the same rule, so a
    // caller may compare the results without knowing which was drawn.
    switch (random() % 6) {
    case 0:
        text = "B" + birth + "/S" + survival + suffix;
        break;
    case 1:
        text = "b" + birth + "s" + survival + suffix;
        break;
    case 2:
        text = "S" + survival + "/B" + birth + suffix;
        break;
    case 3:
        // With births 3 and survivals 23 this gives 23/3, the order in which unnamed digits are
        // read; the other order would be a different rule.
        text = survival + "/" + birth + suffix;
        break; // survivals first, unnamed
    case 4:
        text = "B" + birth + "/" + survival + suffix;
        break;
    default:
        text = "B" + birth + " / S" + survival + " " + suffix;
        break;
    }
    return text;
}

// Every family Golly reads, a few hundred texts in the spellings of the field: each is read as
// Golly reads it (the same map of the 512 neighbourhoods) and written back as Golly writes it;
// the MAP forms of the smaller neighbourhoods are written with 86 digits, which Golly reads as
// the same map.
TEST(RuleTextGolly, AFewHundredTextsAreReadAndWrittenAsGollyDoes) {
    // Without Golly there is nothing to compare with, so the test counts as skipped rather than
    // passed.
    if (!golly_available()) GTEST_SKIP() << "bgolly is not installed";
    std::mt19937 random(24);
    std::vector<std::string> texts;
    // The batches add up to 282 texts: 110 with letters, 60 with bare counts, 50 hexagonal or von
    // Neumann, 60 maps and two map spellings at the end.
    for (int i = 0; i < 110; ++i)
        texts.push_back(
            spelled(random, random_part(random, 1, 8, true), random_part(random, 0, 8, true), ""));
    for (int i = 0; i < 60; ++i)
        texts.push_back(spelled(random, random_part(random, 1, 8, false),
                                random_part(random, 0, 8, false), ""));
    for (int i = 0; i < 25; ++i) {
        // The upper limits 6 here and 4 below follow the suffix, and the parity of i alternates
        // its case, so both capital and small suffixes are tried.
        texts.push_back(spelled(random, random_part(random, 1, 6, false),
                                random_part(random, 0, 6, false), i % 2 ? "H" : "h"));
        texts.push_back(spelled(random, random_part(random, 1, 4, false),
                                random_part(random, 0, 4, false), i % 2 ? "V" : "v"));
    }
    for (int i = 0; i < 30; ++i) texts.push_back(random_map_text(random, 86));
    for (int i = 0; i < 15; ++i) texts.push_back(random_map_text(random, 22));
    for (int i = 0; i < 15; ++i) texts.push_back(random_map_text(random, 6));
    // Base64 padding has to be accepted and then dropped from the canonical text.
    texts.push_back(random_map_text(random, 86) + "==");
    // Swaps the prefix for a lower-case one; substr(3) cuts off the "MAP" that random_map_text put
    // in front.
    texts.push_back("map" + random_map_text(random, 22).substr(3));
    for (const std::string& text : texts) {
        RuleRecord rule;
        std::string error, note;
        ASSERT_TRUE(parse_rule_text(text, rule, error, note)) << text << ": " << error;
        NeighbourhoodMap golly;
        std::string golly_text;
        ASSERT_TRUE(golly_read(text, golly, golly_text, error)) << error;
        // Compares behaviour before spelling: a mismatch here means the rule was misread, one
        // further down that it was only written differently.
        EXPECT_EQ(map_of(rule), golly) << text;
        const std::string canonical = canonical_text(rule);
        // This program writes a map as MAP and 86 digits, 89 characters. Golly's text for a 22- or
        // 6-digit map is shorter, so unequal lengths mark the rules whose texts cannot match.
        const bool smaller_map = rule.family == RULE_MAP && golly_text.size() != canonical.size();
        if (!smaller_map) {
            EXPECT_EQ(canonical, golly_text) << text;
        } else {
            // The texts differ by design in this branch, so the long form is handed back to Golly
            // and has to give the map Golly got from the short one.
            NeighbourhoodMap again;
            std::string ignored;
            ASSERT_TRUE(golly_read(canonical, again, ignored, error)) << error;
            EXPECT_EQ(again, golly) << text;
        }
        // Golly's canonical text reads back here as the same rule.
        RuleRecord back;
        ASSERT_TRUE(parse_rule_text(golly_text, back, error, note)) << golly_text << ": " << error;
        // The opposite direction: whatever form Golly chose, short maps included, has to be read
        // here as the rule the first text gave.
        EXPECT_EQ(map_of(back), map_of(rule)) << golly_text;
    }
}

// Texts of random characters: what is read here Golly reads as the same rule, and what Golly
// refuses is refused here. Golly reads some texts that are refused here on purpose (a capital
// taken as a Hensel letter, a count or letter that comes twice, a '-' before no letter, B0,
// bounded grids, one-dimensional rules); the refusal says which.
TEST(RuleTextGolly, RandomTextsAreReadAsGollyReadsThemOrRefusedForAReason) {
    if (!golly_available()) GTEST_SKIP() << "bgolly is not installed";
    const std::string alphabet = "BbSs/ 0123456789-aceiknqyjrtwzAEKHhVv";
    // Fragments of the parser's messages. A text that Golly reads and this parser refuses passes
    // only if its message holds one of them, so a new deliberate refusal, or a reworded one, needs
    // its entry here.
    const char* const deliberate[] = {"Hensel letters are lower case",
                                      "comes twice",
                                      "a '-' after a count comes before",
                                      "B0 rules",
                                      "bounded-grid",
                                      "one-dimensional",
                                      "a part's letter comes before its counts",
                                      "needs a count before it"};
    std::mt19937 random(2024);
    int read = 0, refused_by_both = 0, refused_on_purpose = 0;
    for (int i = 0; i < 400; ++i) {
        // Random characters, or a rule as people write it with one character changed.
        std::string text;
        // A third of the texts, 134 of 400, are one to seven random characters, often nonsense;
        // the others start from a valid rule and get one edit, which lands close to the border
        // between accepted and refused.
        if (i % 3 == 0) {
            const int length = 1 + int(random() % 7);
            for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
        } else {
            text = spelled(random, random_part(random, 1, 8, true), random_part(random, 0, 8, true),
                           "");
            // The position may equal the length, so that an insertion can also append. Erasing or
            // replacing there would be out of range; the guards below skip it, and the text then
            // stays a valid rule.
            const size_t at = random() % (text.size() + 1);
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0:
                text.insert(at, 1, c);
                break;
            case 1:
                if (at < text.size()) text.erase(at, 1);
                break;
            default:
                if (at < text.size()) text[at] = c;
                break;
            }
        }
        RuleRecord rule;
        std::string error, note, golly_text, golly_error;
        // Both readers see every text, whatever the first one says, since the verdict depends on
        // the pair of answers.
        const bool ours = parse_rule_text(text, rule, error, note);
        const bool golly = golly_rule_text(text, golly_text, golly_error);
        if (ours) {
            ++read;
            // Reading a text that Golly refuses is an error with no exceptions; the list of
            // deliberate differences works in the other direction only.
            EXPECT_TRUE(golly) << "[" << text << "] read here as " << canonical_text(rule);
            // After a refusal by Golly its text means nothing, and comparing it would add a
            // second, misleading failure.
            if (golly) {
                EXPECT_EQ(canonical_text(rule), golly_text) << "[" << text << "]";
            }
        } else if (golly) {
            ++refused_on_purpose;
            bool known = false;
            for (const char* reason : deliberate)
                known = known || error.find(reason) != std::string::npos;
            EXPECT_TRUE(known) << "[" << text << "] Golly reads " << golly_text
                               << "; refused: " << error;
        } else {
            ++refused_by_both;
        }
    }
    // The alphabet makes all three outcomes common.
    EXPECT_GT(read, 100);
    // These floors keep the test from passing on one-sided input, for instance if nearly all texts
    // were refused by both. A new seed, alphabet or mix of edits shifts the three counts and may
    // call for other floors.
    EXPECT_GT(refused_by_both, 50);
    EXPECT_GT(refused_on_purpose, 20);
}

// The per-count tables are checked directly, since the other tests look at the 512-entry map and
// would not notice if these were left unfilled.
TEST(RuleTextParse, TotalisticRulesKeepTheirCounts) {
    RuleRecord life = parsed("B36/S23");
    // Indexed by neighbour count from 0 to 8: B36 sets entries 3 and 6 of the first array, S23
    // entries 2 and 3 of the second. The zeros matter as much, as they catch a count set by
    // mistake.
    const uint8_t born[9] = {0, 0, 0, 1, 0, 0, 1, 0, 0}, survive[9] = {0, 0, 1, 1, 0, 0, 0, 0, 0};
    for (int n = 0; n <= 8; ++n) {
        EXPECT_EQ(life.born[n], born[n]) << n;
        EXPECT_EQ(life.survive[n], survive[n]) << n;
    }
    RuleRecord hex = parsed("B2/S34H");
    EXPECT_EQ(hex.born[2], 1);
    // With entries of 0 or 1, a sum of 2 needs both survival counts, 3 and 4, to be set.
    EXPECT_EQ(hex.survive[3] + hex.survive[4], 2);
}

// The image of a pattern under transform t of the symmetry image sets, in a 40 x 40 area.
CellSet image_of(const CellSet& cells, int t) {
    // The 40 x 40 area leaves room around the soups. They fill rows and columns 15 to 24, and a
    // step can reach only 14 to 25 because no rule used here is born on nothing, so images taken
    // before and after the step both stay inside.
    CellSet out;
    for (auto [r, c] : cells) out.insert(symmetry_image(t, 40, 40, r, c));
    return out;
}

// A rule respects a transform exactly when stepping and transforming commute, which random soups
// show for the rules that do not.
TEST(RuleTextParse, TheTransformsARuleRespectsAreThoseUnderWhichItsPhysicsIsTheSame) {
    const char* const texts[] = {"B3/S23",  "B2-a/S12", "B3/S23-a4ei", "B2ei3-y/S12",
                                 "B2/S34H", "B2/S3V",   "B13/S012V"};
    std::mt19937 random(7);
    std::vector<std::string> all(std::begin(texts), std::end(texts));
    // Named rules have much symmetry; three random maps add rules that are expected to lack some
    // of it, so the transform bits are tested for being clear as well as set.
    for (int i = 0; i < 3; ++i) {
        NeighbourhoodMap next{};
        for (size_t index = 1; index < 512; ++index) next[index] = uint8_t(random() % 2);
        all.push_back(map_text(next));
    }
    for (const std::string& text : all) {
        RuleRecord rule = parsed(text);
        LifeRule stepper;
        ASSERT_TRUE(read_life_rule(text, stepper));
        for (int t = 0; t < TRANSFORM_COUNT; ++t) {
            bool commutes = true;
            // One soup that does not commute settles the matter and ends the loop. Agreement
            // proves less, so it has to hold for 30 soups of 100 cells, each cell ON half the
            // time, before the transform counts as respected.
            for (int trial = 0; trial < 30 && commutes; ++trial) {
                CellSet soup;
                for (int r = 15; r < 25; ++r)
                    for (int c = 15; c < 25; ++c)
                        if (random() % 2) soup.insert({r, c});
                commutes =
                    step_life(image_of(soup, t), stepper) == image_of(step_life(soup, stepper), t);
            }
            // Bit t of the record stands for the same transform as index t of symmetry_image. The
            // comparison runs both ways: a bit set wrongly and a bit left out both fail.
            EXPECT_EQ(((rule.transforms >> t) & 1) != 0, commutes) << text << " transform " << t;
        }
        // Counts and Hensel letters do not depend on orientation, nor does the von Neumann cross,
        // so these families keep every transform. The hexagonal neighbourhood leaves out two
        // opposite corners and so loses some, and the random maps are expected to as well.
        if (rule.family == RULE_TOTALISTIC || rule.family == RULE_ISOTROPIC ||
            rule.family == RULE_VON_NEUMANN)
            EXPECT_EQ(rule.transforms, ALL_TRANSFORMS) << text;
        else
            EXPECT_NE(rule.transforms, ALL_TRANSFORMS) << text;
    }
    // Hexagonal rules keep the two diagonals and the half turn, which keep NE and SW apart.
    EXPECT_EQ(parsed("B2/S34H").transforms, 0x33);
}

// The record comes from a bare table through rule_from_map, not from a text, so the writer is
// tested on input the parser had no hand in shaping.
TEST(RuleTextParse, AnyMapReadsBackFromItsText) {
    std::mt19937 random(512);
    for (int i = 0; i < 10; ++i) {
        uint8_t next[RULE_MAP_SIZE] = {};
        // Entry 0 is left at 0 because parsed would refuse the written text as a B0 rule
        // otherwise.
        for (int index = 1; index < RULE_MAP_SIZE; ++index) next[index] = uint8_t(random() % 2);
        RuleRecord rule = rule_from_map(next);
        RuleRecord again = parsed(canonical_text(rule));
        EXPECT_EQ(map_of(again), map_of(rule));
        // The text does not carry the transforms, so the parser has to work them out again from
        // the map and arrive at the same set.
        EXPECT_EQ(again.transforms, rule.transforms);
        // Three characters of MAP and 86 digits, with no padding: 512 bits at six to a digit need
        // 85 full digits and two bits of one more.
        EXPECT_EQ(canonical_text(rule).size(), 89u);
    }
}

} // namespace
