// SPDX-License-Identifier: MIT
// The pattern record's geometry and the stepper, checked against the independent stepper.
#include "files/pattern.h"

#include <gtest/gtest.h>

#include "files/pattern_step.h"
#include "tests/files/known_objects.h"
#include "tests/support/life.h"

namespace {

TEST(Pattern, OrientationsMapCellsAsTheTranslationChoicesDo) {
    // A 3 x 2 box with one ON cell at column 0, row 0 and one at column 2, row 1.
    const Pattern p = pattern_from_picture({"*..", "..*"});
    struct Case {
        Orientation o;
        std::vector<std::string> image;
    };
    const Case cases[] = {
        {ORIENT_NONE, {"*..", "..*"}},   {ORIENT_ROT90, {".*", "..", "*."}},
        {ORIENT_ROT180, {"*..", "..*"}}, {ORIENT_ROT270, {".*", "..", "*."}},
        {ORIENT_FLIP_H, {"..*", "*.."}}, {ORIENT_FLIP_BKWD_DIAG, {"*.", "..", ".*"}},
        {ORIENT_FLIP_V, {"..*", "*.."}}, {ORIENT_FLIP_FWD_DIAG, {"*.", "..", ".*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(orientation_name(c.o));
        EXPECT_EQ(picture_of(oriented(p, c.o)), picture_of(pattern_from_picture(c.image)));
    }
    // An asymmetric picture tells all eight apart, and composing agrees with applying in turn.
    const Pattern l = pattern_from_picture({"*..", "***"});
    for (int a = 0; a < ORIENTATION_COUNT; ++a) {
        for (int b = 0; b < ORIENTATION_COUNT; ++b) {
            const Orientation ab = compose_orientations(Orientation(a), Orientation(b));
            EXPECT_EQ(oriented(oriented(l, Orientation(a)), Orientation(b)), oriented(l, ab));
            if (a != b) {
                EXPECT_NE(oriented(l, Orientation(a)), oriented(l, Orientation(b)));
            }
        }
        const int order = orientation_order(Orientation(a));
        EXPECT_EQ(order, a == 0 ? 1 : (a == 1 || a == 3) ? 4 : 2);
    }
}

TEST(Pattern, CropTrimAndMoveKeepCellsAtTheirPlaceOnThePlane) {
    Pattern p = pattern_from_picture({".....", "..*..", "...?.", "....."});
    p.left = 10;
    p.top = 20;
    const PatternBox box = bounding_box(p);
    EXPECT_EQ(box.x, 2);
    EXPECT_EQ(box.y, 1);
    EXPECT_EQ(box.width, 2);
    EXPECT_EQ(box.height, 2);
    const Pattern t = trimmed(p);
    EXPECT_EQ(t.left, 12);
    EXPECT_EQ(t.top, 21);
    EXPECT_EQ(picture_of(t), "*.\n.?\n");
    EXPECT_EQ(population(p), 1);
    EXPECT_EQ(unknown_count(p), 1);
    EXPECT_TRUE(same_shape(translated(p, -3, 8), t));
    EXPECT_FALSE(translated(p, -3, 8) == p);
    // A crop beyond the box is clipped to it.
    const Pattern c = crop(p, {3, 2, 9, 9});
    EXPECT_EQ(c.width, 2);
    EXPECT_EQ(c.height, 2);
    EXPECT_EQ(c.left, 13);
    EXPECT_EQ(picture_of(c), "?.\n..\n");
    EXPECT_EQ(trimmed(make_pattern(3, 3)).width, 0);
}

TEST(Pattern, TheStepperAgreesWithTheIndependentOneUnderSeveralRules) {
    struct Case {
        const char* rule;
        unsigned birth, survival;
    };
    const Case rules[] = {
        {"B3/S23", 1u << 3, (1u << 2) | (1u << 3)},
        {"B36/S23", (1u << 3) | (1u << 6), (1u << 2) | (1u << 3)},
        {"B2/S", 1u << 2, 0},
        {"B3678/S34678", 0x1c8, 0x1d8},
    };
    const std::vector<std::vector<std::string>> starts = {
        {".**", "**.", ".*."},                         // R-pentomino
        {"***.*", "*....", "...**", ".**.*", "*.*.*"}, // a spread of cells
        {"*.*.*.*", "......*", "**....."},
    };
    for (const Case& r : rules) {
        const RuleMap map = totalistic_rule_map(r.birth, r.survival);
        for (const auto& start : starts) {
            SCOPED_TRACE(std::string(r.rule) + "\n" + picture_of(pattern_from_picture(start)));
            Pattern p = translated(pattern_from_picture(start), -4, 6);
            CellSet cells = cells_of(p);
            for (int g = 0; g < 12; ++g) {
                p = step_pattern(p, map);
                cells = step_life(cells, life_rule(r.rule));
                ASSERT_EQ(cells_of(p), cells) << "generation " << g + 1;
            }
        }
    }
}

TEST(Pattern, TheMapIndexReadsTheBlockRowByRowFromTheTopLeft) {
    // A rule whose map is ON only for a live north-west neighbour alone: everything moves one
    // cell down and to the right each generation.
    RuleMap map{};
    map[1u << 8] = 1;
    Pattern p = pattern_from_picture({"*"});
    p = step_pattern(p, map);
    EXPECT_EQ(p.left, 1);
    EXPECT_EQ(p.top, 1);
    EXPECT_EQ(population(p), 1);
    // And only for a lone south-east neighbour: up and to the left.
    RuleMap back{};
    back[1] = 1;
    p = step_pattern(pattern_from_picture({"*"}), back);
    EXPECT_EQ(p.left, -1);
    EXPECT_EQ(p.top, -1);
    EXPECT_FALSE(births_from_nothing(life_rule_map()));
    EXPECT_EQ(life_rule_map(), totalistic_rule_map(8, 12));
}

} // namespace
