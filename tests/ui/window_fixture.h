// SPDX-License-Identifier: MIT
// Shared set-up of the window tests: one main window for the whole executable, a box recorder
// instead of modal boxes, and helpers to act as a user would.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "control/run_control.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "tests/support/life.h"
#include "ui/app_context.h"
#include "ui/commands.h"
#include "ui/frame_window.h"
#include "ui/grid_input.h"
#include "ui/grid_view.h"
#include "ui/history.h"
#include "ui/paste_mode.h"
#include "ui/remembered.h"
#include "ui/toolbar.h"
#include "ui/view_api.h"
#include "ui/window_reports.h"

struct RecordedBox {
    bool is_error;
    QString text;
};
inline std::vector<RecordedBox> recorded_boxes;

inline void record_box(QWidget*, bool is_error, const QString& text) {
    recorded_boxes.push_back({is_error, text});
}

inline QString box_texts() {
    QStringList all;
    for (const RecordedBox& b : recorded_boxes)
        all << (b.is_error ? QStringLiteral("Error: ") : QStringLiteral("Message: ")) + b.text;
    return all.join(QStringLiteral(" | "));
}

// Accepts the file dialog of that object name, once it is open, with the path typed into its
// focused name field, as a user would: with the focus there the dialog drops the file it proposed
// from its list selection. The timer comes back until the field has the focus, however long a slow
// machine takes to give it.
inline void accept_file_dialog(const QString& dialog_name, const QString& path) {
    auto* timer = new QTimer(QCoreApplication::instance());
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, dialog_name, path, tries] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d || d->objectName() != dialog_name) return;
        QLineEdit* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit->hasFocus() && ++*tries < 250) {
            d->activateWindow();
            edit->setFocus();
            return;
        }
        timer->stop();
        timer->deleteLater();
        edit->setText(path);
        static_cast<QDialog*>(d)->accept(); // public there, virtual
    });
    timer->start(20);
}

// Creates the window once per executable.
inline void open_window() {
    if (!app || !app->frame_window) {
        // Never the user's own remembered settings: a file of this test run's own.
        QStandardPaths::setTestModeEnabled(true);
        static QTemporaryDir remembered_folder;
        set_remembered_file(remembered_folder.filePath(QStringLiteral("remembered.ini")));
        create_main_windows();
        QVERIFY(QTest::qWaitForWindowExposed(app->frame_window));
    }
    present_box = record_box;
}

// Back to a fresh start: no search, defaults, no selection, no recorded boxes.
inline void reset_window() {
    if (search_state.load() != SEARCH_NONE) reset_search();
    apply_pending_view_grid();
    cancel_paste_mode();
    cancel_selection();
    app->dismiss_click = 0;
    reset_settings_to_defaults();
    settings.save_objects = 0;
    app->scroll_x = app->scroll_y = 0;
    app->cell_width = app->cell_height = DEFAULT_CELL_SIZE;
    app->frame_window->resize(800, 600);
    QApplication::processEvents();
    update_view_layout(true, true);
    show_generation();
    show_status_text(QString());
    app->frame_window->setWindowTitle(QStringLiteral("Quorvex"));
    recorded_boxes.clear();
    QApplication::processEvents();
    clear_edit_history();
}

inline QWidget* view_port() {
    return app->view_window->viewport();
}

// View pixels of the centre of cell (c, r) at the current cell size and scroll offsets.
inline QPoint cell_centre(int c, int r) {
    const int w = cell_size();
    return QPoint(c * w + w / 2 - app->scroll_x, r * w + w / 2 - app->scroll_y);
}

inline void click_cell(int c, int r, Qt::MouseButton button = Qt::LeftButton,
                       Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(view_port(), button, mods, cell_centre(c, r));
}

inline void drag_cells(int c0, int r0, int c1, int r1) {
    QTest::mousePress(view_port(), Qt::LeftButton, Qt::NoModifier, cell_centre(c0, r0));
    QTest::mouseMove(view_port(), cell_centre(c1, r1));
    QTest::mouseRelease(view_port(), Qt::LeftButton, Qt::NoModifier, cell_centre(c1, r1));
}

