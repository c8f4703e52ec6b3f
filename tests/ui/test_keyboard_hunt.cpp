// SPDX-License-Identifier: MIT
// A whole hunt with the keyboard alone, as a user types it: the rule and the box set in the
// dialogs, a glider pasted and placed with the arrows, Prepare, run, paused at an object, the
// object run in the preview and copied from there, the last edits undone and redone, the state
// saved and opened again. What is found is checked against the tests' own Life stepper.
#include "tests/ui/window_fixture.h"

#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>

#include "engine/search_state.h"
#include "files/rle.h"
#include "tests/support/pattern_cells.h"
#include "ui/history.h"
#include "ui/paste_mode.h"
#include "ui/preview.h"

namespace {

// Once the file dialog of that name is open, types the path into its name field and Enter.
void type_file_name(const QString& dialog_name, const QString& path) {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, dialog_name, path] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d || d->objectName() != dialog_name) return;
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit->hasFocus()) {
            d->activateWindow();
            edit->setFocus(); // what the dialog does itself once it has the keyboard
            return;
        }
        timer->stop();
        timer->deleteLater();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    timer->start(10);
}

void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : view_port();
    QTest::keyClick(to, static_cast<Qt::Key>(k), mods);
}

void key_times(int k, int times) {
    for (int i = 0; i < times; ++i) key(k);
}

const LiveCells GLIDER = {{0, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}; // moves down and right

} // namespace

class KeyboardHuntTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { open_window(); }
    void init() { reset_window(); }

    void a_whole_hunt() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        restore_grid_focus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(app->view_window));

        // The rule, a 6 x 6 box, period 4, moving 1 right and 1 down.
        type_into_next_dialog({QStringLiteral("B3/S23")});
        key(Qt::Key_F6);
        type_into_next_dialog({QStringLiteral("6"), QStringLiteral("6")});
        key(Qt::Key_F2);
        type_into_next_dialog({QStringLiteral("4")});
        key(Qt::Key_F3);
        type_into_next_dialog({QStringLiteral("1"), QStringLiteral("1")});
        key(Qt::Key_F5);
        QCOMPARE(settings.col_count, 6);
        QCOMPARE(settings.row_count, 6);
        QCOMPARE(settings.gen_count, 4);
        QCOMPARE(settings.trans_x, 1);
        QCOMPARE(settings.trans_y, 1);
        QCOMPARE(QString::fromStdString(settings.rule_string), QStringLiteral("B3/S23"));
        QCOMPARE(status_field("rule"), QStringLiteral("B3/S23"));
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));

        // Draw: a glider from the clipboard, moved with the arrows to row 2, column 2.
        QGuiApplication::clipboard()->setText(QStringLiteral("x = 3, y = 3\nbo$2bo$3o!\n"));
        key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(paste_mode_active());
        key_times(Qt::Key_Left, 6);
        key_times(Qt::Key_Up, 6);
        key(Qt::Key_Right);
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QVERIFY(!paste_mode_active());
        QCOMPARE(shown_cells(0), moved(GLIDER, 1, 1));

        // Prepare, run, paused at the first object.
        key(Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        key(Qt::Key_Return);
        wait_while_running();
        QTRY_COMPARE(status_line().section(QLatin1Char('\n'), 0, 0),
                     QStringLiteral("Object 1 found."));
        QCOMPARE(status_field("state"), QStringLiteral("paused at object 1"));
        apply_pending_view_grid();
        const LiveCells found = shown_cells(0);
        QVERIFY(!found.empty());
        for (const auto& cell : moved(GLIDER, 1, 1)) QVERIFY(found.count(cell));
        // It is what the search was asked for: after 4 generations itself, 1 right and 1 down.
        QCOMPARE(step_life(found, conway_rule(), 4), moved(found, 1, 1));

        // The preview runs it a period forward and copies it.
        key(Qt::Key_F8);
        QVERIFY(preview_window() && preview_window()->isVisible());
        QTRY_VERIFY(QApplication::focusWidget() &&
                    QApplication::focusWidget()->window() == preview_window());
        key_times(Qt::Key_Space, 4);
        QCOMPARE(preview_generation(), 4);
        QVERIFY2(preview_motion_text().endsWith(QStringLiteral("c/4 diagonal")),
                 qPrintable(preview_motion_text()));
        key(Qt::Key_C, Qt::ControlModifier);
        PatternFile copied;
        std::string error;
        QVERIFY(
            read_pattern_text(QGuiApplication::clipboard()->text().toStdString(), copied, error));
        QCOMPARE(copied.rule, std::string("B3/S23"));
        QCOMPARE(cells_of(trimmed(copied.pattern)).size(), found.size());
        QVERIFY(same_shape(copied.pattern, preview_pattern()));
        key(Qt::Key_Escape);
        QVERIFY(!preview_window()->isVisible());
        restore_grid_focus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(app->view_window));

        // Reset; the last edits taken back (the glider, then the translation) and done again.
        key(Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_NONE));
        QCOMPARE(shown_cells(0), moved(GLIDER, 1, 1));
        key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(shown_cells(0).empty());
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(settings.trans_x, 0);
        key(Qt::Key_Y, Qt::ControlModifier);
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(settings.trans_x, 1);
        QCOMPARE(shown_cells(0), moved(GLIDER, 1, 1));

        // Save the state, clear the grid, open the state again: the same search goes on.
        const QString state = folder.filePath(QStringLiteral("hunt.qrd"));
        type_file_name(QStringLiteral("save_state_dialog"), state);
        key(Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QFile::exists(state));
        QCOMPARE(search_state.load(), int(SEARCH_NONE));
        key(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        type_into_next_dialog({QStringLiteral("3")});
        key(Qt::Key_F3);
        QVERIFY(shown_cells(0).empty());
        type_file_name(QStringLiteral("load_state_dialog"), state);
        key(Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        QCOMPARE(active_search().settings.gen_count, 4);
        QCOMPARE(active_search().settings.trans_x, 1);
        key(Qt::Key_Return);
        wait_while_running();
        QTRY_COMPARE(status_line().section(QLatin1Char('\n'), 0, 0),
                     QStringLiteral("Object 1 found."));
        apply_pending_view_grid();
        QCOMPARE(shown_cells(0), found);
        key(Qt::Key_R, Qt::ControlModifier);
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));
    }
};

QTEST_MAIN(KeyboardHuntTest)
#include "test_keyboard_hunt.moc"
