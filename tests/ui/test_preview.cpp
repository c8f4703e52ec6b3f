// SPDX-License-Identifier: MIT
// The preview as a user drives it: a found glider chosen in the list and F8, then Space, Left,
// Home and Ctrl+C in the preview; the grid's own pattern previewed; what runs is checked against
// the tests' own Life stepper.
#include "tests/ui/window_fixture.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QTableWidget>

#include "files/rle.h"
#include "tests/support/pattern_cells.h"
#include "ui/found_objects.h"
#include "ui/preview.h"

namespace {

QWidget* preview_keys() {
    return QApplication::focusWidget() && QApplication::focusWidget()->window() == preview_window()
               ? QApplication::focusWidget()
               : static_cast<QWidget*>(preview_window());
}

void preview_key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(preview_keys(), static_cast<Qt::Key>(key), mods);
}

} // namespace

class PreviewTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { open_window(); }
    void init() {
        reset_window();
        clear_found_objects();
    }
    void cleanup() {
        if (preview_window()) preview_window()->hide();
    }

    void a_found_glider_runs_forward() {
        settings.row_count = settings.col_count = 4;
        settings.gen_count = 4;
        settings.trans_x = settings.trans_y = 1;
        show_generation();
        update_view_layout(true, true);
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_while_running();
        QTRY_COMPARE(found_object_count(), 1);
        run_command(CMD_FOUND_OBJECTS);
        auto* list = app->frame_window->findChild<QTableWidget*>("found_objects_list");
        QTRY_COMPARE(list->rowCount(), 1);
        list->selectRow(0);
        auto* button = app->frame_window->findChild<QWidget*>("found_objects_preview");
        QVERIFY(button && button->isEnabled());

        press_key(Qt::Key_F8);
        QVERIFY(preview_window() && preview_window()->isVisible());
        QVERIFY(preview_window()->windowTitle().contains(QStringLiteral("object 1")));
        const LiveCells gen0 = cells_of(preview_pattern());
        QCOMPARE(int(gen0.size()), 5);
        QCOMPARE(preview_generation(), 0);
        QVERIFY(preview_motion_text().startsWith(QStringLiteral("Not back")));

        for (int g = 1; g <= 4; ++g) {
            preview_key(Qt::Key_Space);
            QCOMPARE(preview_generation(), g);
            QCOMPARE(cells_of(preview_pattern()), step_life(gen0, conway_rule(), g));
        }
        // Back to its first phase, moved one cell each way: a glider.
        const LiveCells gen4 = cells_of(preview_pattern());
        bool moved_diagonally = false;
        for (int dy : {-1, 1})
            for (int dx : {-1, 1}) moved_diagonally |= gen4 == moved(gen0, dy, dx);
        QVERIFY(moved_diagonally);
        QVERIFY2(preview_motion_text().startsWith(QStringLiteral("Period 4, moved 1 ")) &&
                     preview_motion_text().endsWith(QStringLiteral("c/4 diagonal")),
                 qPrintable(preview_motion_text()));
        auto* info = preview_window()->findChild<QLabel*>("preview_motion");
        QCOMPARE(info->text(), preview_motion_text());
        preview_window()->grab().save(QCoreApplication::applicationDirPath() + "/preview.png");

        // Ctrl+C copies the shown generation as RLE with the rule.
        QGuiApplication::clipboard()->clear();
        preview_key(Qt::Key_C, Qt::ControlModifier);
        PatternFile copied;
        std::string error;
        QVERIFY(
            read_pattern_text(QGuiApplication::clipboard()->text().toStdString(), copied, error));
        QCOMPARE(copied.rule, std::string("B3/S23"));
        QVERIFY(same_shape(copied.pattern, preview_pattern()));

        preview_key(Qt::Key_Left);
        QCOMPARE(preview_generation(), 3);
        QCOMPARE(cells_of(preview_pattern()), step_life(gen0, conway_rule(), 3));
        preview_key(Qt::Key_Home);
        QCOMPARE(preview_generation(), 0);
        QCOMPARE(cells_of(preview_pattern()), gen0);
        // Enter runs it until it has come round again, whatever the machine's speed.
        preview_key(Qt::Key_Return);
        QTRY_VERIFY(preview_generation() >= 4);
        preview_key(Qt::Key_Escape);
        QVERIFY(!preview_window()->isVisible());
        QVERIFY(search_state.load() == SEARCH_PAUSED); // the search is as it was
    }

    // From the grid: the shown generation's ON cells (a row chosen in a hidden list is not what
    // the user looks at). A blinker stays in place with period 2;
    // a lone cell dies.
    void the_grid_previewed() {
        if (app->frame_window->findChild<QWidget*>("found_objects_dock")->isVisible())
            run_command(CMD_FOUND_OBJECTS);
        for (int c = 3; c <= 5; ++c) click_cell(c, 4);
        press_key(Qt::Key_F8);
        QVERIFY(preview_window()->isVisible());
        preview_key(Qt::Key_Period);
        preview_key(Qt::Key_Space);
        QCOMPARE(preview_generation(), 2);
        QCOMPARE(cells_of(preview_pattern()), LiveCells({{0, 0}, {0, 1}, {0, 2}}));
        QCOMPARE(preview_motion_text(), QStringLiteral("Period 2, stays in place"));

        reset_window();
        click_cell(3, 3);
        press_key(Qt::Key_F8);
        preview_key(Qt::Key_Space);
        QCOMPARE(preview_motion_text(), QStringLiteral("Dies out at generation 1"));

        reset_window();
        press_key(Qt::Key_F8);
        QCOMPARE(box_texts(), QStringLiteral("Error: There is no ON cell to preview"));
    }
};

QTEST_MAIN(PreviewTest)
#include "test_preview.moc"
