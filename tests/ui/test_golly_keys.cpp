// SPDX-License-Identifier: MIT
// The keys taken from Golly's habits where they do not clash with the program's own: `]` and `[`
// zoom, Enter starts, pauses and continues, Ctrl+A selects everything, Del frees the selection;
// the program's own keys that Golly uses otherwise keep their meaning here.
#include "tests/ui/window_fixture.h"

#include "ui/found_objects.h"
#include "ui/history.h"

class GollyKeysTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { open_window(); }
    void init() { reset_window(); }

    void brackets_zoom() {
        const int before = cell_size();
        QTest::keyClick(view_port(), ']');
        QVERIFY(cell_size() > before);
        QTest::keyClick(view_port(), '[');
        QCOMPARE(cell_size(), before);
        QTest::keyClick(view_port(), '[');
        QVERIFY(cell_size() < before);
    }

    // Enter starts a search, continues it after an object, and starts a finished one over.
    void enter_starts_and_continues() {
        settings.row_count = settings.col_count = 3;
        settings.gen_count = 1;
        show_generation();
        update_view_layout(true, true);
        press_key(Qt::Key_Return);
        wait_while_running();
        QTRY_COMPARE(found_object_count(), 1);
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        press_key(Qt::Key_Return);
        wait_while_running();
        QTRY_VERIFY(found_object_count() >= 2);
        // On to the end (Start is grayed while the search can go on), then Enter begins anew.
        while (command_grayed(CMD_START)) {
            press_key(Qt::Key_Return);
            wait_while_running();
        }
        QVERIFY(!command_grayed(CMD_START)); // finished: Start may begin anew
        press_key(Qt::Key_Return);
        wait_while_running();
        QTRY_COMPARE(found_object_count(), 1);
        press_key(Qt::Key_R, Qt::ControlModifier);
    }

    // Ctrl+A selects the whole area; Del frees its cells in the shown generation (one undo
    // step); without a selection Del does nothing.
    void select_all_and_delete() {
        click_cell(1, 1);
        click_cell(4, 2, Qt::RightButton);
        type_at(2, 2, 'S'); // every generation
        press_key(Qt::Key_Delete);
        QCOMPARE(view_grid[0][1][1], GRID_ON);
        press_key(Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(app->selection_state, int(SELECTION_MADE));
        QCOMPARE(QRect(QPoint(app->selection_left, app->selection_top),
                       QPoint(app->selection_right, app->selection_bottom)),
                 QRect(0, 0, settings.col_count, settings.row_count));
        press_key(Qt::Key_Delete);
        for (const QPoint cell : {QPoint(1, 1), QPoint(4, 2), QPoint(2, 2)})
            QCOMPARE(view_grid[0][cell.x()][cell.y()], GRID_UNKNOWN);
        QCOMPARE(view_grid[1][2][2], GRID_ON); // other generations keep theirs
        press_key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(view_grid[0][1][1], GRID_ON);
        QCOMPARE(view_grid[0][4][2], GRID_OFF);
    }

    // Keys Golly uses otherwise keep the program's meaning: `f` freezes, Right steps the
    // generation, `x` excludes.
    void own_keys_stay() {
        type_at(3, 3, 'f');
        QCOMPARE(view_grid[0][3][3], GRID_FROZEN);
        press_key(Qt::Key_Right);
        QCOMPARE(settings.view_gen, 1);
        type_at(5, 5, 'x'); // excluded, not a flip
        QCOMPARE(view_grid[1][5][5], GRID_EXCLUDED);
    }
};

QTEST_MAIN(GollyKeysTest)
#include "test_golly_keys.moc"
