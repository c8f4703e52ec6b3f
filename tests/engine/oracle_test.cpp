// SPDX-License-Identifier: MIT
// The independent stepper and enumerator the engine tests rely on, checked on patterns whose
// behaviour is well known.
#include <gtest/gtest.h>

#include "tests/support/brute_force.h"
#include "tests/support/life.h"

namespace {

const std::vector<std::string> GLIDER = {".*.", "..*", "***"};
const std::vector<std::string> LWSS = {"*..*.", "....*", "*...*", ".****"};

TEST(Oracle, KnownPatternsBehaveAsKnown) {
    LifeRule life = conway_rule();
    CellSet block = cells_from_picture({"**", "**"});
    EXPECT_EQ(step_life(block, life), block);
    CellSet blinker = cells_from_picture({"***"}, 2, 1);
    EXPECT_NE(step_life(blinker, life), blinker);
    EXPECT_EQ(step_life(blinker, life, 2), blinker);
    CellSet glider = cells_from_picture(GLIDER);
    EXPECT_EQ(step_life(glider, life, 4), shifted(glider, 1, 1));
    CellSet ship = cells_from_picture(LWSS);
    EXPECT_EQ(step_life(ship, life, 4), shifted(ship, 0, 2));
    EXPECT_TRUE(step_life(cells_from_picture({"*"}), life).empty());
    // A rule with survival without neighbours keeps a lone cell.
    CellSet lone = cells_from_picture({"*"});
    EXPECT_EQ(step_life(lone, life_rule("B/S0")), lone);
}

TEST(Oracle, ObjectFaultTellsRealObjectsFromFalseOnes) {
    LifeRule life = conway_rule();
    WrapChoice none;
    WrapChoice diagonal;
    diagonal.dx = diagonal.dy = 1;
    CellSet glider = cells_from_picture(GLIDER);
    EXPECT_EQ(object_fault(glider, 4, diagonal, 4, 4, life), "");
    EXPECT_NE(object_fault(glider, 4, none, 4, 4, life), "");     // it moves
    EXPECT_NE(object_fault(glider, 4, diagonal, 3, 3, life), ""); // it leaves a 3 x 3 box
    WrapChoice glide; // after two generations the glider is its mirror image, moved
    glide.rotation = 1;
    glide.flip = 1;
    glide.dy = 1;
    EXPECT_EQ(object_fault(glider, 2, glide, 4, 4, life), "");
    CellSet blinker = cells_from_picture({"***"}, 2, 1);
    EXPECT_EQ(object_fault(blinker, 2, none, 3, 3, life), "");
    EXPECT_NE(object_fault(blinker, 1, none, 3, 3, life), "");
    EXPECT_TRUE(repeats_early(blinker, 4, life));
    EXPECT_FALSE(repeats_early(blinker, 2, life));
    std::vector<CellSet> wrong_phases = {blinker, blinker};
    EXPECT_NE(object_fault(blinker, 2, none, 3, 3, life, &wrong_phases), "");
}

TEST(Oracle, SmallBoxCountsAreTheKnownOnes) {
    // 3 x 3: the empty box, four blocks, the tub, four boats and two ships.
    BoxQuery still;
    still.rows = still.cols = 3;
    EXPECT_EQ(box_objects(still).size(), 12u);
    // Period 2 in 3 x 3: the two phases of the central blinker.
    BoxQuery period2 = still;
    period2.period = 2;
    EXPECT_EQ(box_objects(period2).size(), 2u);
    // With subperiods, the still lifes count as well.
    period2.keep_subperiods = true;
    EXPECT_EQ(box_objects(period2).size(), 14u);
    // Symmetric enumeration keeps exactly the symmetric objects of the plain one.
    BoxQuery mirrored = still;
    mirrored.images = SYMMETRY_IMAGE_SETS[1];
    std::vector<BoxMask> symmetric = box_objects(mirrored);
    std::vector<BoxMask> filtered = box_objects(still, [](BoxMask m) {
        CellSet live = cells_of_mask(m, 3);
        for (auto [r, c] : live) {
            if (!live.count({r, 4 - c})) return false;
        }
        return true;
    });
    EXPECT_EQ(symmetric, filtered);
    EXPECT_EQ(symmetric.size(), 2u); // the empty box and the tub
}

} // namespace
