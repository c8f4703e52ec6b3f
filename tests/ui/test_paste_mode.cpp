// SPDX-License-Identifier: MIT
// Paste mode as a user works it: Ctrl+V shows the pattern as an outline that follows the pointer,
// `>` `<` turn it and `x` `y` mirror it, a click or Enter places it, Esc or a right click cancels.
#include "tests/ui/window_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include "ui/history.h"
#include "ui/paste_mode.h"

namespace {

// (row, column) pairs, as the tests' stepper keeps them.
const LiveCells GLIDER = {{0, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};

// A quarter turn clockwise on the screen of a box of `height` rows: the top row becomes the
// right column.
LiveCells turned_clockwise(const LiveCells& cells, int height) {
    LiveCells out;
    for (const auto& [r, c] : cells) out.insert({c, height - 1 - r});
    return out;
}

LiveCells mirrored_columns(const LiveCells& cells, int width) {
    LiveCells out;
    for (const auto& [r, c] : cells) out.insert({r, width - 1 - c});
    return out;
}

// The cells the outline shows as ON, in grid coordinates.
LiveCells outline_cells() {
    int column = 0, row = 0, width = 0, height = 0;
    paste_outline(column, row, width, height);
    LiveCells out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (paste_cell_on(x, y)) out.insert({row + y, column + x});
    return out;
}

QPoint outline_corner() {
    int column = 0, row = 0, width = 0, height = 0;
    paste_outline(column, row, width, height);
    return QPoint(column, row);
}

} // namespace

class PasteModeTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { open_window(); }
    void init() {
        reset_window();
        QGuiApplication::clipboard()->setText(QStringLiteral("x = 3, y = 3\nbo$2bo$3o!\n"));
    }

    // The outline follows the pointer and is painted over the grid; turned and mirrored, it is
    // placed where it was clicked, as shown; the click's release draws nothing; one undo takes
    // the whole pattern back.
    void follow_turn_mirror_and_click() {
        point_at(3, 3);
        press_key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(paste_mode_active());
        QVERIFY(status_line().startsWith(QStringLiteral("Pasting")));
        QVERIFY(shown_cells(0).empty());
        QCOMPARE(outline_cells(), moved(GLIDER, 3, 3));

        QTest::mouseMove(view_port(), cell_centre(10, 5));
        QTRY_COMPARE(outline_corner(), QPoint(10, 5));
        QApplication::processEvents();
        const QImage image = view_port()->grab().toImage();
        image.save(QCoreApplication::applicationDirPath() + "/paste_mode.png"); // to look at
        const qreal ratio = image.devicePixelRatio();
        const QPoint on = cell_centre(10 + 1, 5 + 0); // an ON cell of the glider
        QCOMPARE(QColor(image.pixel(int(on.x() * ratio), int(on.y() * ratio))), QColor(220, 0, 0));
        const QPoint off = cell_centre(10, 5); // an OFF one: the grid shows through
        QVERIFY(QColor(image.pixel(int(off.x() * ratio), int(off.y() * ratio))) !=
                QColor(220, 0, 0));

        QTest::keyClick(view_port(), '>');
        LiveCells expected = turned_clockwise(GLIDER, 3);
        QCOMPARE(outline_cells(), moved(expected, 5, 10));
        QTest::keyClick(view_port(), 'x');
        expected = mirrored_columns(expected, 3);
        QCOMPARE(outline_cells(), moved(expected, 5, 10));
        QTest::keyClick(view_port(), '<');
        QTest::keyClick(view_port(), '>');
        QTest::keyClick(view_port(), 'y');
        QTest::keyClick(view_port(), 'y');
        QCOMPARE(outline_cells(), moved(expected, 5, 10));
        QVERIFY(shown_cells(0).empty());

        click_cell(12, 6);
        QVERIFY(!paste_mode_active());
        QCOMPARE(shown_cells(0), moved(expected, 6, 12));
        QCOMPARE(view_grid[0][12][6], expected.count({0, 0}) ? GRID_ON : GRID_OFF);
        QVERIFY(shown_cells(1).empty()); // the shown generation only
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));

        press_key(Qt::Key_Z, Qt::ControlModifier);
        for (int c = 12; c < 15; ++c)
            for (int r = 6; r < 9; ++r) QCOMPARE(view_grid[0][c][r], GRID_UNKNOWN);
    }

    // Esc and a right click cancel and write nothing; Esc pauses nothing.
    void esc_and_right_click_cancel() {
        point_at(2, 2);
        press_key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(paste_mode_active());
        press_key(Qt::Key_Escape);
        QVERIFY(!paste_mode_active());
        QVERIFY(shown_cells(0).empty());
        QVERIFY(status_line().isEmpty());

        press_key(Qt::Key_V, Qt::ControlModifier);
        click_cell(4, 4, Qt::RightButton);
        QVERIFY(!paste_mode_active());
        for (int c = 0; c < 10; ++c)
            for (int r = 0; r < 10; ++r) QCOMPARE(view_grid[0][c][r], GRID_UNKNOWN);
        QVERIFY(!can_undo());
    }

    // Without the mouse: the arrows move the outline, letters draw nothing under it, Enter
    // places it; Ctrl+Shift+V pastes into every generation.
    void keyboard_only_and_every_generation() {
        point_at(0, 0);
        press_key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(paste_mode_active());
        press_key(Qt::Key_Right);
        press_key(Qt::Key_Right);
        press_key(Qt::Key_Down);
        QCOMPARE(settings.view_gen, 0); // the arrows moved the pattern, not the generation
        QCOMPARE(outline_corner(), QPoint(2, 1));
        type_at(3, 2, 's');
        QCOMPARE(view_grid[0][3][2], GRID_UNKNOWN);
        QVERIFY(paste_mode_active());
        press_key(Qt::Key_Return);
        QVERIFY(!paste_mode_active());
        for (int g = 0; g < view_grid.gens; ++g) QCOMPARE(shown_cells(g), moved(GLIDER, 1, 2));
    }
};

QTEST_MAIN(PasteModeTest)
#include "test_paste_mode.moc"
