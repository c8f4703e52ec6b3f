// SPDX-License-Identifier: MIT
// Searches under isotropic non-totalistic (Hensel), MAP, hexagonal and von Neumann rules, checked
// against the test stepper and the exhaustive enumeration: small boxes hold exactly the objects
// the enumeration finds, every object found is one, and a symmetry or translation transform the
// rule does not have is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "control/run_control.h"
#include "engine/report.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "tests/support/brute_force.h"
#include "tests/support/engine_driver.h"
#include "tests/support/life.h"
#include "tests/support/test_sink.h"

namespace {

// The transform of a wrap choice or a symmetry image applied to a 3x3 block (the stepper's map
// index, row by row from the top left), as the test stepper itself places cells.
template <typename Place> int carried_block(int block, Place place) {
    int out = 0;
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3; ++c) {
            if (!((block >> (8 - ((r - 1) * 3 + (c - 1)))) & 1)) continue;
            auto [tr, tc] = place(r, c);
            out |= 1 << (8 - ((tr - 1) * 3 + (tc - 1)));
        }
    }
    return out;
}

template <typename Place> bool map_invariant(const NeighbourhoodMap& map, Place place) {
    for (int block = 0; block < 512; ++block)
        if (map[size_t(carried_block(block, place))] != map[size_t(block)]) return false;
    return true;
}

bool respects_wrap(const NeighbourhoodMap& map, const WrapChoice& wrap) {
    return map_invariant(map, [&](int r, int c) { return transform_cell(wrap, 3, 3, r, c); });
}

bool respects_symmetry(const NeighbourhoodMap& map, int symmetry) {
    for (int bit = 0; bit < 8; ++bit) {
        if (!((SYMMETRY_IMAGE_SETS[symmetry] >> bit) & 1)) continue;
        if (!map_invariant(map, [&](int r, int c) { return symmetry_image(bit, 3, 3, r, c); }))
            return false;
    }
    return true;
}

// Life's map with a few orbits of dense blocks (five to seven ON cells) under the group the
// wrap's transform generates turned the other way: a rule that keeps that transform, loses most
// others, and still has small objects.
NeighbourhoodMap map_respecting(const WrapChoice& wrap, unsigned seed) {
    std::mt19937 rng(seed);
    NeighbourhoodMap map = neighbourhood_map(life_rule("B3/S23"));
    std::vector<bool> done(512, false);
    int turned = 0;
    while (turned < 6) {
        const int block = int(rng() % 512);
        const int cells = __builtin_popcount(unsigned(block));
        if (done[size_t(block)] || cells < 5 || cells > 7) continue;
        int b = block;
        do {
            map[size_t(b)] ^= 1;
            done[size_t(b)] = true;
            b = carried_block(b, [&](int r, int c) { return transform_cell(wrap, 3, 3, r, c); });
        } while (b != block);
        ++turned;
    }
    return map;
}

struct RuleBox {
    const char* name;
    std::string rule; // as typed; canonical, so that the stepper reads it as well
    int rows, cols, period;
    WrapChoice wrap;
    int symmetry = SYM_NONE;
};

void apply(const RuleBox& c) {
    reset_engine_for_test();
    set_box_settings(c.rows, c.cols, c.period, c.wrap, c.symmetry);
    settings.rule_string = c.rule;
}

std::string pictures(const std::vector<BoxMask>& masks, int cols) {
    std::string out;
    for (size_t i = 0; i < masks.size() && i < 3; ++i)
        out += picture_of(cells_of_mask(masks[i], cols)) + "\n";
    return out;
}

void expect_exactly_the_enumerated_objects(const RuleBox& c) {
    SCOPED_TRACE(std::string(c.name) + " under " + c.rule);
    apply(c);
    SearchRun run = run_engine_search();
    ASSERT_TRUE(run.prepared) << (reports.errors.empty() ? "" : reports.errors[0]);
    EXPECT_TRUE(run.finished);
    for (const FoundObject& o : run.objects) {
        const std::string fault = search_object_fault(o);
        EXPECT_EQ(fault, "");
        if (!fault.empty()) break;
    }
    BoxQuery q;
    q.rows = c.rows;
    q.cols = c.cols;
    q.period = c.period;
    q.wrap = c.wrap;
    q.rule = life_rule(c.rule);
    q.images = SYMMETRY_IMAGE_SETS[c.symmetry];
    const std::vector<BoxMask> expected = box_objects(q);
    const std::vector<BoxMask> found = run.sorted_masks();
    std::vector<BoxMask> missing, extra;
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                        std::back_inserter(missing));
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_TRUE(missing.empty()) << missing.size() << " not found, e.g.\n"
                                 << pictures(missing, c.cols);
    EXPECT_TRUE(extra.empty()) << extra.size() << " unexpected, e.g.\n" << pictures(extra, c.cols);
}

