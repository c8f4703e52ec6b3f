// SPDX-License-Identifier: MIT
// What a user of other Life programs runs into, typed as such a user types it: a file dialog
// cancelled without losing the search, Shift of a shortcut that is no modifier of the command,
// a finished search that Ctrl+G and Paste start over, menus that keep their letters, the rule of
// a pasted pattern, the found-object list, and closing without saving.
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include "engine/search.h"
#include "engine/search_state.h"
#include "tests/ui/window_fixture.h"
#include "ui/edit_commands.h"
#include "ui/found_objects.h"

namespace {

std::vector<QString> questions;
bool answer_yes = true;

bool record_question(QWidget*, const QString& text) {
    questions.push_back(text);
    return answer_yes;
}

// Every plane's marks of the area, to see that a cancelled command changed nothing.
std::vector<int> area_marks() {
    std::vector<int> all;
    for (int g = 0; g < settings.gen_count; ++g)
        for (int c = 0; c < settings.col_count; ++c)
            for (int r = 0; r < settings.row_count; ++r) all.push_back(view_grid[g][c][r]);
    return all;
}

void set_box(int rows, int cols, int period) {
    settings.row_count = rows;
    settings.col_count = cols;
    settings.gen_count = period;
    show_generation();
    update_view_layout(true, true);
}

// A search that stops at its first object, waited for however long a slow machine takes.
void wait_for_object(int number) {
    wait_while_running();
    QTRY_COMPARE(status_line().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Object %1 found.").arg(number));
    apply_pending_view_grid();
}

} // namespace

class WindowHabitsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
        open_window();
        ask_yes_no = record_question;
    }
    void init() {
        reset_window();
        clear_planes(0, view_grid.gens - 1);
        questions.clear();
        answer_yes = true;
    }

    // Ctrl+O then Cancel: a paused search stays paused with its object, a running one runs on.
    void cancelled_open_state_keeps_the_search() {
        set_box(5, 5, 2);
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_for_object(1);
        const std::vector<int> shown = area_marks();
        when_file_dialog(QStringLiteral("load_state_dialog"), [](QFileDialog* d) { d->reject(); });
        press_key(Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        apply_pending_view_grid();
        QVERIFY(area_marks() == shown);
        press_key(Qt::Key_Space);
        wait_for_object(2); // it goes on where it was
        press_key(Qt::Key_R, Qt::ControlModifier);

        set_box(40, 40, 5);
        settings.stop_on_object = 0;
        press_key(Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_RUNNING));
        when_file_dialog(QStringLiteral("load_state_dialog"), [](QFileDialog* d) { d->reject(); });
        press_key(Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_RUNNING));
        press_key(Qt::Key_R, Qt::ControlModifier);
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));
    }

    // The Shift of Ctrl+Shift+O belongs to the shortcut: the pattern goes into the shown
    // generation only. Every generation is a menu item of its own.
    void ctrl_shift_o_opens_into_the_shown_generation() {
        set_box(10, 10, 3);
        const QString path = dir.filePath(QStringLiteral("glider.rle"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n");
        file.close();
        accept_file_dialog(QStringLiteral("open_pattern_dialog"), path);
        press_key(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view_grid[0][1][0], int(GRID_ON));
        QCOMPARE(view_grid[1][1][0], int(GRID_UNKNOWN));
        QCOMPARE(view_grid[2][1][0], int(GRID_UNKNOWN));

        clear_planes(0, view_grid.gens - 1);
        accept_file_dialog(QStringLiteral("open_pattern_dialog"), path);
        QVERIFY(run_command(CMD_OPEN_PATTERN_ALL));
        for (int g = 0; g < 3; ++g) QCOMPARE(view_grid[g][1][0], int(GRID_ON));
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));
        QVERIFY(questions.empty());
    }

    // A search that has tried everything is finished: Ctrl+G starts it over and Paste pastes
    // into the drawn grid, where both used to do nothing until Ctrl+R. A search that can go on
    // keeps them waiting, and the status line says why.
    void a_finished_search_starts_over() {
        set_box(4, 4, 1);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                view_grid[0][c][r] = c >= 1 && c <= 2 && r >= 1 && r <= 2 ? GRID_ON : GRID_OFF;
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_for_object(1);
        press_key(Qt::Key_Space);
        wait_while_running();
        QCOMPARE(box_texts(), QStringLiteral("Message: Search completed:  1 object found"));
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        recorded_boxes.clear();

        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_for_object(1); // the same block, found anew
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        QCOMPARE(active_search().own.solutions_found, 1);

        // Not finished: Paste waits, and says so.
        QGuiApplication::clipboard()->setText(QStringLiteral("x = 1, y = 1\no!\n"));
        point_at(0, 0);
        press_key(Qt::Key_V, Qt::ControlModifier);
        place_if_pasting();
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        QVERIFY2(status_line().contains(QStringLiteral("Ctrl+R")), qPrintable(status_line()));

        press_key(Qt::Key_Space);
        wait_while_running();
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        press_key(Qt::Key_V, Qt::ControlModifier);
        place_if_pasting();
        QCOMPARE(search_state.load(), int(SEARCH_NONE));
        QCOMPARE(view_grid[0][0][0], int(GRID_ON));
        QCOMPARE(view_grid[0][1][1], int(GRID_ON)); // the drawn block is back under it
    }

    // Alt+V opens the View menu; letters typed while a menu is open, or while the menu bar has
    // the keyboard, are the menu's and never draw on the grid.
    void menus_keep_their_letters() {
        point_at(3, 3);
        QTest::keyClick(app->frame_window, Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->title(), QStringLiteral("&View"));
        QTest::keyClick(menu, Qt::Key_S);
        QTest::keyClick(menu, Qt::Key_A);
        QCOMPARE(view_grid[0][3][3], int(GRID_UNKNOWN));
        if (QApplication::activePopupWidget()) QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);

        // Esc leaves the menu bar with the keyboard, on its title.
        QMenuBar* bar = app->frame_window->menuBar();
        if (bar->activeAction()) {
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : bar;
            QTest::keyClick(focus, Qt::Key_S);
            QCOMPARE(view_grid[0][3][3], int(GRID_UNKNOWN));
            QTest::keyClick(focus, Qt::Key_Escape);
        }
        restore_grid_focus();
        type_at(3, 3, 's');
        QCOMPARE(view_grid[0][3][3], int(GRID_ON));
    }

    // A pasted RLE that names another rule offers it for the search: Yes takes it, No keeps the
    // search's; the same rule in another spelling asks nothing.
    void paste_offers_the_pattern_rule() {
        set_box(10, 10, 1);
        point_at(2, 2);
        QGuiApplication::clipboard()->setText(
            QStringLiteral("x = 2, y = 1, rule = B36/S23\n2o!\n"));
        answer_yes = false;
        press_key(Qt::Key_V, Qt::ControlModifier);
        place_if_pasting();
        QCOMPARE(questions.size(), size_t(1));
        QVERIFY2(questions[0].contains(QStringLiteral("B36/S23")), qPrintable(questions[0]));
        QCOMPARE(QString::fromStdString(settings.rule_string), QStringLiteral("B3/S23"));
        QCOMPARE(view_grid[0][2][2], int(GRID_ON));

        answer_yes = true;
        press_key(Qt::Key_V, Qt::ControlModifier);
        place_if_pasting();
        QCOMPARE(questions.size(), size_t(2));
        QCOMPARE(QString::fromStdString(settings.rule_string), QStringLiteral("B36/S23"));

        QGuiApplication::clipboard()->setText(QStringLiteral("x = 2, y = 1, rule = 23/36\n2o!\n"));
        press_key(Qt::Key_V, Qt::ControlModifier);
        place_if_pasting();
        QCOMPARE(questions.size(), size_t(2));
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));
    }

    // A pattern saved with its history pastes as its Life cells and asks no question about
    // its rule; RLE of another multi-state rule is refused with a box that says so.
    void life_history_pastes_as_life() {
        set_box(10, 10, 1);
        point_at(1, 1);
        QGuiApplication::clipboard()->setText(
            QStringLiteral("x = 3, y = 3, rule = LifeHistory\n.A$2.C$EBA!\n"));
        press_key(Qt::Key_V, Qt::ControlModifier);
        place_if_pasting();
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));
        QVERIFY(questions.empty());
        LiveCells glider = {{1, 2}, {2, 3}, {3, 1}, {3, 3}};
        QCOMPARE(shown_cells(0), glider);
        QCOMPARE(view_grid[0][2][3], int(GRID_OFF)); // state 2: dead, remembered

        QGuiApplication::clipboard()->setText(
            QStringLiteral("x = 2, y = 1, rule = Generations\nAB!\n"));
        press_key(Qt::Key_V, Qt::ControlModifier);
        place_if_pasting();
        QCOMPARE(recorded_boxes.size(), size_t(1));
        QVERIFY2(recorded_boxes[0].text.contains(QStringLiteral("only two-state patterns and "
                                                                "LifeHistory")),
                 qPrintable(box_texts()));
    }

    // The list sorts by any column, a chosen row shows its own object however it is sorted,
    // repeats name the first object of their apgcode, the apgcode is never cut, oscillators are
    // stationary, and Reset empties the list.
    void found_objects_sort_and_mark_repeats() {
        set_box(5, 5, 2);
        settings.stop_on_object = 0;
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_while_running();
        QTRY_VERIFY(!recorded_boxes.empty());
        apply_pending_view_grid();
        QApplication::processEvents();
        QTableWidget* table = found_list();
        const int rows = table->rowCount();
        QVERIFY(rows > 3);
        std::map<QString, int> first_of;
        int repeats = 0;
        for (int row = 0; row < rows; ++row) {
            const QString code = table->item(row, 5)->text();
            const int number = table->item(row, 0)->text().toInt();
            QCOMPARE(number, row + 1);
            QCOMPARE(table->item(row, 3)->text(), QStringLiteral("stationary"));
            QVERIFY(table->columnWidth(5) >= table->fontMetrics().horizontalAdvance(code));
            if (first_of.count(code)) {
                QCOMPARE(table->item(row, 6)->text(),
                         QStringLiteral("repeat of %1").arg(first_of[code]));
                ++repeats;
            } else {
                first_of[code] = number;
                QCOMPARE(table->item(row, 6)->text(), QString());
            }
        }
        QVERIFY(repeats > 0); // a 5 x 5 box holds the same oscillators at several places

        // Sorted by the number, last first, through the header as a user clicks it.
        QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(table->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
        if (table->item(0, 0)->text().toInt() == 1)
            QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(table->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
        QCOMPARE(table->item(0, 0)->text().toInt(), rows);
        table->selectRow(rows - 1); // object 1
        QVERIFY(object_view_shown());
        const std::vector<int> first_object = area_marks();
        table->selectRow(0); // the last object
        const std::vector<int> last_object = area_marks();
        QVERIFY(first_object != last_object);
        QCOMPARE(found_object_rle(0).find("#N Object 1\n"), size_t(0));

        press_key(Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(found_object_count(), 0);
    }
};

QTEST_MAIN(WindowHabitsTest)
#include "test_window_habits.moc"