// Types a character with the pointer over cell (c, r); upper case with Shift held, as typed.
inline void type_at(int c, int r, char ch) {
    QCursor::setPos(view_port()->mapToGlobal(cell_centre(c, r)));
    const bool upper = ch >= 'A' && ch <= 'Z';
    QTest::keyClick(view_port(), ch, upper ? Qt::ShiftModifier : Qt::NoModifier);
}

inline void press_key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(view_port(), static_cast<Qt::Key>(key), mods);
}

// Enter places a pattern shown in paste mode where it is; after a paste that was refused or
// waits nothing is pasting (and Enter would start a search), so nothing is pressed.
inline void place_if_pasting() {
    if (paste_mode_active()) press_key(Qt::Key_Return);
}

// Puts the mouse pointer over a cell, for the commands that act where the pointer is.
inline void point_at(int c, int r) {
    QCursor::setPos(view_port()->mapToGlobal(cell_centre(c, r)));
}

inline QString status_line() {
    return app->status_text->text();
}

// The text of a status field by its name ("rule", "size", "calculations", ...).
inline QString status_field(const char* name) {
    auto* label =
        app->frame_window->findChild<QLabel*>(QStringLiteral("status_") + QString::fromUtf8(name));
    return label ? label->text() : QStringLiteral("(no field %1)").arg(QString::fromUtf8(name));
}

// Waits while a search runs, however long a slow machine takes; the test runner's own time limit
// catches a search that never stops.
inline void wait_while_running() {
    while (search_state.load() == SEARCH_RUNNING) QTest::qWait(5);
}

// Waits for the search to stop by itself (paused at an object or at its end), however long a
// slow machine takes, then for its status text, and shows the grid it left.
inline void wait_for_status(const QString& text) {
    wait_while_running();
    QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
    QTRY_COMPARE(status_line(), text);
    apply_pending_view_grid();
}

// Runs fn as soon as a modal QFileDialog with the given object name is open.
inline void when_file_dialog(const QString& name, std::function<void(QFileDialog*)> fn) {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, name, fn] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != name) return;
        timer->stop();
        timer->deleteLater();
        fn(dialog);
    });
    timer->start(20);
}

// Once a modal dialog is open, types into it as a user would: Ctrl+A and the text into the field
// with the focus, Tab to the next field for the next text, and Enter at the end (the dialog's
// default button).
inline void type_into_next_dialog(QStringList texts) {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, texts] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!field || field->window() != dialog) {
            dialog->activateWindow();
            return;
        }
        timer->stop();
        timer->deleteLater();
        for (int i = 0; i < texts.size(); ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (i > 0) QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
            QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(focus, texts[i]);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    timer->start(10);
}

// Live cells as (row, column) pairs, stepped by the tests' own Life stepper (B3/S23).
using LiveCells = CellSet;

inline LiveCells life_step(const LiveCells& live) {
    return step_life(live, conway_rule());
}

inline LiveCells shown_cells(int gen) {
    LiveCells live;
    for (int c = 0; c < settings.col_count; ++c)
        for (int r = 0; r < settings.row_count; ++r)
            if (view_grid[gen][c][r] == GRID_ON) live.insert({r, c});
    return live;
}

inline LiveCells moved(const LiveCells& live, int dr, int dc) {
    return shifted(live, dr, dc);
}

// Moved so that its top row and left column are 0.
inline LiveCells normalised(const LiveCells& live) {
    if (live.empty()) return live;
    int top = live.begin()->first, left = live.begin()->second;
    for (const auto& [r, c] : live) {
        top = std::min(top, r);
        left = std::min(left, c);
    }
    return shifted(live, -top, -left);
}

// The Found objects list and the text of one of its cells (empty where there is none).
inline QTableWidget* found_list() {
    return app->frame_window->findChild<QTableWidget*>(QStringLiteral("found_objects_list"));
}

inline QString found_cell(int row, int column) {
    QTableWidgetItem* item = found_list()->item(row, column);
    return item ? item->text() : QString();
}

// True when every cell of every generation is decided (ON or OFF).
inline bool all_decided() {
    for (int g = 0; g < settings.gen_count; ++g)
        for (int c = 0; c < settings.col_count; ++c)
            for (int r = 0; r < settings.row_count; ++r)
                if (view_grid[g][c][r] != GRID_ON && view_grid[g][c][r] != GRID_OFF) return false;
    return true;
}
