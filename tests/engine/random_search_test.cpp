// SPDX-License-Identifier: MIT
// Randomly drawn small searches (a fixed seed, so every run draws the same ones): box, period,
// wrap, symmetry, rule, generation-0 limits and order options together. Each must find exactly
// the objects exhaustive enumeration finds, each of them a real object.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/report.h"
#include "engine/settings.h"
#include "tests/support/brute_force.h"
#include "tests/support/engine_driver.h"
#include "tests/support/test_sink.h"

namespace {

// Holds one drawn search. draw() fills it, and check_random_searches() hands the same values to
// the engine through the global settings and to the enumeration through a BoxQuery, then compares
// the two lists of generation-0 masks. A limit of 0 means that limit is off, since rows and
// columns count from 1. The parents tests further down draw their own boxes and do not use this
// type.
struct DrawnCase {
    int rows, cols, period, symmetry;
    WrapChoice wrap;
    std::string rule;
    int max_on_gen0 = 0, max_on_per_col = 0, max_col_width = 0, force_on_col = 0, force_on_row = 0;
    bool find_subperiods = false;
    int order = 0; // 0 impact, 1 first unknown, 2 near previous, 3 other sort keys

    // Names every drawn value in the failure text, so a failing case can be set up by hand without
    // repeating the draws before it.
    std::string describe() const {
        std::ostringstream out;
        out << rows << "x" << cols << " period " << period << " symmetry " << symmetry
            << " wrap (rotation " << wrap.rotation << ", flip " << wrap.flip << ", dx " << wrap.dx
            << ", dy " << wrap.dy << ") rule " << rule << " limits gen0 " << max_on_gen0
            << " per col " << max_on_per_col << " width " << max_col_width << " col "
            << force_on_col << " row " << force_on_row << (find_subperiods ? " subperiods" : "")
            << " order " << order;
        return out.str();
    }
};

// Classes of cells the symmetry ties together, for keeping enumeration affordable.
int class_count(int rows, int cols, int symmetry) {
    // Cells with equal image sets collapse into one entry, so the size is the number of cells that
    // can be chosen independently.
    std::set<std::set<std::pair<int, int>>> classes;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            std::set<std::pair<int, int>> orbit;
            for (int bit = 0; bit < 8; ++bit) {
                if (SYMMETRY_IMAGE_SETS[symmetry] & (1 << bit)) {
                    orbit.insert(symmetry_image(bit, rows, cols, r, c));
                }
            }
            classes.insert(orbit);
        }
    }
    return int(classes.size());
}

DrawnCase draw(std::mt19937& rng) {
    // B3/S23 stands twice in the list and so gets two of seven draws.
    const char* rules[] = {"B3/S23", "B3/S23", "B36/S23", "B2/S", "B34/S34", "B3/S234", "B2/S1"};
    // Both ends are included: pick(-2, 2) takes a remainder from 0 to 4 and shifts it down by 2.
    // The remainder becomes an int before lo is added, so a negative lo works. The standard fixes
    // the output of mt19937 but not that of its distributions, so plain remainders give the same
    // cases with every library.
    auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    // A combination that does not fit is dropped whole and drawn again. The numbers it used stay
    // used, so adding, removing or reordering a draw changes all the cases after it.
    for (;;) {
        DrawnCase d;
        d.rows = pick(1, 6);
        d.cols = pick(1, 6);
        d.period = pick(1, 4);
        d.symmetry = pick(0, 9);
        // Half of the draws fall back to symmetry 0, which with the one in ten from the line above
        // makes about 55 percent before rejections.
        if (rng() % 2) d.symmetry = 0;
        bool square = d.rows == d.cols;
        // Image sets containing bit 1, 2, 5 or 6 (0x66) are kept for square boxes only.
        if (!square && (SYMMETRY_IMAGE_SETS[d.symmetry] & 0x66)) continue;
        d.wrap.rotation = pick(0, 3);
        d.wrap.flip = pick(0, 1);
        if (rng() % 2) d.wrap.rotation = d.wrap.flip = 0;
        if (!square && d.wrap.rotation % 2 == 1) continue;
        d.wrap.dx = rng() % 2 ? 0 : pick(-2, 2);
        d.wrap.dy = rng() % 2 ? 0 : pick(-2, 2);
        // At most 16 free classes means at most 65536 patterns to enumerate. A 4 x 4 box with no
        // cells tied just passes, while a 4 x 5 box needs enough symmetry to bring its 20 cells
        // down to 16 classes.
        if (class_count(d.rows, d.cols, d.symmetry) > 16) continue;
        d.rule = rules[rng() % (sizeof rules / sizeof rules[0])];
        bool rows_mirrored = d.wrap.rotation >= 2;
        // At most one limit is drawn per case, and the values 5 to 7 leave the search without one.
        switch (rng() % 8) {
        case 0:
            d.max_on_gen0 = pick(1, 6);
            break;
        case 1:
            d.max_on_per_col = pick(1, 3);
            break;
        case 2:
            // While the wrap mirrors rows, each half of a column is measured on its own; with an
            // odd number of rows the middle row belongs to both halves and the result depends on
            // the order of setting, so keep to even counts there.
            if (!rows_mirrored || d.rows % 2 == 0) d.max_col_width = pick(1, 4);
            break;
        case 3:
            d.force_on_col = pick(1, d.cols);
            break;
        case 4:
            d.force_on_row = pick(1, d.rows);
            break;
        default:
            break;
        }
        d.find_subperiods = rng() % 4 == 0;
        d.order = pick(0, 3);
        return d;
    }
}

