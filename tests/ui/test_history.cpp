// SPDX-License-Identifier: MIT
// Undo and redo as a user types them: Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y over clicks, grid keys,
// commands and dialogs, one history until a search is prepared and on after it is reset.
#include "tests/ui/window_fixture.h"

#include <QDialog>
#include <QLineEdit>

#include <cstring>
#include <vector>

#include "ui/history.h"

namespace {

void undo() {
    press_key(Qt::Key_Z, Qt::ControlModifier);
}

} // namespace

class HistoryTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { open_window(); }
    void init() { reset_window(); }

    // A box wider than the grid grows it, and the steps before and after still name their cells.
    void a_wider_box_grows_the_grid_and_keeps_the_history() {
        const int columns = settings.col_count;
        click_cell(2, 2);
        type_into_next_dialog({QStringLiteral("150"), QStringLiteral("12")});
        press_key(Qt::Key_F2);
        QCOMPARE(settings.col_count, 150);
        QVERIFY(view_grid.cols >= 150);
        QCOMPARE(view_grid[0][2][2], GRID_ON);
        type_at(3, 3, 'x');
        QCOMPARE(view_grid[0][3][3], GRID_EXCLUDED);
        undo(); // 'x'
        QCOMPARE(view_grid[0][3][3], GRID_UNKNOWN);
        undo(); // the size
        QCOMPARE(settings.col_count, columns);
        QCOMPARE(view_grid[0][2][2], GRID_ON);
        undo(); // the click
        QCOMPARE(view_grid[0][2][2], GRID_UNKNOWN);
        press_key(Qt::Key_Y, Qt::ControlModifier);
        press_key(Qt::Key_Y, Qt::ControlModifier);
        press_key(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(view_grid[0][2][2], GRID_ON);
        QCOMPARE(settings.col_count, 150);
        QCOMPARE(view_grid[0][3][3], GRID_EXCLUDED);
    }

    // Clicks, grid keys, a command and a dialog, taken back one by one in reverse order and done
    // again with both redo keys; a new edit drops what could be redone.
    void undo_and_redo_walk_back_and_forth() {
        const int columns = settings.col_count;
        const int rows = settings.row_count;
        click_cell(2, 2);                            // ON
        type_at(3, 3, 'x');                          // excluded
        type_at(4, 4, 'A');                          // OFF in every generation
        press_key(Qt::Key_Right, Qt::ShiftModifier); // the generation shifted right
        type_into_next_dialog({QStringLiteral("20"), QStringLiteral("12")});
        press_key(Qt::Key_F2);
        QCOMPARE(settings.col_count, 20);
        QCOMPARE(settings.row_count, 12);

        const std::vector<int> after_all = view_grid.values;

        undo(); // the size
        QCOMPARE(settings.col_count, columns);
        QCOMPARE(settings.row_count, rows);
        QVERIFY2(!status_field("size").contains(QStringLiteral("20")),
                 qPrintable(status_field("size")));
        QCOMPARE(view_grid[0][3][2], GRID_ON); // still shifted
        undo();                                // the shift
        QCOMPARE(view_grid[0][2][2], GRID_ON);
        QCOMPARE(view_grid[0][3][2], GRID_UNKNOWN);
        undo(); // 'A'
        for (int g = 0; g < view_grid.gens; ++g) QCOMPARE(view_grid[g][4][4], GRID_UNKNOWN);
        undo(); // 'x'
        QCOMPARE(view_grid[0][3][3], GRID_UNKNOWN);
        QCOMPARE(view_grid[0][2][2], GRID_ON);
        undo(); // the click
        QCOMPARE(view_grid[0][2][2], GRID_UNKNOWN);
        QVERIFY(!can_undo());
        QVERIFY(command_grayed(CMD_UNDO));
        undo(); // nothing left: nothing changes
        QCOMPARE(view_grid[0][2][2], GRID_UNKNOWN);

        press_key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view_grid[0][2][2], GRID_ON);
        for (int i = 0; i < 4; ++i) press_key(Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(!can_redo());
        QCOMPARE(settings.col_count, 20);
        QCOMPARE(settings.row_count, 12);
        QVERIFY(after_all == view_grid.values);

        undo();
        undo();
        QVERIFY(can_redo());
        click_cell(0, 0);
        QVERIFY(!can_redo());
        QVERIFY(command_grayed(CMD_REDO));
        undo();
        QCOMPARE(view_grid[0][0][0], GRID_UNKNOWN);
        QCOMPARE(view_grid[0][2][2], GRID_ON); // the shift is still taken back
    }

    // A command that edits nothing (viewing, zooming, stepping the generation) is no step.
    void viewing_is_no_step() {
        click_cell(1, 1);
        press_key(Qt::Key_PageDown);
        press_key(Qt::Key_Plus, Qt::ControlModifier);
        press_key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(settings.view_gen, 1);
        undo();
        QCOMPARE(view_grid[0][1][1], GRID_UNKNOWN);
        QVERIFY(!can_undo());
    }

    // While a search exists the grid is the search's: undo and redo are grayed and its cells are
    // no edits. Once it is reset the history goes on where it was.
    void history_survives_a_reset_search() {
        settings.row_count = settings.col_count = 5;
        settings.gen_count = 2;
        update_view_layout(true, true);
        show_generation();
        clear_edit_history();
        click_cell(1, 1);
        click_cell(2, 2, Qt::RightButton);
        press_key(Qt::Key_P, Qt::ControlModifier); // prepare
        QVERIFY(search_state.load() != SEARCH_NONE);
        QVERIFY(command_grayed(CMD_UNDO));
        undo();
        QVERIFY(search_state.load() != SEARCH_NONE);
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_while_running();
        QVERIFY(command_grayed(CMD_UNDO));
        press_key(Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(search_state.load(), SEARCH_NONE);
        QCOMPARE(view_grid[0][1][1], GRID_ON);
        QCOMPARE(view_grid[0][2][2], GRID_OFF);
        undo();
        QCOMPARE(view_grid[0][2][2], GRID_UNKNOWN);
        QCOMPARE(view_grid[0][1][1], GRID_ON);
        undo();
        QCOMPARE(view_grid[0][1][1], GRID_UNKNOWN);
        QVERIFY(!can_undo());
    }
};

QTEST_MAIN(HistoryTest)
#include "test_history.moc"
