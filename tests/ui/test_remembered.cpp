// SPDX-License-Identifier: MIT
// What the window remembers, in a settings file of the test's own: the dialogs' values, the zoom,
// the geometry and the docks across a restart; the recent files and the last folder; files
// dropped on the window (a pattern in paste mode where it was dropped).
#include "tests/ui/window_fixture.h"

#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

#include "ui/remembered.h"

namespace {

QTemporaryDir files;

QString write_file(const QString& name, const QByteArray& text) {
    const QString path = files.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    f.write(text);
    return path;
}

// A glider, three by three.
const QByteArray GLIDER = "x = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n";

bool has_glider_at(int column, int row) {
    const int on[5][2] = {{1, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    for (const auto& c : on)
        if (view_grid[settings.view_gen][column + c[0]][row + c[1]] != GRID_ON) return false;
    return view_grid[settings.view_gen][column][row] == GRID_OFF;
}

QAction* recent_action(const QString& path) {
    auto* menu = app->frame_window->findChild<QMenu*>(QStringLiteral("recent_menu"));
    if (!menu) return nullptr;
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
        if (a->data().toString() == path) return a;
    return nullptr;
}

void drop_file(const QString& path, QPoint at_view) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPointF at = view_port()->mapTo(app->frame_window, at_view);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app->frame_window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app->frame_window, &drop);
}

} // namespace

class RememberedTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(files.isValid());
        open_window();
    }
    void init() { reset_window(); }

    // The tests never read or write the user's own settings.
    void the_file_is_the_tests_own() {
        const QString name = remembered_file_name();
        QVERIFY2(name.startsWith(QDir::tempPath()), qPrintable(name));
        QVERIFY(!name.startsWith(QDir::homePath() + "/.config"));
    }

    void recent_files_and_the_last_folder() {
        forget_recent_files();
        const QString pattern = write_file("glider.rle", GLIDER);
        accept_file_dialog("open_pattern_dialog", pattern);
        press_key(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(has_glider_at(0, 0));
        QCOMPARE(recent_files(RECENT_PATTERN), QStringList({pattern}));
        QCOMPARE(last_folder(), QFileInfo(pattern).absolutePath());

        // File > Recent opens it again, as Open pattern would (at the selection's corner).
        press_key(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!has_glider_at(0, 0));
        drag_cells(4, 5, 6, 7);
        QAction* again = recent_action(pattern);
        QVERIFY(again);
        again->trigger();
        QVERIFY(has_glider_at(4, 5));

        // Save state's dialog opens in the last folder; the saved file becomes a recent state.
        const QString state = files.filePath("saved.qrd");
        QString shown_folder;
        when_file_dialog("save_state_dialog",
                         [&](QFileDialog* d) { shown_folder = d->directory().absolutePath(); });
        accept_file_dialog("save_state_dialog", state);
        press_key(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(shown_folder, QFileInfo(pattern).absolutePath());
        QVERIFY(QFile::exists(state));
        QCOMPARE(recent_files(RECENT_STATE), QStringList({state}));
        QAction* load = recent_action(state);
        QVERIFY(load);
        load->trigger();
        QVERIFY(search_state.load() != SEARCH_NONE);
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));
        // While the search goes on, a recent pattern waits as Open pattern does, and says why.
        recent_action(pattern)->trigger();
        QVERIFY(status_line().contains(QStringLiteral("waits")));
        press_key(Qt::Key_R, Qt::ControlModifier);

        // The list keeps each file once, the newest first, at most RECENT_FILES.
        for (int i = 0; i < RECENT_FILES + 2; ++i)
            add_recent_file(RECENT_PATTERN, files.filePath(QString::number(i)));
        add_recent_file(RECENT_PATTERN, files.filePath("3"));
        const QStringList list = recent_files(RECENT_PATTERN);
        QCOMPARE(list.size(), RECENT_FILES);
        QCOMPARE(list.first(), files.filePath("3"));
        QCOMPARE(list.count(files.filePath("3")), 1);
    }

    void dropped_files_open() {
        settings.row_count = settings.col_count = 12;
        settings.gen_count = 2;
        update_view_layout(true, true);
        show_generation();
        const QString pattern = write_file("dropped.rle", GLIDER);
        drop_file(pattern, cell_centre(6, 4));
        // Shown in paste mode where it was dropped; Enter places it there.
        QVERIFY(paste_mode_active());
        QVERIFY(!has_glider_at(6, 4));
        press_key(Qt::Key_Return);
        QVERIFY(has_glider_at(6, 4));
        QCOMPARE(recent_files(RECENT_PATTERN).first(), pattern);

        // A state file, saved first, dropped: its search is loaded.
        const QString state = files.filePath("dropped.qrd");
        accept_file_dialog("save_state_dialog", state);
        press_key(Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QFile::exists(state));
        press_key(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        drop_file(state, cell_centre(1, 1));
        QVERIFY(search_state.load() != SEARCH_NONE);
        QVERIFY(has_glider_at(6, 4));
        press_key(Qt::Key_R, Qt::ControlModifier);
        QVERIFY(dropped_file_is_state(state));
        QVERIFY(!dropped_file_is_state(pattern));
    }

    // Last: the window is closed and made again as a new run would make it.
    void dialogs_zoom_geometry_and_docks_come_back() {
        type_into_next_dialog({QStringLiteral("21"), QStringLiteral("13")});
        press_key(Qt::Key_F2);
        QCOMPARE(settings.col_count, 21);
        type_into_next_dialog({QStringLiteral("7")});
        press_key(Qt::Key_F3);
        QCOMPARE(settings.gen_count, 7);
        press_key(Qt::Key_Plus, Qt::ControlModifier);
        const int zoom = cell_size();
        QVERIFY(zoom != DEFAULT_CELL_SIZE);
        app->frame_window->resize(700, 520);
        run_command(CMD_FOUND_OBJECTS);
        auto* dock = app->frame_window->findChild<QDockWidget*>("found_objects_dock");
        QVERIFY(dock && dock->isVisible());
        QApplication::processEvents();
        const QSize size = app->frame_window->size();

        QVERIFY(app->frame_window->close());
        destroy_main_windows();
        QVERIFY(!app);
        reset_settings_to_defaults();
        open_window();
        QCOMPARE(settings.col_count, 21);
        QCOMPARE(settings.row_count, 13);
        QCOMPARE(settings.gen_count, 7);
        QCOMPARE(cell_size(), zoom);
        QCOMPARE(app->frame_window->size(), size);
        dock = app->frame_window->findChild<QDockWidget*>("found_objects_dock");
        QVERIFY(dock && dock->isVisible());
        QVERIFY(status_field("size").contains(QStringLiteral("21")));

        // Values out of range or no rule, as a file edited by hand may hold, leave the defaults.
        QVERIFY(app->frame_window->close());
        destroy_main_windows();
        const QString name = remembered_file_name();
        set_remembered_file(name); // everything written out
        {
            QSettings file(name, QSettings::IniFormat);
            file.setValue(QStringLiteral("search/row_count"), 40000);
            file.setValue(QStringLiteral("search/gen_count"), QStringLiteral("abc"));
            file.setValue(QStringLiteral("search/rule"), QStringLiteral("B9/S23"));
        }
        reset_settings_to_defaults();
        const SearchSettings defaults = settings;
        open_window();
        QCOMPARE(settings.row_count, defaults.row_count);
        QCOMPARE(settings.gen_count, defaults.gen_count);
        QCOMPARE(QString::fromStdString(settings.rule_string),
                 QString::fromStdString(defaults.rule_string));
        QCOMPARE(settings.col_count, 21); // the others as they were
    }
};

QTEST_MAIN(RememberedTest)
#include "test_remembered.moc"