// States the limits a second time, independently of the engine, as the filter of the enumeration.
// It must change together with the meaning of the settings.
bool obeys_limits(const DrawnCase& d, BoxMask mask) {
    CellSet live = cells_of_mask(mask, d.cols);
    if (d.max_on_gen0 > 0 && int(live.size()) > d.max_on_gen0) return false;
    // Rows and columns count from 1, so entry 0 stays empty.
    std::vector<std::vector<int>> by_col(size_t(d.cols + 1));
    std::vector<int> per_row(size_t(d.rows + 1));
    for (auto [r, c] : live) {
        by_col[size_t(c)].push_back(r);
        ++per_row[size_t(r)];
    }
    for (int c = 1; c <= d.cols; ++c) {
        const auto& rows = by_col[size_t(c)];
        if (d.max_on_per_col > 0 && int(rows.size()) > d.max_on_per_col) return false;
        if (d.max_col_width > 0) {
            // Rows 1..h and h+1..rows separately while the wrap mirrors rows.
            int h = d.wrap.rotation >= 2 ? d.rows / 2 : d.rows;
            // With 6 rows and a mirroring wrap h is 3, so live cells in rows 1 and 6 fall into
            // different halves and each half has width 1. Without mirroring h is the full row
            // count and bottom stays empty.
            std::vector<int> top, bottom;
            for (int r : rows) (r <= h ? top : bottom).push_back(r);
            for (const std::vector<int>* half : {&top, &bottom}) {
                // The width is last minus first plus one, hence the >=: rows 2 and 4 span 3 rows,
                // which a limit of 3 allows and a limit of 2 refuses. This needs the rows of a
                // column in ascending order, as collected from live above.
                if (!half->empty() && half->back() - half->front() >= d.max_col_width) return false;
            }
        }
    }
    if (d.force_on_col > 0 && by_col[size_t(d.force_on_col)].empty()) return false;
    if (d.force_on_row > 0 && per_row[size_t(d.force_on_row)] == 0) return false;
    return true;
}

