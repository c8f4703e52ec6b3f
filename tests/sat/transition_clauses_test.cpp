// SPDX-License-Identifier: MIT
// The clauses of a rule's transitions allow exactly the transitions the rule makes, for every
// family of rules and for rules drawn at random.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/rule_text.h"
#include "sat/transition_clauses.h"

namespace {

// True when the assignment (block bits 0..8, successor bit 9) satisfies every clause.
bool satisfies(const std::vector<TransitionClause>& clauses, int point) {
    for (const TransitionClause& c : clauses) {
        bool satisfied = false;
        for (int i = 0; i <= BLOCK_INPUTS && !satisfied; ++i)
            if (c.used & (1 << i)) satisfied = ((point >> i) & 1) == ((c.positive >> i) & 1);
        if (!satisfied) return false;
    }
    return true;
}

void expect_exact(const uint8_t next[RULE_MAP_SIZE], const std::string& name) {
    const std::vector<TransitionClause> clauses = transition_clauses(next);
    for (int point = 0; point < 2 * RULE_MAP_SIZE; ++point) {
        const int block = point & (RULE_MAP_SIZE - 1);
        const bool allowed = next[block] == ((point >> SUCCESSOR) & 1);
        ASSERT_EQ(satisfies(clauses, point), allowed) << name << ", block " << block;
    }
}

TEST(TransitionClauses, AllowExactlyTheRulesTransitions) {
    for (const char* text :
         {"B3/S23", "B36/S23", "B2-a/S12", "B2/S34H", "B3/S23V", "B/S012345678", "B1/S"}) {
        RuleRecord rule;
        std::string error, note;
        ASSERT_TRUE(parse_rule_text(text, rule, error, note)) << text << ": " << error;
        expect_exact(rule.next, text);
    }
    std::mt19937 rng(2027);
    for (int i = 0; i < 20; ++i) {
        uint8_t next[RULE_MAP_SIZE];
        for (uint8_t& n : next) n = rng() % 2;
        expect_exact(next, "random map " + std::to_string(i));
    }
}

// Life's clauses are prime: shorter than the 10 literals of one clause per forbidden assignment,
// so that propagation draws a successor from part of its block.
TEST(TransitionClauses, AreShorterThanTheirAssignments) {
    RuleRecord rule;
    std::string error, note;
    ASSERT_TRUE(parse_rule_text("B3/S23", rule, error, note));
    const std::vector<TransitionClause> clauses = transition_clauses(rule.next);
    EXPECT_LT(clauses.size(), size_t(RULE_MAP_SIZE));
    for (const TransitionClause& c : clauses) EXPECT_LT(__builtin_popcount(c.used), 10);
}

} // namespace
