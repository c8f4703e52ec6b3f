// SPDX-License-Identifier: MIT
// Editing the grid as a user: clicks, drags, letter keys, symmetric images and frozen marks;
// the menu and the exactness of the shortcuts.
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include "tests/ui/window_fixture.h"

class WindowEditingTest : public QObject {
    Q_OBJECT

    static int at(int g, int c, int r) { return view_grid[g][c][r]; }

  private slots:
    void initTestCase() { open_window(); }
    void init() { reset_window(); }

    // Left and right clicks toggle between the value and unknown; Mirror-X reaches the mirrored
    // column; Shift writes every one of the 19 planes, also beyond the period.
    void clicks_with_mirror() {
        settings.symmetry = SYM_MIRROR_X;
        click_cell(0, 4);
        QCOMPARE(at(0, 0, 4), int(GRID_ON));
        QCOMPARE(at(0, 34, 4), int(GRID_ON));
        QCOMPARE(at(1, 0, 4), int(GRID_UNKNOWN));
        click_cell(0, 4);
        QCOMPARE(at(0, 0, 4), int(GRID_UNKNOWN));
        QCOMPARE(at(0, 34, 4), int(GRID_UNKNOWN));
        click_cell(3, 2, Qt::RightButton);
        QCOMPARE(at(0, 3, 2), int(GRID_OFF));
        QCOMPARE(at(0, 31, 2), int(GRID_OFF));
        click_cell(3, 2, Qt::RightButton);
        QCOMPARE(at(0, 3, 2), int(GRID_UNKNOWN));

        click_cell(5, 5, Qt::LeftButton, Qt::ShiftModifier);
        for (int g = 0; g < view_grid.gens; ++g) {
            QCOMPARE(at(g, 5, 5), int(GRID_ON));
            QCOMPARE(at(g, 29, 5), int(GRID_ON));
        }
        // A click in the white area right of the grid changes nothing.
        const auto before = std::vector<int>(&view_grid[0][0][0], &view_grid[0][0][0] + 132 * 80);
        QTest::mouseClick(view_port(), Qt::LeftButton, Qt::NoModifier, QPoint(35 * 16 + 5, 10));
        QVERIFY(std::equal(before.begin(), before.end(), &view_grid[0][0][0]));
    }

    // A drag selects a rectangle; a letter fills it (with images); a press and release on one
    // cell while a selection is shown only removes it; a right press removes it too.
    void selection_and_letters() {
        settings.symmetry = SYM_MIRROR_Y; // images in the mirrored rows R-1-r
        drag_cells(2, 3, 5, 1);
        QCOMPARE(app->selection_state, int(SELECTION_MADE));
        QCOMPARE(QRect(QPoint(app->selection_left, app->selection_top),
                       QPoint(app->selection_right, app->selection_bottom)),
                 QRect(QPoint(2, 1), QPoint(5, 3)));
        type_at(10, 10, 's');
        QCOMPARE(app->selection_state, int(SELECTION_NONE));
        int on = 0;
        for (int c = 0; c < 35; ++c)
            for (int r = 0; r < 15; ++r) on += at(0, c, r) == GRID_ON;
        QCOMPARE(on, 24); // twelve cells and their twelve images in rows 11..13
        for (int c = 2; c <= 5; ++c)
            for (int r = 1; r <= 3; ++r) {
                QCOMPARE(at(0, c, r), int(GRID_ON));
                QCOMPARE(at(0, c, 14 - r), int(GRID_ON));
                QCOMPARE(at(1, c, r), int(GRID_UNKNOWN));
            }

        drag_cells(7, 7, 8, 8);
        QCOMPARE(app->selection_state, int(SELECTION_MADE));
        click_cell(0, 0); // only dismisses
        QCOMPARE(app->selection_state, int(SELECTION_NONE));
        QCOMPARE(at(0, 0, 0), int(GRID_UNKNOWN));

        drag_cells(7, 7, 8, 8);
        click_cell(0, 0, Qt::RightButton);
        QCOMPARE(app->selection_state, int(SELECTION_NONE));
        QCOMPARE(at(0, 0, 0), int(GRID_UNKNOWN));

        // Released outside the area the drag goes on and follows the pointer when it is back.
        QTest::mousePress(view_port(), Qt::LeftButton, Qt::NoModifier, cell_centre(1, 1));
        QTest::mouseRelease(view_port(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 10));
        QCOMPARE(app->selection_state, int(SELECTION_DRAGGING));
        QTest::mouseMove(view_port(), cell_centre(3, 2));
        QCOMPARE(app->current_column, 3);
        QCOMPARE(app->selection_drawn, 1);
    }

