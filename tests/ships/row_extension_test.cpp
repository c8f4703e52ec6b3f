// SPDX-License-Identifier: MIT
// The rows a partial ship can be extended by, against every row of the width tried one by one.
#include <gtest/gtest.h>

#include <random>

#include "ships/ship_search.h"
#include "tests/support/life.h"

namespace {

// The next state of column c of the middle row, from the three rows as cell vectors (dead
// outside the width), by the independent stepper's map.
int next_cell(const NeighbourhoodMap& map, const std::vector<int>* rows[3], int c) {
    // The nine cells are shifted in row by row, left to right, so the upper left one ends at bit 8
    // and the lower right one at bit 0. Three live cells above and nothing else give binary
    // 111000000, index 448.
    int index = 0;
    for (int r = 0; r < 3; ++r)
        for (int dc = -1; dc <= 1; ++dc) {
            int cc = c + dc;
            // Columns beyond the row read as dead, which lets the caller ask about columns -1 and
            // width too.
            int v = cc >= 0 && cc < int(rows[r]->size()) ? (*rows[r])[cc] : 0;
            index = index << 1 | v;
        }
    return map[index];
}

std::vector<int> cells_of(uint64_t bits, int width) {
    std::vector<int> cells(width);
    for (int c = 0; c < width; ++c) cells[c] = int(bits >> c & 1);
    return cells;
}

// An odd width compares its middle cell with itself, so a row one cell wide always passes.
bool mirrored(const std::vector<int>& cells) {
    for (size_t c = 0; c < cells.size(); ++c)
        if (cells[c] != cells[cells.size() - 1 - c]) return false;
    return true;
}

struct ExtensionCase {
    const char* rule;
    int width;
    ShipSymmetry symmetry;
};

TEST(RowExtensions, EqualEveryRowThatWorks) {
    // Widths stay small because each trial tries all 2^width rows: 512 of them at width 9, 300
    // times over.
    const ExtensionCase cases[] = {
        {"B3/S23", 7, SHIP_ASYMMETRIC},
        {"B3/S23", 9, SHIP_ODD},
        {"B3/S23", 8, SHIP_EVEN},
        {"B3/S23", 9, SHIP_GUTTER},
        {"B36/S23", 6, SHIP_ASYMMETRIC},
        {"B2-a/S12", 7, SHIP_ODD},
        {"B34kz5e7c8/S23-a4ityz5k", 8, SHIP_EVEN},
        {"B3/S23", 1, SHIP_ODD},
        {"B3/S23", 2, SHIP_EVEN},
    };
    // The fixed seed makes a failing trial number reproducible.
    std::mt19937_64 random(7);
    for (const ExtensionCase& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " width " + std::to_string(c.width) + " " +
                     ship_symmetry_name(c.symmetry));
        LifeRule rule;
        ASSERT_TRUE(read_life_rule(c.rule, rule));
        NeighbourhoodMap map = neighbourhood_map(rule);
        ShipQuestion q;
        q.width = c.width;
        q.symmetry = c.symmetry;
        std::copy(map.begin(), map.end(), q.rule.begin());
        int total = 0;
        for (int trial = 0; trial < 300; ++trial) {
            // Rows of the symmetry asked for, sparse and dense, and a next row that is often
            // the stepped one so that extensions exist.
            auto random_row = [&]() {
                std::vector<int> cells(c.width);
                // A cell is ON with chance density/4, so density 0 gives an empty row and 3 a row
                // about three quarters full.
                int density = int(random() % 4);
                for (int x = 0; x < c.width; ++x) cells[x] = int(random() % 4) < density;
                if (c.symmetry != SHIP_ASYMMETRIC)
                    for (int x = 0; x < c.width; ++x) cells[c.width - 1 - x] = cells[x];
                // Integer division picks the middle column, 4 of 0 to 8 at width 9.
                if (c.symmetry == SHIP_GUTTER) cells[c.width / 2] = 0;
                return cells;
            };
            std::vector<int> above = random_row(), centre = random_row(), next = random_row();
            if (trial % 2) {
                std::vector<int> below = random_row();
                const std::vector<int>* rows[3] = {&above, &centre, &below};
                for (int x = 0; x < c.width; ++x) next[x] = next_cell(map, rows, x);
            }
            std::vector<uint64_t> expected;
            for (uint64_t bits = 0; bits < (uint64_t{1} << c.width); ++bits) {
                std::vector<int> x = cells_of(bits, c.width);
                if (c.symmetry != SHIP_ASYMMETRIC && !mirrored(x)) continue;
                if (c.symmetry == SHIP_GUTTER && x[c.width / 2]) continue;
                const std::vector<int>* rows[3] = {&above, &centre, &x};
                bool fits = true;
                // The columns just outside the width must stay dead as well. Under B3, a candidate
                // that makes column 0 ON in all three rows gives birth at column -1 and is
                // rejected.
                for (int col = -1; col <= c.width && fits; ++col)
                    fits = next_cell(map, rows, col) == (col >= 0 && col < c.width ? next[col] : 0);
                if (fits) expected.push_back(row_from_cells(x));
            }
            std::vector<uint64_t> found = row_extensions(
                q, row_from_cells(above), row_from_cells(centre), row_from_cells(next));
            // The order of the extensions is left free, but a row returned twice still fails the
            // comparison.
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(found, expected) << "trial " << trial;
            total += int(expected.size());
        }
        // Without this, a case where no trial had an extension would pass by comparing empty
        // lists.
        EXPECT_GT(total, 0);
    }
}

} // namespace