// Each back end on its own finds exactly the enumerated objects, so the two find the same.
void check_random_searches(int engine, int cases) {
    // The generator starts anew in each call, so both back ends get the same cases.
    std::mt19937 rng(20261222);
    int failures = 0;
    // Five mismatches end the run, which keeps the log short when something basic is broken.
    for (int i = 0; i < cases && failures < 5; ++i) {
        DrawnCase d = draw(rng);
        // The settings are global and the order switch below sets only some of them. Without the
        // reset, sort_diagonal from one case would still be on in the next.
        reset_engine_for_test();
        settings.search_engine = engine;
        settings.row_count = d.rows;
        settings.col_count = d.cols;
        settings.gen_count = d.period;
        settings.symmetry = d.symmetry;
        settings.trans_rotation = d.wrap.rotation;
        settings.trans_flip = d.wrap.flip;
        settings.trans_x = d.wrap.dx;
        settings.trans_y = d.wrap.dy;
        settings.max_on_gen0 = d.max_on_gen0;
        settings.max_on_per_col = d.max_on_per_col;
        settings.max_col_width = d.max_col_width;
        settings.force_on_col = d.force_on_col;
        settings.force_on_row = d.force_on_row;
        settings.find_subperiods = d.find_subperiods ? 1 : 0;
        std::string rule = d.rule;
        settings.rule_string = rule.c_str();
        // The order may change how the search gets to its objects but not which ones it finds, so
        // the query below is not told about it. Order 0 keeps the values the reset left.
        switch (d.order) {
        case 1:
            settings.try_impact_first = 0;
            break;
        case 2:
            settings.try_impact_first = 0;
            settings.try_near_first = 1;
            break;
        case 3:
            settings.try_impact_first = 0;
            settings.sort_diagonal = 1;
            settings.sort_all_gens_first = 0;
            settings.try_on_if_adjacent_on = 1;
            break;
        default:
            break;
        }
        SearchRun run = run_engine_search();
        std::string name = "case " + std::to_string(i) + ": " + d.describe();

        BoxQuery q;
        q.rows = d.rows;
        q.cols = d.cols;
        q.period = d.period;
        q.wrap = d.wrap;
        q.rule = life_rule(d.rule);
        q.keep_subperiods = d.find_subperiods;
        q.images = SYMMETRY_IMAGE_SETS[d.symmetry];
        // The query has no fields set for the limits; they come in through the filter.
        std::vector<BoxMask> expected =
            box_objects(q, [&](BoxMask mask) { return obeys_limits(d, mask); });
        if (!run.prepared) {
            // The preparation pass proved that no pattern fits, and said so.
            EXPECT_TRUE(expected.empty()) << name;
            EXPECT_FALSE(reports.messages.empty()) << name;
            continue;
        }
        // An unfinished run has only part of its objects, so comparing it would mislead. The
        // assertion leaves the whole function, and the remaining cases are not run.
        ASSERT_TRUE(run.finished) << name;
        std::vector<BoxMask> found = run.sorted_masks();
        bool same = found == expected;
        int fake = 0;
        // An empty fault text means a real object, so each object with a fault adds one.
        for (const FoundObject& o : run.objects) fake += !search_object_fault(o).empty();
        if (!same || fake > 0) {
            ++failures;
            std::vector<BoxMask> missing, extra;
            // set_difference needs both lists in ascending order. It also respects repeats: a mask
            // found twice but expected once ends up in extra.
            std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                                std::back_inserter(missing));
            std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                                std::back_inserter(extra));
            std::string example;
            if (!missing.empty())
                example += "missing:\n" + picture_of(cells_of_mask(missing[0], d.cols));
            if (!extra.empty())
                example += "unexpected:\n" + picture_of(cells_of_mask(extra[0], d.cols));
            ADD_FAILURE() << name << "\nfound " << found.size() << ", expected " << expected.size()
                          << ", not real " << fake << "\n"
                          << example;
        }
    }
}

TEST(RandomSearches, FindExactlyTheEnumeratedObjects) {
    check_random_searches(ENGINE_BACKTRACK, 200);
}

TEST(RandomSearches, TheSatBackEndFindsExactlyTheEnumeratedObjects) {
    check_random_searches(ENGINE_SAT, 200);
}