    // The letter keys at the pointer: x, o, i, a, c and the frozen mark with its normalisation.
    void letter_keys() {
        view_grid[0][4][4] = GRID_OFF;
        type_at(4, 4, 'o'); // 0 stays 0
        QCOMPARE(at(0, 4, 4), int(GRID_OFF));
        type_at(6, 4, 'o'); // 2 becomes 3
        QCOMPARE(at(0, 6, 4), int(GRID_EXCLUDED));
        type_at(7, 4, 'X'); // all generations
        for (int g = 0; g < view_grid.gens; ++g) QCOMPARE(at(g, 7, 4), int(GRID_EXCLUDED));
        type_at(7, 4, 'I');
        for (int g = 0; g < view_grid.gens; ++g) QCOMPARE(at(g, 7, 4), int(GRID_UNKNOWN));
        type_at(8, 4, 'a');
        QCOMPARE(at(0, 8, 4), int(GRID_OFF));

        type_at(9, 9, 'f');
        for (int g = 0; g < view_grid.gens; ++g) QCOMPARE(at(g, 9, 9), int(GRID_FROZEN));
        press_key(Qt::Key_PageDown);
        QCOMPARE(settings.view_gen, 1);
        type_at(9, 9, 'c');
        for (int g = 0; g < view_grid.gens; ++g) QCOMPARE(at(g, 9, 9), int(GRID_UNKNOWN));

        // Shift+B is no shortcut: it reaches the grid as "B", which edits nothing.
        type_at(10, 10, 'B');
        QCOMPARE(at(1, 10, 10), int(GRID_UNKNOWN));
        QVERIFY(recorded_boxes.empty());
    }

