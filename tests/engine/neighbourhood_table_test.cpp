// SPDX-License-Identifier: MIT
// The neighbourhood-indexed transition table, checked state by state against every completion of
// the unknown cells under the rule's map as the test stepper reads it.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/cell.h"
#include "engine/neighbourhood_table.h"
#include "engine/rules.h"
#include "tests/support/life.h"

namespace {

// Offsets (row, column) of nbr[0..7]: NW, N, NE, W, E, SW, S, SE.
constexpr int NEIGHBOUR_ROW[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int NEIGHBOUR_COL[8] = {-1, 0, 1, -1, 1, -1, 0, 1};

// The stepper's index of a 3x3 block: row by row from the top left, most significant first.
int block_index(const int neighbour_on[8], int centre_on) {
    int block[3][3] = {};
    block[1][1] = centre_on;
    for (int i = 0; i < 8; ++i) block[1 + NEIGHBOUR_ROW[i]][1 + NEIGHBOUR_COL[i]] = neighbour_on[i];
    int index = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) index = index * 2 + block[r][c];
    return index;
}

struct Expected {
    bool consistent = false;
    int next_forced = -1; // -1: not forced (or known), else 0 / 1
    int cell_forced = -1;
    int neighbour_forced[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// Tries every completion of the unknown places (states: 0 UNK, 1 ON, 2 OFF; places 0..7 the
// neighbours, 8 the cell, 9 the successor).
Expected by_completions(const int states[10], const NeighbourhoodMap& map) {
    int unknown[10], unknowns = 0;
    for (int p = 0; p < 10; ++p)
        if (states[p] == 0) unknown[unknowns++] = p;
    bool seen[10][2] = {};
    Expected e;
    for (int completion = 0; completion < (1 << unknowns); ++completion) {
        int value[10];
        for (int p = 0; p < 10; ++p) value[p] = states[p] == 1 ? 1 : 0;
        for (int u = 0; u < unknowns; ++u) value[unknown[u]] = (completion >> u) & 1;
        if (map[size_t(block_index(value, value[8]))] != value[9]) continue;
        e.consistent = true;
        for (int p = 0; p < 10; ++p) seen[p][value[p]] = true;
    }
    if (!e.consistent) return e;
    auto forced = [&](int p) {
        return states[p] != 0 || seen[p][0] == seen[p][1] ? -1 : seen[p][1] ? 1 : 0;
    };
    for (int i = 0; i < 8; ++i) e.neighbour_forced[i] = forced(i);
    e.cell_forced = forced(8);
    e.next_forced = forced(9);
    return e;
}

constexpr uint8_t STATE_OF[3] = {UNK, ON, OFF};

// The table read through the search's own seam, on cells holding the states.
Expected by_table(const int states[10], const NeighbourhoodTable& table) {
    Cell neighbours[8] = {};
    Cell past = {};
    for (int i = 0; i < 8; ++i) {
        neighbours[i].state = STATE_OF[states[i]];
        past.nbr[i] = &neighbours[i];
    }
    past.state = STATE_OF[states[8]];
    const NeighbourhoodEntry entry = neighbourhood_entry(table, &past, STATE_OF[states[9]]);
    Expected e;
    e.consistent = (entry & TT_CONSISTENT) != 0;
    if (entry & TT_NEXT_FORCED) e.next_forced = (entry & TT_NEXT_ON) ? 1 : 0;
    if (entry & TT_CELL_FORCED) e.cell_forced = (entry & TT_CELL_ON) ? 1 : 0;
    for (int i = 0; i < 8; ++i) {
        if ((entry >> (NT_FORCED_SHIFT + i)) & 1)
            e.neighbour_forced[i] = (entry >> (NT_ON_SHIFT + i)) & 1;
    }
    EXPECT_FALSE(entry & (TT_NBRS_FORCED | TT_NBRS_ON))
        << "count-table flags in a neighbourhood entry";
    if (!e.consistent) {
        EXPECT_EQ(entry, 0u) << "an impossible transition is a zero entry";
    }
    return e;
}

std::string describe(const int states[10]) {
    std::string out = "neighbours";
    for (int p = 0; p < 10; ++p) {
        if (p == 8) out += ", cell ";
        if (p == 9) out += ", successor ";
        out += "?*."[states[p]];
    }
    return out;
}

void expect_table_matches(const std::string& rule_text) {
    SCOPED_TRACE(rule_text);
    LifeRule stepper_rule;
    ASSERT_TRUE(read_life_rule(rule_text, stepper_rule));
    const NeighbourhoodMap map = neighbourhood_map(stepper_rule);
    RuleRecord rule;
    std::string error, note;
    ASSERT_TRUE(parse_rule_text(rule_text, rule, error, note)) << error;
    static NeighbourhoodTable table;
    build_neighbourhood_table(rule, table);
    int mismatches = 0;
    for (int code = 0; code < NEIGHBOURHOOD_STATES && mismatches < 5; ++code) {
        int states[10];
        for (int p = 0, rest = code; p < 10; ++p, rest /= 3) states[p] = rest % 3;
        const Expected want = by_completions(states, map);
        const Expected got = by_table(states, table);
        bool same = want.consistent == got.consistent && want.next_forced == got.next_forced &&
                    want.cell_forced == got.cell_forced;
        for (int i = 0; i < 8; ++i)
            same = same && want.neighbour_forced[i] == got.neighbour_forced[i];
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << describe(states) << ": the table disagrees with the completions";
        }
    }
}

// Every one of the 3^10 states, for rules of each family (a totalistic rule read through the
// same table as well, since any rule can be).
TEST(NeighbourhoodTable, EveryStateAgreesWithTheCompletionsOfTheMap) {
    for (const char* rule :
         {"B2-a/S12", "B3/S23-a4ei", "B2ei3-y/S12", "B2/S34H", "B2/S3V", "B3/S23"})
        expect_table_matches(rule);
    std::mt19937 rng(2026);
    for (int i = 0; i < 2; ++i) {
        NeighbourhoodMap map{};
        for (size_t n = 1; n < map.size(); ++n) map[n] = rng() & 1;
        expect_table_matches(map_text(map));
    }
}

// B2-a: with two ON neighbours side by side on an edge and a corner (2a), a dead cell stays
// dead, with any other pair it is born; so unknown neighbours are forced to different states.
TEST(NeighbourhoodTable, NeighboursAreForcedOneByOne) {
    RuleRecord rule;
    std::string error, note;
    ASSERT_TRUE(parse_rule_text("B2-a/S12", rule, error, note));
    static NeighbourhoodTable table;
    build_neighbourhood_table(rule, table);
    // N ON, NE and S unknown; born: exactly one more ON neighbour, and it cannot be NE, so S is
    // forced ON and NE OFF at once.
    int two_unknown[10] = {2, 1, 0, 2, 2, 2, 0, 2, 2, 1};
    Expected got = by_table(two_unknown, table);
    EXPECT_TRUE(got.consistent);
    EXPECT_EQ(got.neighbour_forced[2], 0);
    EXPECT_EQ(got.neighbour_forced[6], 1);
    // N ON, NE and E unknown; born: NE ON alone is 2a, NE and E ON are three, neither is one:
    // only E ON (2e) is left.
    int corner[10] = {2, 1, 0, 2, 0, 2, 2, 2, 2, 1};
    got = by_table(corner, table);
    EXPECT_EQ(got.neighbour_forced[2], 0);
    EXPECT_EQ(got.neighbour_forced[4], 1);
}

} // namespace