// Parents searches: the last generation is marked from a real evolution, generation 0 is free
// and need not follow from the last generation. A translation changes nothing then: what
// follows the last generation is generation 0, which nothing constrains.
void check_random_parents(unsigned seed, int cases, bool translated) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    for (int i = 0; i < cases; ++i) {
        // Without a translation the period is at least 2, so there is a real step between the
        // marked generation and generation 0. With period 1 the marks lie on generation 0 itself.
        const int rows = pick(1, 4), cols = pick(1, 4), period = pick(translated ? 1 : 2, 3);
        int dx = 0, dy = 0;
        // Draws again until at least one shift is not zero. Untranslated searches skip the loop
        // and use no random numbers here.
        while (translated && dx == 0 && dy == 0) {
            dx = pick(-1, 1);
            dy = pick(-1, 1);
        }
        const int cells = rows * cols;
        // No rule is set for the engine below, so the comparison relies on the reset leaving it
        // with Conway's rule.
        LifeRule life = conway_rule();
        auto inside = [&](const CellSet& live) {
            return std::all_of(live.begin(), live.end(), [&](auto p) {
                return p.first >= 1 && p.first <= rows && p.second >= 1 && p.second <= cols;
            });
        };
        // The evolution of every pattern of the box, kept when it stays inside.
        auto evolution = [&](BoxMask mask, std::vector<CellSet>& gens) {
            // Starts the list afresh, so callers can reuse one vector. After a false return it
            // ends with the generation that left the box, so it is only read after a true one. In
            // a 3 x 1 box three live cells turn into row 2, columns 0 to 2, and are refused.
            gens.assign(1, cells_of_mask(mask, cols));
            for (int g = 1; g < period; ++g) {
                gens.push_back(step_life(gens.back(), life));
                if (!inside(gens.back())) return false;
            }
            return true;
        };
        // Mark some cells of the last generation from a random pattern's evolution.
        std::vector<CellSet> source;
        BoxMask seed = 0;
        // The mask keeps one bit per cell, 16 bits for a 4 x 4 box. The loop can always end,
        // because the empty pattern stays empty and inside.
        do {
            seed = BoxMask(rng()) & ((BoxMask(1) << cells) - 1);
        } while (!evolution(seed, source));
        std::vector<std::string> marks(size_t(rows), std::string(size_t(cols), '?'));
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= cols; ++c) {
                // About a third of the cells stay '?' and accept either state. The others copy a
                // real evolution, so the pattern it came from always fits and expected is never
                // empty.
                if (rng() % 3 != 0) {
                    marks[size_t(r - 1)][size_t(c - 1)] = source.back().count({r, c}) ? '*' : '.';
                }
            }
        }
        std::vector<BoxMask> expected;
        std::vector<CellSet> gens;
        // Counting upwards leaves expected in ascending order, ready to compare with
        // sorted_masks().
        for (BoxMask mask = 0; mask < (BoxMask(1) << cells); ++mask) {
            if (!evolution(mask, gens)) continue;
            bool fits = true;
            for (int r = 1; r <= rows && fits; ++r) {
                for (int c = 1; c <= cols && fits; ++c) {
                    char m = marks[size_t(r - 1)][size_t(c - 1)];
                    bool on = gens.back().count({r, c}) != 0;
                    // An unmarked cell fits anyway; otherwise '*' needs a live cell and '.' a dead
                    // one.
                    fits = m == '?' || (m == '*') == on;
                }
            }
            if (fits) expected.push_back(mask);
        }
        // Both back ends, against the one enumeration.
        for (int engine : {ENGINE_BACKTRACK, ENGINE_SAT}) {
            reset_engine_for_test();
            settings.row_count = rows;
            settings.col_count = cols;
            settings.gen_count = period;
            settings.parents_only = 1;
            settings.search_engine = engine;
            settings.trans_x = dx;
            settings.trans_y = dy;
            // Generations count from 0, so with period 3 the marks go on generation 2.
            mark_grid(marks, period - 1);
            SearchRun run = run_engine_search();
            std::string name = "case " + std::to_string(i) + ", " + std::to_string(rows) + "x" +
                               std::to_string(cols) + " period " + std::to_string(period) +
                               " moved " + std::to_string(dx) + "," + std::to_string(dy) +
                               " engine " + std::to_string(engine);
            // At least one pattern fits, so a preparation that gives up is wrong here, unlike in
            // check_random_searches().
            ASSERT_TRUE(run.prepared) << name;
            ASSERT_TRUE(run.finished) << name;
            std::vector<BoxMask> found = run.sorted_masks();
            EXPECT_EQ(found, expected) << name;
            for (const FoundObject& o : run.objects) {
                // Checks only the steps inside the list, not one from the last generation back to
                // generation 0, which a parents search does not require.
                for (int g = 1; g < period; ++g) {
                    EXPECT_EQ(step_life(o.phases[size_t(g - 1)], life), o.phases[size_t(g)])
                        << name;
                }
            }
        }
    }
}

TEST(RandomSearches, ParentsAreExactlyThePredecessorsThatStayInTheBox) {
    check_random_parents(4711, 40, false);
}

TEST(RandomSearches, ParentsWithATranslationAreEveryPredecessorThatStaysInTheBox) {
    check_random_parents(1789, 60, true);
}

// The smallest case: with period 1 every pattern of a 3 x 1 box is its own parent, whatever the
// translation says.
TEST(RandomSearches, EveryPatternOfAOneGenerationParentsSearchIsFound) {
    reset_engine_for_test();
    settings.row_count = 3;
    settings.col_count = 1;
    settings.gen_count = 1;
    settings.trans_x = 1;
    settings.parents_only = 1;
    SearchRun run = run_engine_search();
    ASSERT_TRUE(run.finished);
    // Three free cells without marks give 2 to the power 3 patterns, the empty one included.
    EXPECT_EQ(run.objects.size(), 8u);
}

} // namespace