    // While a search exists the keys only remove the selection and the mouse edits nothing.
    void no_edits_during_a_search() {
        settings.row_count = settings.col_count = 4;
        drag_cells(0, 0, 1, 1);
        QVERIFY(run_command(CMD_PREPARE));
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        QCOMPARE(app->selection_state, int(SELECTION_MADE));
        std::vector<int> before(&view_grid[0][0][0], &view_grid[0][0][0] + 19 * 132 * 80);
        type_at(2, 2, 'x');
        QCOMPARE(app->selection_state, int(SELECTION_NONE));
        click_cell(2, 2);
        press_key(Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(std::equal(before.begin(), before.end(), &view_grid[0][0][0]));
        run_command(CMD_RESET);
    }

    // The edit commands act on the selection or the whole area, keep a made selection (Clear
    // removes it), and report a non-square transpose.
    void edit_command_keys() {
        view_grid[0][34][0] = GRID_ON;
        press_key(Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(view_grid[0][0][0], int(GRID_ON));
        QCOMPARE(view_grid[0][34][0], int(GRID_UNKNOWN));
        view_grid[0][3][5] = GRID_OFF;
        drag_cells(3, 5, 7, 5);
        press_key(Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(view_grid[0][7][5], int(GRID_OFF));
        QCOMPARE(view_grid[0][3][5], int(GRID_UNKNOWN));
        QCOMPARE(app->selection_state, int(SELECTION_MADE));
        press_key(Qt::Key_T, Qt::ControlModifier); // 5 x 1 is not square
        QCOMPARE(box_texts(), QStringLiteral("Error: Can only transpose square regions"));
        press_key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(app->selection_state, int(SELECTION_NONE));
        QCOMPARE(view_grid[0][7][5], int(GRID_UNKNOWN));
        view_grid[1][2][2] = GRID_ON;
        press_key(Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier); // to the past
        QCOMPARE(view_grid[0][2][2], int(GRID_ON));
        QCOMPARE(view_grid[1][2][2], int(GRID_UNKNOWN));
    }

    // After the warning box of the Rows and Columns dialog the grid view has the keyboard focus
    // again and a shortcut works without a click. A window manager may give the focus to nobody
    // when the box and the dialog close; the box's answer here does the same to the frame.
    void focus_returns_after_a_warning_box() {
        settings.row_count = settings.col_count = 20;
        settings.symmetry = SYM_EIGHT_FOLD;
        settings.gen_count = 2;
        show_generation();
        int warnings = 0;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&warnings] {
            QWidget* top = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(top)) {
                ++warnings;
                app->view_window->clearFocus();
                QApplication::setActiveWindow(nullptr);
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                QMetaObject::invokeMethod(ok, &QAbstractButton::click, Qt::QueuedConnection);
            } else if (auto* dialog = qobject_cast<QDialog*>(top)) {
                if (!dialog->isVisible() || dialog->property("typed").toBool()) return;
                dialog->setProperty("typed", true);
                QLineEdit* columns = dialog->findChild<QLineEdit*>(QStringLiteral("1015"));
                columns->setText(QStringLiteral("21"));
                // Queued: the warning box opens inside the click, and this timer must answer it.
                QPushButton* ok = dialog->findChild<QPushButton*>(QStringLiteral("1"));
                QMetaObject::invokeMethod(ok, &QAbstractButton::click, Qt::QueuedConnection);
            }
        });
        answer.start(10);
        press_key(Qt::Key_F2);
        answer.stop();
        QCOMPARE(warnings, 1);
        QCOMPARE(settings.symmetry, int(SYM_MIRROR_BOTH));
        // Activation is the window system's answer to a request, so it comes as an event.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(app->frame_window));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(app->view_window));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QCOMPARE(settings.view_gen, 1);
    }

