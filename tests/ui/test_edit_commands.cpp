// SPDX-License-Identifier: MIT
// Clear, shift, flip and transpose on small fixture grids: each cell is given a value that names
// where it came from, so a moved cell can be traced.
#include "tests/support/test_sink.h"

#include "control/run_control.h"
#include "engine/settings.h"
#include "ui/edit_commands.h"

#include <QtTest>

#include <cstring>

namespace {

// A value that identifies its plane, column and row (never one of the mark values 0..4).
int tag(int g, int c, int r) {
    // For columns and rows below 100 the decimal digits can be read off: tag(2, 3, 4) is 1020304.
    // The leading million keeps every tag clear of the small mark values.
    return 1000000 + g * 10000 + c * 100 + r;
}

// Fills the whole storage, not just the area given by the settings, so that a write anywhere in
// the grid shows up in moved_outside.
void fill_tagged() {
    for (int g = 0; g < view_grid.gens; ++g)
        for (int c = 0; c < view_grid.cols; ++c)
            for (int r = 0; r < view_grid.rows; ++r) view_grid[g][c][r] = tag(g, c, r);
}

// Bounds are inclusive and in the order left, top, right, bottom. They are read from the settings
// at the time of the call, so a test that changes the size must do so first; the defaults used
// here give {0, 0, 34, 14}.
EditRegion whole_area() {
    return {0, 0, settings.col_count - 1, settings.row_count - 1};
}

// Counts cells that do not hold their own tag, outside the given region and planes.
int moved_outside(const EditRegion& region, int g0, int g1) {
    int moved = 0;
    for (int g = 0; g < view_grid.gens; ++g)
        for (int c = 0; c < view_grid.cols; ++c)
            for (int r = 0; r < view_grid.rows; ++r) {
                // Both ends count as inside, for planes as well as columns and rows. An empty
                // region such as {0, 0, -1, -1} with planes 0..-1 therefore excludes nothing, and
                // the count covers the whole grid.
                const bool inside = g >= g0 && g <= g1 && c >= region.left && c <= region.right &&
                                    r >= region.top && r <= region.bottom;
                if (!inside && view_grid[g][c][r] != tag(g, c, r)) ++moved;
            }
    return moved;
}

} // namespace

class EditCommandsTest : public QObject {
    Q_OBJECT

  private slots:
    // QtTest runs this before each test and each data row, so no case sees cells moved by an
    // earlier one. The search state must be SEARCH_NONE, since the edit commands do nothing
    // otherwise.
    void init() {
        reset_settings_to_defaults();
        install_test_sink();
        search_state = SEARCH_NONE;
        fill_tagged();
    }

    void shift_right_without_selection_wraps_the_last_column() {
        settings.view_gen = 1;
        const EditRegion area = whole_area();
        shift_region(area, 1, 1, 0, +1, 0);
        for (int r = 0; r < settings.row_count; ++r) {
            // The last of the 35 default columns, 34, comes round to column 0; the others come
            // from their left neighbour.
            QCOMPARE(view_grid[1][0][r], tag(1, 34, r));
            for (int c = 1; c < 35; ++c) QCOMPARE(view_grid[1][c][r], tag(1, c - 1, r));
        }
        QCOMPARE(moved_outside(area, 1, 1), 0);
    }

    // Each step moves every cell of the region by one, cyclically, and nothing else.
    void shift_moves_cyclically_inside_region_and_planes_data() {
        QTest::addColumn<int>("g0");
        QTest::addColumn<int>("g1");
        QTest::addColumn<int>("dg");
        QTest::addColumn<int>("dc");
        QTest::addColumn<int>("dr");
        // Values follow the column order g0, g1, dg, dc, dr; rows count downwards, so up is dr =
        // -1.
        QTest::newRow("up") << 2 << 2 << 0 << 0 << -1;
        QTest::newRow("down") << 2 << 2 << 0 << 0 << +1;
        QTest::newRow("left") << 2 << 2 << 0 << -1 << 0;
        QTest::newRow("right") << 2 << 2 << 0 << +1 << 0;
        QTest::newRow("all generations left") << 0 << 18 << 0 << -1 << 0;
        QTest::newRow("all generations down") << 0 << 18 << 0 << 0 << +1;
        // Stepping between generations needs several planes to wrap among: here plane 0 goes to
        // plane 2 for the past, and plane 2 to plane 0 for the future.
        QTest::newRow("to past") << 0 << 2 << -1 << 0 << 0;
        QTest::newRow("to future") << 0 << 2 << +1 << 0 << 0;
    }
    void shift_moves_cyclically_inside_region_and_planes() {
        QFETCH(int, g0);
        QFETCH(int, g1);
        QFETCH(int, dg);
        QFETCH(int, dc);
        QFETCH(int, dr);
        const EditRegion region{3, 4, 8, 6}; // columns 3..8, rows 4..6
        shift_region(region, g0, g1, dg, dc, dr);
        // Width and height are written out for columns 3..8 and rows 4..6, and must change along
        // with the region.
        const int planes = g1 - g0 + 1, width = 6, height = 3;
        for (int g = g0; g <= g1; ++g)
            for (int c = region.left; c <= region.right; ++c)
                for (int r = region.top; r <= region.bottom; ++r) {
                    // The length is added before the remainder because % keeps the sign of a
                    // negative left side in C++. With three planes, g = 0 and dg = -1 give (0 - 1
                    // + 3) % 3 = 2.
                    const int to_g = g0 + (g - g0 + dg + planes) % planes;
                    const int to_c = region.left + (c - region.left + dc + width) % width;
                    const int to_r = region.top + (r - region.top + dr + height) % height;
                    // The loop walks over source cells and looks at where each one lands. As the
                    // cyclic step is one-to-one, this checks every cell of the region.
                    QCOMPARE(view_grid[to_g][to_c][to_r], tag(g, c, r));
                }
        QCOMPARE(moved_outside(region, g0, g1), 0);
    }

