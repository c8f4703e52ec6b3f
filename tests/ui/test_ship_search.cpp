// SPDX-License-Identifier: MIT
// Search > Search spaceships... as a user drives it: the dialog refuses what the ship search
// cannot take where it is typed, the c/2 glide-reflective ships 7 cells wide are the three xWSS,
// each a real ship by the tests' own stepper, put into the grid as its own cells (and found again
// there by the box search), and Esc or closing the window ends a long search at once.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>

#include "engine/search_state.h"
#include "files/rle.h"
#include "tests/ui/window_fixture.h"
#include "ui/edit_commands.h"
#include "ui/found_objects.h"
#include "ui/ship_search_run.h"

namespace {

constexpr int SPEED = 1101, WIDTH = 1102, SYMMETRY = 1103, GLIDE = 1104, RULE = 1105, EVERY = 1106,
              MAX_LENGTH = 1107, MEMORY = 1108, THREADS = 1109, END_FILE = 1110, END_KIND = 1111;

template <typename W> W* control(QDialog* dialog, int id) {
    return dialog->findChild<W*>(QString::number(id));
}

// Clicks into the field, selects its text and types the new one, as a user would.
void type_into(QDialog* dialog, int id, const QString& text) {
    QLineEdit* edit = control<QLineEdit>(dialog, id);
    QVERIFY(edit);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

// Chooses the symmetry with the arrow keys in the focused list (typed letters would join the
// ones typed a moment before), and sets a check box with the space bar.
void choose_symmetry(QDialog* dialog, const QString& name) {
    QComboBox* box = control<QComboBox>(dialog, SYMMETRY);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < box->count() && box->currentText() != name; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), name);
}
void set_check(QDialog* dialog, int id, bool on) {
    QCheckBox* box = control<QCheckBox>(dialog, id);
    box->setFocus();
    if (box->isChecked() != on) QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(box->isChecked(), on);
}

QPushButton* ok_button(QDialog* dialog) {
    return dialog->findChild<QPushButton*>(QStringLiteral("1"));
}

// Opens the dialog from its menu item and runs fn in it once it is open (fn closes it).
void in_ship_dialog(std::function<void(QDialog*)> fn) {
    bool ran = false;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, fn, &ran] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->windowTitle() != QStringLiteral("Search spaceships")) return;
        timer->stop();
        timer->deleteLater();
        ran = true;
        fn(dialog);
        if (dialog->isVisible()) dialog->reject(); // a failed check leaves it open
    });
    timer->start(10);
    QAction* item = nullptr;
    for (QAction* a : app->frame_window->menuBar()->findChildren<QAction*>())
        if (a->data().toInt() == CMD_SHIP_SEARCH) item = a;
    QVERIFY(item);
    item->trigger();
    QVERIFY(ran);
}

// The question typed in, then Enter (the default button, OK).
void ask(const QString& speed, const QString& width, const QString& symmetry, bool glide,
         bool every) {
    in_ship_dialog([=](QDialog* dialog) {
        type_into(dialog, SPEED, speed);
        type_into(dialog, WIDTH, width);
        choose_symmetry(dialog, symmetry);
        set_check(dialog, GLIDE, glide);
        type_into(dialog, RULE, QStringLiteral("B3/S23"));
        set_check(dialog, EVERY, every);
        type_into(dialog, MAX_LENGTH, QStringLiteral("0"));
        type_into(dialog, MEMORY, QStringLiteral("256"));
        type_into(dialog, THREADS, QStringLiteral("2"));
        type_into(dialog, END_FILE, QString()); // a remembered front or back is not kept
        QVERIFY(ok_button(dialog)->isEnabled());
        QTest::keyClick(control<QLineEdit>(dialog, THREADS), Qt::Key_Return);
    });
}

// The live cells of an RLE text.
LiveCells cells_of_rle(const std::string& text) {
    PatternFile file;
    std::string error;
    LiveCells live;
    if (!read_pattern_text(text, file, error)) return live;
    const Pattern& p = file.pattern;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (pattern_cell(p, x, y) == PAT_ON) live.insert({p.top + y, p.left + x});
    return live;
}

// Waits while a ship search runs, however long a slow machine takes (as wait_while_running does
// for the box search); the test runner's own time limit catches one that never ends.
void wait_while_ship_search_runs() {
    while (ship_search_running()) QTest::qWait(5);
}

} // namespace

class ShipSearchTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { open_window(); }
    void init() {
        reset_window();
        clear_planes(0, view_grid.gens - 1);
        clear_found_objects();
    }
    void cleanup() { stop_ship_search(); }

    // Each refusal at the field it concerns, in the command-line tool's words: the field turns
    // red with the reason as its tooltip and OK is disabled until it is mended; Cancel starts
    // nothing.
    void dialog_refuses_where_typed() {
        NeighbourhoodMap next = neighbourhood_map(conway_rule());
        next[1 << 5] = 1;
        const std::string lopsided = map_text(next);
        struct Case {
            int field;
            const char* typed;
            const char* said;
        };
        const Case cases[] = {
            {SPEED, "c", "Speed: write the speed as c/p or kc/p (c/4, 2c/5), not 'c'"},
            {SPEED, "2c/4", "the shift and the period share a factor (2c/4)"},
            {SPEED, "c/1", "the speed must be below c"},
            {WIDTH, "61", "the width must be 1..60"},
            {WIDTH, "seven", "Width: needs a whole number"},
            {WIDTH, "8",
             "cannot search ships of speed c/2, width 8 and odd symmetry: odd "
             "symmetry needs an odd width"},
            {RULE, "B3/S2x", "Rule: "},
            {RULE, "B03/S23", "Rule: B0 rules are not supported"},
            // Life but for a birth from a lone west neighbour: no mirror takes it to itself.
            {RULE, lopsided.c_str(),
             "cannot search ships of speed c/2, width 7 and odd symmetry: the rule is not "
             "symmetric under a left-right mirror, so odd symmetry cannot be searched"},
            {MAX_LENGTH, "-2", "the length limit must be 0 (none) or more"},
            {MEMORY, "-1", "Memory: needs a whole number of MiB"},
            {THREADS, "300", "Threads: needs a whole number from 0 (every core) to 256"},
        };
        in_ship_dialog([&](QDialog* dialog) {
            type_into(dialog, SPEED, QStringLiteral("c/2"));
            type_into(dialog, WIDTH, QStringLiteral("7"));
            choose_symmetry(dialog, QStringLiteral("odd"));
            QVERIFY(ok_button(dialog)->isEnabled());
            for (const Case& c : cases) {
                QLineEdit* edit = control<QLineEdit>(dialog, c.field);
                const QString before = edit->text();
                type_into(dialog, c.field, QString::fromUtf8(c.typed));
                QVERIFY2(edit->property("refused").toBool(), c.typed);
                QVERIFY2(edit->toolTip().contains(QString::fromUtf8(c.said)),
                         qPrintable(edit->toolTip()));
                QVERIFY2(!ok_button(dialog)->isEnabled(), c.typed);
                // Only that field is refused.
                for (QLineEdit* other : dialog->findChildren<QLineEdit*>())
                    if (other != edit) QVERIFY2(!other->property("refused").toBool(), c.typed);
                type_into(dialog, c.field, before);
                QVERIFY2(!edit->property("refused").toBool(), c.typed);
                QVERIFY(ok_button(dialog)->isEnabled());
            }
            // Two fields that cannot be read are both refused at once.
            type_into(dialog, SPEED, QStringLiteral("fast"));
            type_into(dialog, THREADS, QStringLiteral("many"));
            QVERIFY(control<QLineEdit>(dialog, SPEED)->property("refused").toBool());
            QVERIFY(control<QLineEdit>(dialog, THREADS)->property("refused").toBool());
            type_into(dialog, SPEED, QStringLiteral("c/2"));
            QVERIFY(!ok_button(dialog)->isEnabled());
            type_into(dialog, THREADS, QStringLiteral("1"));
            QVERIFY(ok_button(dialog)->isEnabled());
            // A width refused for the symmetry is taken once the symmetry suits it.
            type_into(dialog, WIDTH, QStringLiteral("8"));
            QVERIFY(!ok_button(dialog)->isEnabled());
            choose_symmetry(dialog, QStringLiteral("even"));
            QVERIFY(ok_button(dialog)->isEnabled());
            // Glide reflection has no symmetry of its own.
            set_check(dialog, GLIDE, true);
            QVERIFY(control<QLineEdit>(dialog, WIDTH)
                        ->toolTip()
                        .contains(QStringLiteral("use symmetry none")));
            QVERIFY(!ok_button(dialog)->isEnabled());
            QTest::keyClick(control<QLineEdit>(dialog, WIDTH), Qt::Key_Escape);
        });
        QVERIFY(!ship_search_running());
        QCOMPARE(found_object_count(), 0);
    }

    // Every c/2 glide-reflective ship 7 wide: the three xWSS, each moving 2 rows up in 4
    // generations by the tests' stepper; the dialog then shows the question again. Into the grid
    // makes the ship's cells the ON marks of generation 0 in a box the box search finds it in.
    void glide_ships_of_width_seven() {
        ask(QStringLiteral("c/2"), QStringLiteral("7"), QStringLiteral("none"), true, true);
        wait_while_ship_search_runs();
        QCOMPARE(status_line(),
                 QStringLiteral("Search completed: 3 ships of speed c/2, width 7 and glide "
                                "reflection, in Found objects."));
        QCOMPARE(found_list()->rowCount(), 3);
        QStringList codes;
        for (int row = 0; row < 3; ++row) {
            codes << found_cell(row, 5);
            QVERIFY2(found_cell(row, 1).contains(QStringLiteral("spaceship")),
                     qPrintable(found_cell(row, 1)));
            QCOMPARE(found_cell(row, 2), QStringLiteral("4"));
            QVERIFY2(found_cell(row, 3).startsWith(QStringLiteral("c/2")),
                     qPrintable(found_cell(row, 3)));
        }
        codes.sort();
        QCOMPARE(codes, QStringList({"xq4_27dee6", "xq4_27deee6", "xq4_6frc"}));

        for (int row = 0; row < 3; ++row) {
            const LiveCells ship = cells_of_rle(found_object_rle(row));
            QVERIFY(!ship.empty());
            QCOMPARE(step_life(ship, conway_rule(), 4), shifted(ship, -2, 0));
            QVERIFY(step_life(ship, conway_rule(), 2) != shifted(ship, -1, 0)); // mirrored

            QVERIFY(put_found_object_into_grid(row));
            QCOMPARE(settings.gen_count, 2);
            QCOMPARE(settings.trans_x, 0);
            QCOMPARE(settings.trans_y, -1);
            QCOMPARE(settings.trans_flip, 1);
            const LiveCells marked = shown_cells(0);
            QCOMPARE(normalised(marked), normalised(ship));
            // Every phase and its image after the period stay inside the box.
            LiveCells phase = marked;
            for (int t = 1; t <= 2; ++t) {
                phase = life_step(phase);
                for (const auto& [r, c] : phase)
                    QVERIFY(r >= 0 && r < settings.row_count && c >= 0 && c < settings.col_count);
            }
        }
        // The dialog shows the last question again.
        in_ship_dialog([](QDialog* dialog) {
            QCOMPARE(control<QLineEdit>(dialog, SPEED)->text(), QStringLiteral("c/2"));
            QCOMPARE(control<QLineEdit>(dialog, WIDTH)->text(), QStringLiteral("7"));
            QVERIFY(control<QCheckBox>(dialog, GLIDE)->isChecked());
            QVERIFY(control<QCheckBox>(dialog, EVERY)->isChecked());
            QCOMPARE(control<QLineEdit>(dialog, MEMORY)->text(), QStringLiteral("256"));
            QCOMPARE(control<QLineEdit>(dialog, THREADS)->text(), QStringLiteral("2"));
            QTest::keyClick(control<QLineEdit>(dialog, SPEED), Qt::Key_Escape);
        });

        // The last ship put into the grid is found by the box search there, and only it.
        const LiveCells marked = shown_cells(0);
        settings.stop_on_object = 0;
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_while_running();
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        QTRY_VERIFY(!recorded_boxes.empty());
        QVERIFY2(box_texts().startsWith(QStringLiteral("Message: Search completed:")),
                 qPrintable(box_texts()));
        QApplication::processEvents();
        QCOMPARE(found_object_count(), 1);
        QCOMPARE(normalised(cells_of_rle(found_object_rle(0))), normalised(marked));
    }

    // A search that ends without a ship says what it proved; the first c/3 ship 12 wide with
    // even symmetry is put into a box with the mirror of its own axis, where the box search finds
    // it again.
    void symmetric_ship_and_none() {
        ask(QStringLiteral("c/2"), QStringLiteral("9"), QStringLiteral("odd"), false, true);
        wait_while_ship_search_runs();
        QCOMPARE(status_line(), QStringLiteral("No spaceship of speed c/2, width 9 and odd "
                                               "symmetry exists at any length."));
        QCOMPARE(found_list()->rowCount(), 0);

        ask(QStringLiteral("c/3"), QStringLiteral("12"), QStringLiteral("even"), false, false);
        wait_while_ship_search_runs();
        QCOMPARE(status_line(), QStringLiteral("The first (shortest) spaceship of speed c/3, width "
                                               "12 and even symmetry is in Found objects."));
        QCOMPARE(found_list()->rowCount(), 1);
        const LiveCells ship = cells_of_rle(found_object_rle(0));
        QCOMPARE(step_life(ship, conway_rule(), 3), shifted(ship, -1, 0));
        const int rows_before = settings.row_count, gens_before = settings.gen_count;
        QVERIFY(put_found_object_into_grid(0));
        // One step of the history: undone and done again whole.
        press_key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(settings.row_count, rows_before);
        QCOMPARE(settings.gen_count, gens_before);
        QVERIFY(shown_cells(0).empty());
        press_key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(settings.symmetry, int(SYM_MIRROR_X));
        QCOMPARE(settings.gen_count, 3);
        QCOMPARE(settings.trans_y, -1);
        QCOMPARE(settings.trans_flip, 0);
        const LiveCells marked = shown_cells(0);
        QCOMPARE(normalised(marked), normalised(ship));
        for (const auto& [r, c] : marked)
            QVERIFY(marked.count({r, settings.col_count - 1 - c})); // the box's mirror is its own
        settings.stop_on_object = 0;
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_while_running();
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        QTRY_VERIFY(!recorded_boxes.empty());
        QApplication::processEvents();
        QCOMPARE(found_object_count(), 1);
        QCOMPARE(normalised(cells_of_rle(found_object_rle(0))), normalised(marked));
    }

    // A pattern file given as the ship's back: the search runs from it and finds the c/3 ship
    // 12 wide that ends so; a file that cannot be read is refused at its field.
    void a_given_back() {
        QTemporaryDir folder;
        const QString back = folder.filePath(QStringLiteral("back.cells"));
        QFile file(back);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(".O........O.\n.....OO.....\n");
        file.close();
        in_ship_dialog([&](QDialog* dialog) {
            type_into(dialog, SPEED, QStringLiteral("c/3"));
            type_into(dialog, WIDTH, QStringLiteral("12"));
            choose_symmetry(dialog, QStringLiteral("even"));
            set_check(dialog, GLIDE, false);
            type_into(dialog, RULE, QStringLiteral("B3/S23"));
            set_check(dialog, EVERY, false);
            type_into(dialog, MAX_LENGTH, QStringLiteral("0"));
            type_into(dialog, THREADS, QStringLiteral("1"));
            type_into(dialog, END_FILE, folder.filePath(QStringLiteral("none.cells")));
            QVERIFY(!ok_button(dialog)->isEnabled());
            QVERIFY(control<QLineEdit>(dialog, END_FILE)
                        ->toolTip()
                        .startsWith(QStringLiteral("Front or back: ")));
            type_into(dialog, END_FILE, back);
            QComboBox* kind = control<QComboBox>(dialog, END_KIND);
            kind->setFocus();
            QTest::keyClick(kind, Qt::Key_Down);
            QCOMPARE(kind->currentIndex(), 1);
            QVERIFY(ok_button(dialog)->isEnabled());
            QTest::keyClick(control<QLineEdit>(dialog, END_FILE), Qt::Key_Return);
        });
        wait_while_ship_search_runs();
        QCOMPARE(status_line(), QStringLiteral("The first (shortest) spaceship of speed c/3, width "
                                               "12 and even symmetry is in Found objects."));
        QCOMPARE(found_list()->rowCount(), 1);
        const LiveCells ship = cells_of_rle(found_object_rle(0));
        QCOMPARE(step_life(ship, conway_rule(), 3), shifted(ship, -1, 0));
        // Its generation 0 ends with the rows given (the first ship from the front does not).
        int bottom = INT_MIN;
        for (const auto& [r, c] : ship) bottom = std::max(bottom, r);
        LiveCells last_rows;
        for (const auto& [r, c] : ship)
            if (r >= bottom - 1) last_rows.insert({r, c});
        QCOMPARE(normalised(last_rows), normalised(LiveCells{{0, 1}, {0, 10}, {1, 5}, {1, 6}}));
    }

    // Esc stops a search that would run for long, and says what it found so far.
    void escape_stops_a_long_search() {
        ask(QStringLiteral("c/4"), QStringLiteral("20"), QStringLiteral("none"), false, false);
        QVERIFY(ship_search_running());
        QTRY_VERIFY(status_line().startsWith(QStringLiteral("Spaceship search: depth")));
        press_key(Qt::Key_Escape);
        QVERIFY(!ship_search_running());
        QVERIFY2(status_line().startsWith(QStringLiteral("Spaceship search stopped: ")),
                 qPrintable(status_line()));
    }

    // Closing the window while a long search runs closes it without waiting for the search.
    // Last: the window is gone after it.
    void closing_during_a_long_search() {
        ask(QStringLiteral("c/4"), QStringLiteral("20"), QStringLiteral("none"), false, false);
        QVERIFY(ship_search_running());
        QTRY_VERIFY(status_line().startsWith(QStringLiteral("Spaceship search: depth")));
        QMetaObject::invokeMethod(app->frame_window, "close", Qt::QueuedConnection);
        QTRY_VERIFY(!app->frame_window->isVisible());
        QVERIFY(!ship_search_running());
    }
};

QTEST_MAIN(ShipSearchTest)
#include "test_ship_search.moc"