TEST(RuleSearch, SmallBoxesHoldExactlyTheEnumeratedObjects) {
    const RuleBox cases[] = {
        {"still lifes 4x4", "B2-a/S12", 4, 4, 1, move(0, 0)},
        {"period 2, 4x4", "B2-a/S12", 4, 4, 2, move(0, 0)},
        {"still lifes 4x5", "B3/S23-a", 4, 5, 1, move(0, 0)},
        {"period 2, 4x4", "B3/S23-a", 4, 4, 2, move(0, 0)},
        {"period 4 moving diagonally, 4x4", "B3/S23-a", 4, 4, 4, move(1, 1)},
        {"period 2, 4x4", "B3/S2-i34q", 4, 4, 2, move(0, 0)},
        {"period 2, 4x4", "B36/S23-e", 4, 4, 2, move(0, 0)},
        {"period 2, 4x4", "B2c3/S23", 4, 4, 2, move(0, 0)},
        {"period 2, 4x4", "B3-k/S2-c3", 4, 4, 2, move(0, 0)},
        {"period 1 moving, 3x3", "B2-a/S12", 3, 3, 1, move(0, 1)},
        {"still lifes 4x4", "B2/S34H", 4, 4, 1, move(0, 0)},
        {"period 2, 4x4", "B2/S34H", 4, 4, 2, move(0, 0)},
        {"period 2, 4x4", "B2/S3V", 4, 4, 2, move(0, 0)},
        {"period 1 moving, 3x4", "B2/S3V", 3, 4, 1, move(1, 0)},
        // Symmetries the rule has: the hexagonal neighbourhood keeps both diagonals.
        {"diagonal-both period 2, 5x5", "B2/S34H", 5, 5, 2, move(0, 0), SYM_DIAG_BOTH},
        {"origin period 2, 5x5", "B2/S34H", 5, 5, 2, move(0, 0), SYM_ORIGIN},
        {"8-fold still lifes, 6x6", "B3/S23-a", 6, 6, 1, move(0, 0), SYM_EIGHT_FOLD},
        {"rotate-90 period 2, 6x6", "B3/S2-i34q", 6, 6, 2, move(0, 0), SYM_ROTATE_90},
        {"mirror-x period 2, 4x5", "B3/S23-a", 4, 5, 2, move(0, 0), SYM_MIRROR_X},
        // The same rule as a count rule and as a MAP string: the two tables agree.
        {"period 2, 4x4", "B37/S23", 4, 4, 2, move(0, 0)},
        {"period 2, 4x4", map_text(neighbourhood_map(life_rule("B37/S23"))), 4, 4, 2, move(0, 0)},
    };
    for (const RuleBox& c : cases) expect_exactly_the_enumerated_objects(c);
}

// For each translation transform, a MAP rule that has it: the search finds exactly the objects
// that come back to themselves through it, and objects found really do.
TEST(RuleSearch, EveryTransformARuleHasFindsExactlyTheEnumeratedObjects) {
    for (int rotation = 0; rotation < 4; ++rotation) {
        for (int flip = 0; flip < 2; ++flip) {
            const WrapChoice wrap = move(0, 0, rotation, flip);
            const NeighbourhoodMap map = map_respecting(wrap, unsigned(7 + rotation + 4 * flip));
            const std::string name =
                "rotation " + std::to_string(rotation) + ", flip " + std::to_string(flip);
            for (int period = 1; period <= 2; ++period)
                expect_exactly_the_enumerated_objects(
                    {name.c_str(), map_text(map), 4, 4, period, wrap});
        }
    }
}

// Every symmetry and every translation transform against rules of every family: accepted exactly
// when the stepper's map is invariant under it, refused with a message that says why otherwise.
TEST(RuleSearch, SymmetriesAndTransformsTheRuleDoesNotHaveAreRefused) {
    std::vector<std::string> rules = {"B3/S23", "B2-a/S12", "B2/S34H", "B2/S3V"};
    for (int rotation = 0; rotation < 4; ++rotation)
        for (int flip = 0; flip < 2; ++flip)
            rules.push_back(map_text(
                map_respecting(move(0, 0, rotation, flip), unsigned(rotation * 2 + flip))));
    int refused = 0;
    for (const std::string& rule : rules) {
        const NeighbourhoodMap map = neighbourhood_map(life_rule(rule));
        for (int symmetry = 0; symmetry < SYMMETRY_COUNT; ++symmetry) {
            SCOPED_TRACE(rule + ", symmetry " + std::to_string(symmetry));
            apply({"", rule, 4, 4, 1, move(0, 0), symmetry});
            const bool allowed = respects_symmetry(map, symmetry);
            EXPECT_EQ(prepare_engine_search(), allowed);
            if (!allowed) {
                ++refused;
                ASSERT_EQ(reports.errors.size(), 1u);
                EXPECT_NE(reports.errors[0].find("is not symmetric under the"), std::string::npos);
            }
        }
        for (int rotation = 0; rotation < 4; ++rotation) {
            for (int flip = 0; flip < 2; ++flip) {
                SCOPED_TRACE(rule + ", rotation " + std::to_string(rotation) + ", flip " +
                             std::to_string(flip));
                const WrapChoice wrap = move(0, 0, rotation, flip);
                apply({"", rule, 4, 4, 1, wrap});
                const bool allowed = respects_wrap(map, wrap);
                EXPECT_EQ(prepare_engine_search(), allowed);
                if (!allowed) {
                    ++refused;
                    ASSERT_EQ(reports.errors.size(), 1u);
                    EXPECT_NE(reports.errors[0].find("transform"), std::string::npos);
                }
            }
        }
    }
    // The table is not one-sided: many choices are refused.
    EXPECT_GT(refused, 50);
}

// The title names a rule other than Life's, in its canonical text.
TEST(RuleSearch, TheTitleNamesTheRule) {
    apply({"", "b2-a,s12", 4, 4, 1, move(0, 0)});
    ASSERT_TRUE(prepare_engine_search());
    ASSERT_FALSE(reports.titles.empty());
    EXPECT_EQ(reports.titles.back(), "Quorvex [0] B2-a/S12");
    apply({"", "B3/S23", 4, 4, 1, move(0, 0)});
    ASSERT_TRUE(prepare_engine_search());
    EXPECT_EQ(reports.titles.back(), "Quorvex [0]");
}

} // namespace