    // The menu's popups and the Search popup's items in order, and the size of the key table.
    void menu_and_table() {
        QStringList titles;
        for (QAction* a : app->frame_window->menuBar()->actions()) titles << a->text();
        QCOMPARE(titles, QStringList({"&File", "&Edit", "&View", "&Options", "&Search", "&Help"}));
        QMenu* search = app->frame_window->menuBar()->actions().at(4)->menu();
        QStringList items;
        for (QAction* a : search->actions()) items << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(items,
                 QStringList({"Pr&epare\tCtrl+P", "&Start\tCtrl+G", "Start &or pause\tEnter", "-",
                              "&Pause\tEsc", "&Continue\tSpace", "&Backup\tB", "Backup 20\tY",
                              "Clear combination", "&Reset\tCtrl+R", "-", "Copy result",
                              "Copy combination", "-", "Searc&h spaceships..."}));
        QMenu* edit = app->frame_window->menuBar()->actions().at(1)->menu();
        QMenu* shift_all = edit->actions().at(9)->menu()->actions().at(1)->menu();
        QCOMPARE(shift_all->actions().at(5)->text(), QStringLiteral("To &future\tCtrl+Shift+PgDn"));
        QCOMPARE(shortcut_count(), 65); // 45, Ctrl++ (three ways), Ctrl+-, Ctrl+0 to zoom, Ctrl+V,
                                        // Ctrl+Shift+V, Ctrl+Shift+O, Ctrl+Shift+C, Ctrl+Z,
                                        // Ctrl+Shift+Z, Ctrl+Y, F1, F8 and
                                        // Golly's Enter (two keys), Ctrl+A, Del, [ and ]
        // The whole tree, items with their shortcut texts, in order.
        std::function<QString(QMenu*, int)> dump = [&dump](QMenu* menu, int depth) {
            QString out;
            for (QAction* a : menu->actions()) {
                out += QString(depth * 2, ' ') + (a->isSeparator() ? "-" : a->text()) + "\n";
                if (a->menu()) out += dump(a->menu(), depth + 1);
            }
            return out;
        };
        QString tree;
        for (QAction* a : app->frame_window->menuBar()->actions())
            tree += a->text() + "\n" + dump(a->menu(), 1);
        const QString expected =
            "&File\n  &Open state...\tCtrl+O\n  &Save state...\tCtrl+S\n  -\n"
            "  Open &pattern...\tCtrl+Shift+O\n  Open pattern to &all generations...\n  -\n"
            "  &Recent\n    (none yet)\n  -\n  E&xit\n&Edit\n  &Undo\tCtrl+Z\n  "
            "Re&do\tCtrl+Shift+Z\n  -\n  &Copy\tCtrl+C\n  Copy "
            "as RL&E\tCtrl+Shift+C\n"
            "  Copy &all generations\n  &Paste\tCtrl+V\n"
            "  Paste to all &generations\tCtrl+Shift+V\n  -\n  &Shift\n"
            "    &Generation\n      &Up\tShift+Up\n      &Down\tShift+Down\n"
            "      &Left\tShift+Left\n      &Right\tShift+Right\n"
            "    &All generations\n      &Up\tCtrl+Shift+Up\n"
            "      &Down\tCtrl+Shift+Down\n      &Left\tCtrl+Shift+Left\n"
            "      &Right\tCtrl+Shift+Right\n      To &past\tCtrl+Shift+PgUp\n"
            "      To &future\tCtrl+Shift+PgDn\n  &Flip\n    &Generation\n"
            "      &Horizontal\tCtrl+H\n      &Vertical\tCtrl+E\n"
            "    &All generations\n      &Horizontal\tCtrl+Shift+H\n"
            "      &Vertical\tCtrl+Shift+E\n  &Transpose\n"
            "    &Generation\tCtrl+T\n    &All generations\tCtrl+Shift+T\n"
            "  Clea&r\n    &Generation\tCtrl+Del\n"
            "    &All generations\tCtrl+Shift+Del\n  -\n"
            "  Select a&ll\tCtrl+A\n  Free the selectio&n\tDel\n  &Hide "
            "selection\tBackspace\n&View\n  &Next generation\tPgDn\n"
            "  &Previous generation\tPgUp\n  -\n  Zoom &in\tCtrl++\n"
            "  Zoom &out\tCtrl+-\n  &Fit\tCtrl+0\n  -\n  &Found objects\n"
            "  P&review object\tF8\n&Options\n"
            "  &Rows and Columns...\tF2\n  &Period...\tF3\n  S&ymmetry...\tF4\n"
            "  &Translation...\tF5\n  &Search settings...\tF6\n"
            "  &Output settings...\tF7\n&Search\n  Pr&epare\tCtrl+P\n"
            "  &Start\tCtrl+G\n  Start &or pause\tEnter\n  -\n  &Pause\tEsc\n  &Continue\tSpace\n"
            "  &Backup\tB\n  Backup 20\tY\n  Clear combination\n"
            "  &Reset\tCtrl+R\n  -\n  Copy result\n  Copy combination\n  -\n"
            "  Searc&h spaceships...\n"
            "&Help\n  &Keys and mouse...\tF1\n  &About...\n";
        QCOMPARE(tree, expected);
        // Menu items are grayed as the commands are when a popup opens.
        QMenu* search_menu = app->frame_window->menuBar()->actions().at(4)->menu();
        emit search_menu->aboutToShow();
        QVERIFY(!search_menu->actions().at(1)->isEnabled() == command_grayed(CMD_START));
        QVERIFY(!search_menu->actions().at(9)->isEnabled()); // Reset without a search
    }
};

QTEST_MAIN(WindowEditingTest)
#include "test_window_editing.moc"
