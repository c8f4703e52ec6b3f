// SPDX-License-Identifier: MIT
// What a found object is: the well-known objects of Life named by their census codes in every
// phase, orientation and place, with period and displacement checked against the independent
// stepper; glide-reflective and flipping objects; speeds; and the seen set behind --unique.
#include "files/object_info.h"

#include <gtest/gtest.h>

#include "tests/files/known_objects.h"
#include "tests/support/life.h"

namespace {

// The object turned, moved somewhere on the plane and stepped on into the given phase by the
// independent stepper.
Pattern variant(const KnownObject& object, Orientation o, int phase) {
    // Each orientation also gets its own place: o = 0 is shifted by 7 and -5, o = 3 by -2 and -2,
    // so negative coordinates are met too. The phase comes from step_life, not from the classifier
    // being tested.
    Pattern p = translated(oriented(pattern_from_picture(object.picture), o), 7 - 3 * o, o - 5);
    return pattern_of(step_life(cells_of(p), conway_rule(), phase));
}

TEST(ObjectInfo, WellKnownObjectsAreNamedInEveryPhaseAndOrientation) {
    const RuleMap life = life_rule_map();
    for (const KnownObject& object : known_objects()) {
        for (int o = 0; o < ORIENTATION_COUNT; ++o) {
            for (int phase = 0; phase < object.period; ++phase) {
                SCOPED_TRACE(std::string(object.name) + ", " + orientation_name(Orientation(o)) +
                             ", phase " + std::to_string(phase));
                const Pattern gen0 = variant(object, Orientation(o), phase);
                ObjectInfo info;
                std::string error;
                ASSERT_TRUE(classify_object(gen0, life, {}, info, error)) << error;
                EXPECT_EQ(info.apgcode, object.apgcode);
                EXPECT_STREQ(object_kind_name(info.kind), object.kind);
                EXPECT_EQ(info.period, object.period);
                EXPECT_EQ(info.speed, object.speed);
                // Without a search transform in the hints no image is reported: a glider counts as
                // a plain spaceship here, although it mirrors itself after two generations.
                EXPECT_EQ(info.image, ORIENT_NONE);

                // What physics says: back to itself moved by the displacement after the period,
                // and not earlier.
                const CellSet cells = cells_of(gen0);
                // Compares exact cell sets, not shapes, so a wrong sign or a swap of dy and dx
                // shows up here. A still life or an oscillator must land on its own cells.
                EXPECT_EQ(step_life(cells, conway_rule(), info.period),
                          shifted(cells, info.dy, info.dx));
                // The period must be the smallest one. A blinker after one generation is turned by
                // 90 degrees, and same_shape must tell that from generation 0. With period 1 the
                // loop has no pass.
                for (int t = 1; t < info.period; ++t) {
                    EXPECT_FALSE(same_shape(pattern_of(step_life(cells, conway_rule(), t)), gen0));
                }
                ASSERT_EQ(info.populations.size(), size_t(info.period));
                for (int t = 0; t < info.period; ++t) {
                    EXPECT_EQ(info.populations[t], int(step_life(cells, conway_rule(), t).size()));
                }
                // The box is that of generation 0 alone, without empty margins, not of the whole
                // period: a blinker is 3 x 1 or 1 x 3 by its phase.
                const Pattern box = trimmed(gen0);
                EXPECT_EQ(info.width, box.width);
                EXPECT_EQ(info.height, box.height);
            }
        }
    }
}

TEST(ObjectInfo, TheSearchsPeriodAndTransformDecideBetweenAShipAndItsGlideReflection) {
    struct Case {
        const char* object;
        ObjectHints hints;
        const char* kind;
        int period;
        int image_period;
    };
    // The glider closes on its diagonal mirror image after 2 generations, and flipping twice gives
    // the true period 4. The beehive is unchanged by its flip, so it stays a still life, and the
    // block's search period of 6 comes down to 1.
    const Case cases[] = {
        // Found as its own mirror image after half a period.
        {"glider", {2, ORIENT_FLIP_BKWD_DIAG}, "glide-reflective spaceship", 4, 2},
        {"lightweight spaceship", {2, ORIENT_FLIP_V}, "glide-reflective spaceship", 4, 2},
        {"blinker", {1, ORIENT_ROT90}, "flipping oscillator", 2, 1},
        // A plain search, or one whose transform leaves the object as it is.
        {"glider", {4, ORIENT_NONE}, "spaceship", 4, 0},
        {"beehive", {1, ORIENT_FLIP_H}, "still life", 1, 0},
        // A search period that is a multiple of the true one.
        {"block", {6, ORIENT_NONE}, "still life", 1, 0},
        {"blinker", {4, ORIENT_NONE}, "oscillator", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        const KnownObject* object = nullptr;
        for (const KnownObject& k : known_objects()) {
            if (std::string(k.name) == c.object) object = &k;
        }
        ASSERT_NE(object, nullptr);
        ObjectInfo info;
        std::string error;
        ASSERT_TRUE(classify_object(pattern_from_picture(object->picture), life_rule_map(), c.hints,
                                    info, error))
            << error;
        EXPECT_STREQ(object_kind_name(info.kind), c.kind);
        EXPECT_EQ(info.period, c.period);
        EXPECT_EQ(info.image_period, c.image_period);
        EXPECT_EQ(info.apgcode, object->apgcode);
        if (c.image_period > 0) {
            // The image the search closed on really is that orientation of generation 0.
            const Pattern gen0 = pattern_from_picture(object->picture);
            // Steps generation 0 independently by image_period; the comparison below is by shape
            // only, since a glide reflection also moves the object.
            const Pattern image =
                pattern_of(step_life(cells_of(gen0), conway_rule(), c.image_period));
            EXPECT_TRUE(same_shape(image, oriented(gen0, info.image)));
        }
    }
}

TEST(ObjectInfo, WhatIsNotACompleteObjectIsRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> picture;
        ObjectHints hints;
        RuleMap rule;
        const char* error;
    };
    // The pair of cells dies at once, but with a hinted period of 3 the message names 3
    // generations; without a hint it names 120. In totalistic_rule_map bit n of the first argument
    // is birth on n neighbours, so 1 is B0.
    const Case cases[] = {
        {{"..", ".."}, {}, life_rule_map(), "the pattern is empty"},
        {{"**", "*?"}, {}, life_rule_map(), "the object has unknown cells"},
        {{"**"},
         {3, ORIENT_NONE},
         life_rule_map(),
         "the pattern does not come back to itself within 3 generations"},
        // The R-pentomino settles only after a thousand generations.
        {{".**", "**.", ".*."},
         {},
         life_rule_map(),
         "the pattern does not come back to itself within 120 generations"},
        {{"*"}, {}, totalistic_rule_map(1, 0), "B0 rules are not supported"},
    };
    for (const Case& c : cases) {
        ObjectInfo info;
        std::string error;
        EXPECT_FALSE(
            classify_object(pattern_from_picture(c.picture), c.rule, c.hints, info, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(ObjectInfo, ObjectsOfOtherRulesAreClassifiedUnderTheirOwnRule) {
    // Life's glider flies in HighLife (B36/S23) too.
    const RuleMap highlife = totalistic_rule_map((1u << 3) | (1u << 6), (1u << 2) | (1u << 3));
    ObjectInfo info;
    std::string error;
    ASSERT_TRUE(
        classify_object(pattern_from_picture({".*.", "..*", "***"}), highlife, {}, info, error))
        << error;
    // The code carries no rule, so it is the same one as in Life.
    EXPECT_EQ(info.apgcode, "xq4_153");
    // Under B3/S1234 a diagonal pair is a still life; of its two orientations the smaller code
    // names it.
    ASSERT_TRUE(classify_object(pattern_from_picture({"*.", ".*"}),
                                totalistic_rule_map(1u << 3, 0x1e), {}, info, error))
        << error;
    // Read by columns with the top row worth 1, this picture gives 1 then 2; its mirror image
    // gives 21, and 12 is the smaller.
    EXPECT_EQ(info.apgcode, "xs2_12");
}

TEST(ObjectInfo, TheSummarySaysWhatTheObjectIsOnOneLine) {
    struct Case {
        std::vector<std::string> picture;
        ObjectHints hints;
        const char* summary;
    };
    // The blinker is named by its upright phase, 7 = 1 + 2 + 4, though the picture lies flat,
    // while the bbox is that of the picture. Its populations cover the full period of 2.
    const Case cases[] = {
        {{".*.", "..*", "***"},
         {},
         "xq4_153: spaceship, period 4, c/4 diagonal, populations 5 5 5 5, bbox 3 x 3"},
        {{"***"},
         {1, ORIENT_ROT90},
         "xp2_7: flipping oscillator, period 2, populations 3 3, bbox 3 x 1"},
        {{"**", "**"}, {}, "xs4_33: still life, period 1, populations 4, bbox 2 x 2"},
    };
    for (const Case& c : cases) {
        ObjectInfo info;
        std::string error;
        ASSERT_TRUE(classify_object(pattern_from_picture(c.picture), life_rule_map(), c.hints, info,
                                    error));
        EXPECT_EQ(object_summary(info), c.summary);
    }
}

TEST(ObjectInfo, AnObjectOfSeparateIslandsNamesEachIsland) {
    struct Case {
        const char* what;
        std::vector<std::string> picture;
        std::vector<std::string> islands; // row by row from the first cell; none: one island
    };
    // The four blocks have two empty rows between them, so no cell touches two blocks. The two
    // blinkers lie in rows 0 and 4, but one generation later they reach rows 1 and 3, and cells of
    // row 2 touch both: one island, so the list is empty.
    const Case cases[] = {
        {"four blocks",
         {"**...**", "**...**", ".......", ".......", "**...**", "**...**"},
         {"xs4_33", "xs4_33", "xs4_33", "xs4_33"}},
        {"a beehive beside a blinker, in the order of their first cells",
         {"......***", ".**......", "*..*.....", ".**......"},
         {"xp2_7", "xs6_696"}},
        {"two gliders flying side by side",
         {".*.....*.", "..*.....*", "***...***"},
         {"xq4_153", "xq4_153"}},
        {"a bi-block: blocks two apart share neighbours", {"**.**", "**.**"}, {}},
        {"blinkers that come within two cells in their other phase",
         {"***", "...", "...", "...", "***"},
         {}},
        {"one island", {".*.", "..*", "***"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pattern p = pattern_from_picture(c.picture);
        ObjectInfo info;
        std::string error;
        ASSERT_TRUE(classify_object(p, life_rule_map(), {}, info, error)) << error;
        EXPECT_EQ(island_apgcodes(p, life_rule_map(), info), c.islands);
    }
}

TEST(ObjectInfo, SpeedsAreWrittenInTheFieldsNotation) {
    struct Case {
        int dx, dy, period;
        const char* text;
    };
    // Displacement and period are divided by their common factor: 4, 2 in 12 becomes (2,1)c/6.
    // Signs are dropped and the larger part comes first, so -1, 2 and 2, -1 read alike. No
    // displacement gives an empty text.
    const Case cases[] = {
        {1, 1, 4, "c/4 diagonal"},
        {-2, 0, 4, "c/2 orthogonal"},
        {0, -2, 5, "2c/5 orthogonal"},
        {2, -1, 6, "(2,1)c/6"},
        {-1, 2, 6, "(2,1)c/6"},
        {4, 2, 12, "(2,1)c/6"},
        {1, 0, 1, "c orthogonal"},
        {3, 3, 3, "c diagonal"},
        {2, 2, 4, "c/2 diagonal"},
        {3, 0, 7, "3c/7 orthogonal"},
        {0, 0, 3, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(speed_text(c.dx, c.dy, c.period), c.text);
}

TEST(ObjectInfo, WechslerCodesStripsAndRunsOfEmptyColumns) {
    struct Case {
        std::vector<std::string> picture;
        const char* code;
    };
    // A column of a strip five rows high is one digit, top row worth 1: five live cells give v =
    // 31, and z starts the next strip, hence vz1 for six. Two empty columns are w, three x, and
    // from four on y with a base-36 digit for the rest: 39 = 4 + 35 is yz, the longest run one y
    // can hold. An empty strip leaves just its z, as in 1zz1.
    const Case cases[] = {
        {{"*.*"}, "101"},
        {{"*..*"}, "1w1"},
        {{"*...*"}, "1x1"},
        {{"*....*"}, "1y01"},
        {{"*" + std::string(39, '.') + "*"}, "1yz1"},
        {{"*", "*", "*", "*", "*", "*"}, "vz1"},
        {{"*", ".", ".", ".", ".", ".", ".", ".", ".", ".", "*"}, "1zz1"},
        // Empty columns at the end of a strip are left out.
        {{"*.", "..", "..", "..", "..", ".*"}, "1z01"},
    };
    for (const Case& c : cases) EXPECT_EQ(wechsler_code(pattern_from_picture(c.picture)), c.code);
}

TEST(ObjectInfo, TheSeenSetKnowsAnObjectAgainInAnyPhaseOrientationAndPlace) {
    const RuleMap life = life_rule_map();
    SeenSet seen;
    int written = 0;
    // The second round offers the same variants again and must add nothing.
    for (int round = 0; round < 2; ++round) {
        for (const KnownObject& object : known_objects()) {
            for (int o = 0; o < ORIENTATION_COUNT; ++o) {
                for (int phase = 0; phase < std::min(object.period, 4); ++phase) {
                    ObjectInfo info;
                    std::string error;
                    ASSERT_TRUE(classify_object(variant(object, Orientation(o), phase), life, {},
                                                info, error));
                    // Counts the offers taken as new. A key that differed between two variants of
                    // an object would raise the total above the number of objects, and a key
                    // shared by two objects would lower it.
                    written += note_if_new(seen, object_key(info)) ? 1 : 0;
                }
            }
        }
    }
    EXPECT_EQ(written, int(known_objects().size()));
    EXPECT_EQ(distinct_count(seen), int(known_objects().size()));
    EXPECT_GT(seen.offered, written);
}

TEST(ObjectInfo, ShapeKeysIgnorePlaceAndOrientationButNotUnknownCells) {
    const Pattern p = pattern_from_picture({"**?", "*..", "..."});
    for (int o = 0; o < ORIENTATION_COUNT; ++o) {
        EXPECT_EQ(shape_key(translated(oriented(p, Orientation(o)), 4, -9)), shape_key(p));
    }
    // The two pictures are p with its unknown cell read as ON and as OFF; if either had p's key, a
    // partial object would pass for a whole one.
    EXPECT_NE(shape_key(pattern_from_picture({"***", "*.."})), shape_key(p));
    EXPECT_NE(shape_key(pattern_from_picture({"**.", "*.."})), shape_key(p));
}

} // namespace