    void shift_up_on_selected_rows_moves_top_row_to_bottom() {
        const EditRegion rows_4_to_6{0, 4, 34, 6};
        shift_region(rows_4_to_6, 0, 0, 0, 0, -1);
        for (int c = 0; c < 35; ++c) {
            QCOMPARE(view_grid[0][c][6], tag(0, c, 4));
            QCOMPARE(view_grid[0][c][4], tag(0, c, 5));
            QCOMPARE(view_grid[0][c][5], tag(0, c, 6));
        }
        QCOMPARE(moved_outside(rows_4_to_6, 0, 0), 0);
    }

    void shift_to_past_with_period_three() {
        settings.gen_count = 3;
        const EditRegion area = whole_area();
        // Only the three planes of the period take part, so plane 0 wraps to plane 2 and not to
        // plane 18.
        shift_region(area, 0, settings.gen_count - 1, -1, 0, 0);
        QCOMPARE(view_grid[0][5][5], tag(1, 5, 5));
        QCOMPARE(view_grid[1][5][5], tag(2, 5, 5));
        QCOMPARE(view_grid[2][5][5], tag(0, 5, 5));
        QCOMPARE(moved_outside(area, 0, 2), 0); // planes 3..18 untouched
    }

    void flips_swap_mirrored_columns_and_rows_data() {
        QTest::addColumn<bool>("columns");
        QTest::addColumn<int>("g0");
        QTest::addColumn<int>("g1");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("bottom");
        // With an odd width the middle column keeps its place: in 3..7, columns 3 and 7 swap, 4
        // and 6 swap, and 5 stays.
        QTest::newRow("columns 3..7, odd width") << true << 0 << 0 << 3 << 0 << 7 << 14;
        QTest::newRow("columns 2..9, even width") << true << 4 << 4 << 2 << 1 << 9 << 3;
        QTest::newRow("columns, whole area, all planes") << true << 0 << 18 << 0 << 0 << 34 << 14;
        QTest::newRow("rows 1..5, odd height") << false << 0 << 0 << 0 << 1 << 34 << 5;
        QTest::newRow("rows 0..3, even height") << false << 6 << 6 << 10 << 0 << 12 << 3;
        QTest::newRow("rows, whole area, all planes") << false << 0 << 18 << 0 << 0 << 34 << 14;
        // The mirror of a lone column is itself, 5 + 5 - 5 = 5, so the flip must leave it as it
        // was.
        QTest::newRow("single column") << true << 0 << 0 << 5 << 5 << 5 << 9;
    }
    void flips_swap_mirrored_columns_and_rows() {
        QFETCH(bool, columns);
        QFETCH(int, g0);
        QFETCH(int, g1);
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, right);
        QFETCH(int, bottom);
        const EditRegion region{left, top, right, bottom};
        if (columns)
            flip_columns(region, g0, g1);
        else
            flip_rows(region, g0, g1);
        for (int g = g0; g <= g1; ++g)
            for (int c = left; c <= right; ++c)
                for (int r = top; r <= bottom; ++r) {
                    // Here the loop walks over destinations and works out the source, unlike the
                    // shift test. For columns 3..7, column 4 must hold what was in 3 + 7 - 4 = 6.
                    const int from_c = columns ? left + right - c : c;
                    const int from_r = columns ? r : top + bottom - r;
                    QCOMPARE(view_grid[g][c][r], tag(g, from_c, from_r));
                }
        QCOMPARE(moved_outside(region, g0, g1), 0);
    }

    void transpose_square_selection_about_its_corner() {
        const EditRegion region{10, 0, 12, 2};
        QVERIFY(transpose_region(region, 0, 0));
        QCOMPARE(view_grid[0][10][2], tag(0, 12, 0));
        QCOMPARE(view_grid[0][12][0], tag(0, 10, 2));
        // a and b are offsets from the corner (10, 0), so offsets are swapped rather than absolute
        // coordinates; cells with a == b stay.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) QCOMPARE(view_grid[0][10 + a][b], tag(0, 10 + b, a));
        QCOMPARE(moved_outside(region, 0, 0), 0);
        QVERIFY(reports.errors.empty());

        // Twice is the identity, over all planes.
        fill_tagged();
        QVERIFY(transpose_region(region, 0, 18));
        QVERIFY(transpose_region(region, 0, 18));
        // The empty region makes this a check of every cell in the grid.
        QCOMPARE(moved_outside({0, 0, -1, -1}, 0, -1), 0);
    }

    void transpose_refuses_non_square_region() {
        QVERIFY(!transpose_region(whole_area(), 0, 0)); // 35 x 15
        // The refusal is reported exactly once, and the check below shows that no cell was changed
        // before it.
        QCOMPARE(reports.errors.size(), size_t(1));
        QCOMPARE(reports.errors[0], std::string("Can only transpose square regions"));
        QCOMPARE(moved_outside({0, 0, -1, -1}, 0, -1), 0);
    }

    void clear_resets_whole_planes_only() {
        // Column 100, row 70 lies far beyond the default 35 x 15 area, which shows that clearing
        // covers the plane's full storage. The mark in plane 4 must survive.
        view_grid[3][100][70] = GRID_FROZEN; // outside the search area
        view_grid[4][1][1] = GRID_FROZEN;
        clear_planes(3, 3);
        for (int c = 0; c < view_grid.cols; ++c)
            for (int r = 0; r < view_grid.rows; ++r)
                QCOMPARE(view_grid[3][c][r], int(GRID_UNKNOWN));
        QCOMPARE(view_grid[4][1][1], int(GRID_FROZEN));
        QCOMPARE(view_grid[2][1][1], tag(2, 1, 1));

        clear_planes(0, 18);
        for (int g = 0; g < view_grid.gens; ++g)
            for (int c = 0; c < view_grid.cols; ++c)
                for (int r = 0; r < view_grid.rows; ++r)
                    QCOMPARE(view_grid[g][c][r], int(GRID_UNKNOWN));
    }

    // While a search exists the search owns view_grid: every command leaves it alone, silently.
    void commands_change_nothing_while_a_search_exists() {
        // A paused search counts as existing just as a running one does.
        for (int state : {SEARCH_PAUSED, SEARCH_RUNNING}) {
            search_state = state;
            const EditRegion area = whole_area();
            // A 5 x 5 square could be transposed, so its refusal below can only come from the
            // search state.
            const EditRegion square{0, 0, 4, 4};
            clear_planes(0, 18);
            clear_planes(0, 0);
            shift_region(area, 0, 18, 0, +1, 0);
            shift_region(area, 0, 1, -1, 0, 0);
            flip_columns(area, 0, 18);
            flip_rows(area, 0, 18);
            QVERIFY(!transpose_region(square, 0, 18));
            // This area is not square either, yet no error may appear: the search state silences
            // the shape message too.
            QVERIFY(!transpose_region(area, 0, 0));
            QCOMPARE(moved_outside({0, 0, -1, -1}, 0, -1), 0);
            QVERIFY(reports.errors.empty());
        }
        // A failed check returns from the test before this line; init() then restores the state
        // for the next test.
        search_state = SEARCH_NONE;
    }

    // A region reaching past the grid's storage (a stale selection) is cut to it.
    void region_outside_the_grid_is_cut() {
        // The cut is to the storage of view_grid, not to the smaller area of the settings, so the
        // wrap below runs from the last stored column to column 0.
        const EditRegion too_big{-3, -2, view_grid.cols + 5, view_grid.rows + 5};
        // The plane range is cut in the same way, from -1..gens + 2 to the planes that exist.
        shift_region(too_big, -1, view_grid.gens + 2, 0, +1, 0);
        QCOMPARE(view_grid[0][0][0], tag(0, view_grid.cols - 1, 0));
        QCOMPARE(view_grid[view_grid.gens - 1][1][view_grid.rows - 1],
                 tag(view_grid.gens - 1, 0, view_grid.rows - 1));
        flip_rows(too_big, 0, 0);
        // Plane 0 was already shifted right, so its column 1 holds the tags of column 0; the flip
        // then brings the last row's tag to row 0.
        QCOMPARE(view_grid[0][1][0], tag(0, 0, view_grid.rows - 1));
    }
};

// Supplies main(), which runs the private slots as tests. The moc include after it is needed
// because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(EditCommandsTest)
#include "test_edit_commands.moc"
