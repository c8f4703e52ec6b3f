// SPDX-License-Identifier: MIT
// The test stepper against Golly: every Hensel letter and random Hensel, MAP, H and V rules give
// the same generations cell for cell, so the stepper can judge what the search finds in them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/golly.h"
#include "tests/support/life.h"

namespace {

#define SKIP_WITHOUT_GOLLY()                                                                       \
    if (!golly_available()) GTEST_SKIP() << "bgolly is not installed; the stepper is unchecked"

const char* const LETTERS[9] = {
    "", "ce", "cekain", "cekainyqjr", "cekainyqjrtwz", "cekainyqjr", "cekain", "ce", ""};

// A random part in Hensel notation: for each count nothing, all, some letters or all but some.
std::string random_hensel_part(std::mt19937& random, int first_count) {
    std::string out;
    for (int n = first_count; n <= 8; ++n) {
        int choice = int(random() % 4);
        std::string letters = LETTERS[n];
        if (choice == 0) continue;
        out += char('0' + n);
        if (choice == 1 || letters.empty()) continue;
        if (choice == 3) out += '-';
        std::string some;
        for (char c : letters)
            if (random() % 2) some += c;
        out += some.empty() ? std::string(1, letters[0]) : some;
    }
    return out;
}

std::string random_counts(std::mt19937& random, int first, int last) {
    std::string out;
    for (int n = first; n <= last; ++n)
        if (random() % 2) out += char('0' + n);
    return out;
}

CellSet random_soup(std::mt19937& random, int size) {
    CellSet soup;
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c)
            if (random() % 2) soup.insert({r, c});
    }
    return soup;
}

// Rules of every kind, with B0 left out (Golly emulates it by alternating the background).
std::vector<std::string> random_rules(std::mt19937& random) {
    std::vector<std::string> rules = {"B3/S23",      "B2-a/S12", "B3/S23-a4ei",
                                      "B2ei3-y/S12", "B2/S34H",  "B2/S3V"};
    for (int i = 0; i < 4; ++i)
        rules.push_back('B' + random_hensel_part(random, 1) + "/S" + random_hensel_part(random, 0));
    for (int i = 0; i < 2; ++i) {
        rules.push_back('B' + random_counts(random, 1, 6) + "/S" + random_counts(random, 0, 6) +
                        "H");
        rules.push_back('B' + random_counts(random, 1, 4) + "/S" + random_counts(random, 0, 4) +
                        "V");
        NeighbourhoodMap next{};
        for (size_t index = 1; index < 512; ++index) next[index] = uint8_t(random() % 2);
        rules.push_back(map_text(next));
    }
    return rules;
}

TEST(LifeStepperAgainstGolly, EveryHenselLetterNamesTheNeighbourhoodsGollyGivesIt) {
    SKIP_WITHOUT_GOLLY();
    for (int n = 1; n <= 7; ++n) {
        for (const char* l = LETTERS[n]; *l; ++l) {
            std::string text = 'B' + std::string(1, char('0' + n)) + *l + "/S";
            LifeRule ours;
            ASSERT_TRUE(read_life_rule(text, ours)) << text;
            NeighbourhoodMap golly;
            std::string error;
            ASSERT_TRUE(golly_map(text, golly, error)) << error;
            EXPECT_EQ(neighbourhood_map(ours), golly) << text;
        }
    }
}

TEST(LifeStepperAgainstGolly, RandomSoupsRunAlikeUnderRulesOfEveryKind) {
    SKIP_WITHOUT_GOLLY();
    std::mt19937 random(15);
    for (const std::string& text : random_rules(random)) {
        LifeRule rule;
        ASSERT_TRUE(read_life_rule(text, rule)) << text;
        NeighbourhoodMap golly_next;
        std::string error;
        ASSERT_TRUE(golly_map(text, golly_next, error)) << error;
        EXPECT_EQ(neighbourhood_map(rule), golly_next) << text;
        for (int soup_number = 0; soup_number < 2; ++soup_number) {
            CellSet soup = random_soup(random, 10);
            const int generations = 6;
            CellSet golly;
            ASSERT_TRUE(golly_run(soup, text, generations, golly, error)) << error;
            EXPECT_EQ(step_life(soup, rule, generations), golly)
                << text << "\nsoup " << picture_of(soup) << "Golly gives " << picture_of(golly);
        }
    }
}

TEST(LifeStepperAgainstGolly, TheCountStepperAndTheMapStepperAgree) {
    std::mt19937 random(13);
    for (int i = 0; i < 20; ++i) {
        LifeRule counts;
        for (int n = 0; n <= 8; ++n) {
            counts.born[n] = n > 0 && random() % 2;
            counts.survive[n] = random() % 2;
        }
        CellSet soup = random_soup(random, 8);
        EXPECT_EQ(step_life(soup, counts, 4),
                  step_life(soup, map_life_rule(neighbourhood_map(counts)), 4));
    }
}

TEST(LifeStepperAgainstGolly, LifeRuleReadsHenselTextsByTheirLetters) {
    // B2-a/S12 is not B2/S12: two cells side by side are a 2a neighbourhood for the cells beside
    // them, which are born under B2/S12 only.
    CellSet domino = cells_from_picture({"**"});
    EXPECT_NE(step_life(domino, life_rule("B2-a/S12")), step_life(domino, life_rule("B2/S12")));
    EXPECT_FALSE(life_rule("B2-a/S12").born[2]);
    EXPECT_TRUE(life_rule("B2-a/S12").by_neighbourhood);
}

} // namespace
