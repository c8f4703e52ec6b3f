// SPDX-License-Identifier: MIT
// Searching from the window as a user: run states and their texts, grayed commands, objects that
// really are objects, saving and loading a search, boxes and texts from the search thread.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <thread>

#include "engine/search.h"
#include "engine/search_state.h"
#include "tests/ui/window_fixture.h"
#include "ui/progress.h"
#include "ui/toolbar.h"

class WindowSearchTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Period-2 oscillators in a 5 x 5 box: quick to find, many of them.
    static void small_oscillator_box() {
        settings.row_count = settings.col_count = 5;
        settings.gen_count = 2;
        show_generation();
        update_view_layout(true, true);
    }

    // The numbers of the status fields while a search runs; false when they are not all there.
    struct Progress {
        long long calculations, per_second;
        int objects, complete, columns;
    };
    static bool read_progress(Progress& p) {
        const QString fields = status_field("calculations") + " | " + status_field("rate") + " | " +
                               status_field("objects") + " | " + status_field("columns");
        static const QRegularExpression pattern(
            QStringLiteral("^([0-9,]+) calculations \\| ([0-9,]+)/s \\| ([0-9]+) objects? found "
                           "\\| ([0-9]+) of ([0-9]+) columns complete$"));
        const QRegularExpressionMatch m = pattern.match(fields);
        if (status_line() != QStringLiteral("Searching…") || !m.hasMatch()) return false;
        auto number = [&m](int i) { return m.captured(i).remove(QLatin1Char(',')).toLongLong(); };
        p = {number(1), number(2), int(number(3)), int(number(4)), int(number(5))};
        return true;
    }

    // Waits, without a time limit of its own, until the status fields show at least the given
    // number of calculations.
    static Progress wait_for_calculations(long long at_least) {
        Progress p{};
        while (!read_progress(p) || p.calculations < at_least) {
            if (search_state.load() != SEARCH_RUNNING) {
                qWarning("the search stopped: %s", qPrintable(status_line()));
                return p;
            }
            QTest::qWait(5);
        }
        return p;
    }

    static void expect_grayed(std::initializer_list<int> grayed, std::initializer_list<int> live) {
        for (int id : grayed) QVERIFY2(command_grayed(id), qPrintable(QString::number(id)));
        for (int id : live) QVERIFY2(!command_grayed(id), qPrintable(QString::number(id)));
    }

    // The shown object is a period-2 oscillator of the box and not a still life.
    static void expect_oscillator() {
        QVERIFY(all_decided());
        const LiveCells g0 = shown_cells(0);
        const LiveCells g1 = shown_cells(1);
        QVERIFY(!g0.empty());
        QVERIFY(g0 != g1);
        QCOMPARE(life_step(g0), g1);
        QCOMPARE(life_step(g1), g0);
    }

    // Answers the question asked on closing with the given button, once it shows.
    static void answer_close_question(QMessageBox::StandardButton answer, QString* text = nullptr) {
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [timer, answer, text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QStringLiteral("close_question")) return;
            timer->stop();
            timer->deleteLater();
            if (text) *text = box->text();
            QAbstractButton* button = box->button(answer);
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        });
        timer->start(10);
    }

    // Accepts the file dialog with a file name in the temporary folder.
    void choose_file(const QString& dialog_name, const QString& file) {
        accept_file_dialog(dialog_name, dir.filePath(file));
    }

  private slots:
    void initTestCase() {
        // Digit groups follow the locale; the texts below are the English ones.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
        open_window();
    }
    void init() {
        if (app) reset_window();
    }

    void grayed_without_a_search() {
        expect_grayed({CMD_RESET, CMD_BACKUP, CMD_BACKUP_20, CMD_COPY_RESULT, CMD_COPY_COMBINATION,
                       CMD_CLEAR_COMBINATION, CMD_PAUSE, CMD_CONTINUE, CMD_HIDE_SELECTION},
                      {CMD_START, CMD_PREPARE, CMD_OPEN_STATE, CMD_SAVE_STATE, CMD_COPY});
        // A grayed command's shortcut does nothing: no "No search is running" box.
        press_key(Qt::Key_Escape);
        press_key(Qt::Key_Space);
        press_key(Qt::Key_R, Qt::ControlModifier);
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));
    }

    // Start finds an oscillator and pauses; Continue finds the next; a long search pauses on
    // Esc, backs up on B, and Reset brings back the drawn grid.
    void run_states_and_texts() {
        small_oscillator_box();
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_for_status(QStringLiteral("Object 1 found.\n"));
        QVERIFY(app->frame_window->windowTitle().startsWith(QStringLiteral("Quorvex [")));
        expect_oscillator();
        expect_grayed({CMD_START, CMD_PREPARE, CMD_PAUSE},
                      {CMD_CONTINUE, CMD_RESET, CMD_BACKUP, CMD_COPY_RESULT});
        press_key(Qt::Key_Escape); // grayed while paused
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));

        press_key(Qt::Key_Space);
        wait_for_status(QStringLiteral("Object 2 found.\n"));
        expect_oscillator();
        // Backup fires on B alone, not with a modifier (Shift+B reaches the grid, unused).
        for (auto mods : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
            press_key(Qt::Key_B, mods);
            apply_pending_view_grid();
            QVERIFY(all_decided());
        }
        press_key(Qt::Key_B);
        apply_pending_view_grid();
        QVERIFY(!all_decided());
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        press_key(Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_NONE));
        QCOMPARE(status_line(), QString());
        QCOMPARE(app->frame_window->windowTitle(), QStringLiteral("Quorvex"));
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 5; ++r) QCOMPARE(view_grid[0][c][r], int(GRID_UNKNOWN));

        // A search too big to end soon, without stopping at objects.
        settings.row_count = settings.col_count = 40;
        settings.gen_count = 5;
        settings.stop_on_object = 0;
        show_generation();
        settings.screen_update_interval = 1000;
        click_cell(20, 20);
        press_key(Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_RUNNING));
        // Far enough into the search that there is something to back up.
        wait_for_calculations(1);
        expect_grayed({CMD_START, CMD_PREPARE, CMD_CONTINUE}, {CMD_PAUSE, CMD_RESET});
        QCOMPARE(status_line(), QStringLiteral("Searching…"));
        QCOMPARE(status_field("state"), QStringLiteral("running"));
        QVERIFY(keep_awake_requested());
        press_key(Qt::Key_Escape);
        QVERIFY(!keep_awake_requested());
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        QCOMPARE(app->frame_window->windowTitle(), QStringLiteral("Quorvex - Paused"));
        QTRY_COMPARE(status_line(), QStringLiteral("Search paused."));
        press_key(Qt::Key_B);
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        press_key(Qt::Key_Space);
        QCOMPARE(search_state.load(), int(SEARCH_RUNNING));
        press_key(Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_NONE));
        QCOMPARE(view_grid[0][20][20], int(GRID_ON));
        QCOMPARE(view_grid[0][21][20], int(GRID_UNKNOWN));
        QTest::qWait(50);
        QCOMPARE(status_line(), QString()); // no late text of the stopped thread
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));
    }

    // As a user: draw a glider with clicks and keys, start, and get the glider that moves one
    // cell down and right in four generations and keeps the drawn cells. With all five cells
    // drawn the search ends in about 8,400 calculations (three of them drawn: 317,000).
    void draw_and_find_a_glider() {
        settings.row_count = settings.col_count = 6;
        settings.gen_count = 4;
        settings.trans_x = settings.trans_y = 1;
        show_generation();
        update_view_layout(true, true);
        click_cell(2, 1);
        click_cell(3, 2);
        click_cell(1, 3);
        click_cell(2, 3);
        click_cell(3, 3);
        type_at(0, 0, 'a');
        type_at(5, 5, 'x');
        QCOMPARE(view_grid[0][2][1], int(GRID_ON));
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_for_status(QStringLiteral("Object 1 found.\n"));
        QVERIFY(all_decided());
        const LiveCells g0 = shown_cells(0);
        QCOMPARE(g0, LiveCells({{1, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}}));
        LiveCells g = g0;
        for (int gen = 1; gen < 4; ++gen) {
            g = life_step(g);
            QCOMPARE(shown_cells(gen), g);
        }
        QCOMPARE(life_step(g), moved(g0, 1, 1));
        press_key(Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(view_grid[0][2][1], int(GRID_ON));
        QCOMPARE(view_grid[0][0][0], int(GRID_OFF));
        QCOMPARE(view_grid[0][5][5], int(GRID_EXCLUDED));
    }

    // Save state while paused, go on, then load the saved state and continue it: the same next
    // object. Saving without a search leaves none; a cancelled load loads nothing.
    void save_and_open_state() {
        small_oscillator_box();
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_for_status(QStringLiteral("Object 1 found.\n"));
        choose_file(QStringLiteral("save_state_dialog"), QStringLiteral("first.qrd"));
        press_key(Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("first.qrd"))));
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        press_key(Qt::Key_Space);
        wait_for_status(QStringLiteral("Object 2 found.\n"));
        const LiveCells second0 = shown_cells(0);
        const LiveCells second1 = shown_cells(1);

        choose_file(QStringLiteral("load_state_dialog"), QStringLiteral("first.qrd"));
        press_key(Qt::Key_O, Qt::ControlModifier); // resets the running search first
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        press_key(Qt::Key_Space);
        wait_for_status(QStringLiteral("Object 2 found.\n"));
        QCOMPARE(shown_cells(0), second0);
        QCOMPARE(shown_cells(1), second1);
        press_key(Qt::Key_R, Qt::ControlModifier);

        // Without a search: prepared, written, reset; the drawn grid stays as it was.
        click_cell(1, 1);
        choose_file(QStringLiteral("save_state_dialog"), QStringLiteral("drawn"));
        press_key(Qt::Key_D);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("drawn.qrd")))); // the filter's suffix
        QCOMPARE(search_state.load(), int(SEARCH_NONE));
        QCOMPARE(view_grid[0][1][1], int(GRID_ON));
        QCOMPARE(view_grid[0][2][2], int(GRID_UNKNOWN));

        when_file_dialog(QStringLiteral("load_state_dialog"), [](QFileDialog* d) { d->reject(); });
        press_key(Qt::Key_L);
        QCOMPARE(search_state.load(), int(SEARCH_NONE));
        QVERIFY2(recorded_boxes.empty() || !recorded_boxes.front().is_error,
                 qPrintable(box_texts()));
    }

    // Copy result makes the found object the drawn pattern and ends the search; Clear
    // combination and Backup 20 keep it paused.
    void adopt_the_result() {
        small_oscillator_box();
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_for_status(QStringLiteral("Object 1 found.\n"));
        const LiveCells found0 = shown_cells(0);
        const LiveCells found1 = shown_cells(1);
        run_command(CMD_CLEAR_COMBINATION);
        QCOMPARE(active_search().own.combining, 0);
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        QVERIFY(run_command(CMD_COPY_RESULT));
        QCOMPARE(search_state.load(), int(SEARCH_NONE));
        QVERIFY(all_decided());
        QCOMPARE(shown_cells(0), found0);
        QCOMPARE(shown_cells(1), found1);
        QCOMPARE(active_search().initial_grid[0][0][0], view_grid[0][0][0]);

        // A fully decided grid leaves nothing to search: it is itself the one object.
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_for_status(QStringLiteral("Object 1 found.\n"));
        QCOMPARE(shown_cells(0), found0);
        press_key(Qt::Key_Space);
        wait_while_running();
        QCOMPARE(box_texts(), QStringLiteral("Message: Search completed:  1 object found"));
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        press_key(Qt::Key_R, Qt::ControlModifier);
        apply_pending_view_grid();
        QCOMPARE(shown_cells(0), found0);

        run_command(CMD_CLEAR_ALL);
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_for_status(QStringLiteral("Object 1 found.\n"));
        press_key(Qt::Key_Y);
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        press_key(Qt::Key_R, Qt::ControlModifier);
    }

    // A box asked for by another thread is shown once, whether the queued call or the pump gets
    // to it first; its status texts arrive without making it wait and never overwrite newer ones.
    void boxes_and_texts_from_another_thread() {
        for (int round = 0; round < 20; ++round) {
            recorded_boxes.clear();
            std::atomic<bool> done{false};
            std::thread worker([&done] {
                show_message("Search completed:  {} object{} found", 0, "s");
                done = true;
            });
            while (!done) {
                if (round % 2) serve_pending_box();
                QCoreApplication::processEvents();
            }
            worker.join();
            QCOMPARE(recorded_boxes.size(), size_t(1));
            QCOMPARE(recorded_boxes[0].text, QStringLiteral("Search completed:  0 objects found"));
            QVERIFY(!recorded_boxes[0].is_error);
        }
        std::thread late([] { set_status("Object {} found.\n", 7); });
        late.join();
        set_status("");
        QCoreApplication::processEvents();
        QCOMPARE(status_line(), QString());
        std::thread fresh([] { set_status("Search complete."); });
        fresh.join();
        QTRY_COMPARE(status_line(), QStringLiteral("Search complete."));
    }

    // While a search runs the status fields count its calculations, their rate, the objects and
    // the complete columns, and go on counting; a pause keeps the numbers beside its text.
    void progress_on_the_status_line() {
        settings.row_count = settings.col_count = 40;
        settings.gen_count = 5;
        settings.stop_on_object = 0;
        settings.screen_update_interval = 1000;
        click_cell(20, 20);
        press_key(Qt::Key_G, Qt::ControlModifier);
        const Progress first = wait_for_calculations(1000);
        QCOMPARE(first.columns, 40);
        QVERIFY(first.complete >= 0 && first.complete <= 40);
        QVERIFY(first.objects >= 0);
        const Progress later = wait_for_calculations(first.calculations + 1);
        QVERIFY(later.per_second > 0);
        QVERIFY(later.objects >= first.objects);
        press_key(Qt::Key_Escape);
        QCOMPARE(status_line(), QStringLiteral("Search paused."));
        QCOMPARE(status_field("state"), QStringLiteral("paused"));
        // One count: the pause shows the search's own number, no smaller than the last sample.
        const QString paused = status_field("calculations");
        QVERIFY2(paused.endsWith(QStringLiteral(" calculations")), qPrintable(paused));
        QVERIFY(paused.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(',')).toLongLong() >=
                later.calculations);
        QCOMPARE(paused.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(',')).toLongLong(),
                 calculations_made(active_search()));
        press_key(Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(status_line(), QString());
        QCOMPARE(status_field("calculations"), QStringLiteral("0 calculations"));
        QCOMPARE(group_digits(0), QStringLiteral("0"));
        QCOMPARE(group_digits(999), QStringLiteral("999"));
        QCOMPARE(group_digits(1000), QStringLiteral("1,000"));
        QCOMPARE(group_digits(1234567890123LL), QStringLiteral("1,234,567,890,123"));
        // The SAT back end counts conflicts and decides no column as it goes.
        show_search_numbers({1234, 1, 0, 40, "SAT solver"}, 56);
        QCOMPARE(status_field("calculations"), QStringLiteral("SAT solver: 1,234 conflicts"));
        QCOMPARE(status_field("rate"), QStringLiteral("56/s"));
        QCOMPARE(status_field("objects"), QStringLiteral("1 object found"));
        QCOMPARE(status_field("columns"), QString());
        follow_search_progress();
    }

    // "Save state" gives a name without a suffix the suffix of the chosen filter.
    void save_suffix_follows_the_filter_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        QTest::newRow("dump files") << 0 << "state_a.qrd";
        QTest::newRow("text files") << 1 << "state_b.txt";
        QTest::newRow("all files") << 2 << "state_c";
    }
    void save_suffix_follows_the_filter() {
        QFETCH(int, filter);
        QFETCH(QString, written);
        const QString typed = written.section(QLatin1Char('.'), 0, 0);
        small_oscillator_box();
        const QString path = dir.filePath(typed);
        when_file_dialog(QStringLiteral("save_state_dialog"), [filter, path](QFileDialog* d) {
            // Picked in the filter box with the keyboard, as a user would.
            auto* box = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; i < filter; ++i) QTest::keyClick(box, Qt::Key_Down);
            QCOMPARE(d->selectedNameFilter(), d->nameFilters().at(filter));
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            QMetaObject::invokeMethod(d, &QDialog::accept, Qt::QueuedConnection);
        });
        press_key(Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QFile::exists(dir.filePath(written)));
        for (const char* other : {".qrd", ".txt"})
            if (!written.endsWith(QLatin1String(other)))
                QVERIFY(!QFile::exists(dir.filePath(typed + QLatin1String(other))));
        QCOMPARE(search_state.load(), int(SEARCH_NONE));
    }

    // Closing with a search in progress asks whether to save it: Cancel keeps the window and the
    // running search; Yes with a cancelled file dialog keeps them too; Yes saves a state that
    // loads and continues, then closes; No closes (the last test, close_while_running).
    void closing_asks_to_save() {
        settings.row_count = settings.col_count = 40;
        settings.gen_count = 5;
        settings.stop_on_object = 0;
        press_key(Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_RUNNING));
        QString asked;
        answer_close_question(QMessageBox::Cancel, &asked);
        run_command(CMD_EXIT);
        QVERIFY(asked.contains(QStringLiteral("Save")));
        QVERIFY(app->frame_window->isVisible());
        QCOMPARE(search_state.load(), int(SEARCH_RUNNING));

        answer_close_question(QMessageBox::Yes);
        when_file_dialog(QStringLiteral("save_state_dialog"), [](QFileDialog* d) { d->reject(); });
        run_command(CMD_EXIT);
        QVERIFY(app->frame_window->isVisible());
        QCOMPARE(search_state.load(), int(SEARCH_RUNNING));

        answer_close_question(QMessageBox::Yes);
        choose_file(QStringLiteral("save_state_dialog"), QStringLiteral("closing.qrd"));
        run_command(CMD_EXIT);
        QVERIFY(!app->frame_window->isVisible());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("closing.qrd"))));
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));

        // Back for the last test; the saved state loads.
        app->frame_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(app->frame_window));
        reset_window();
        choose_file(QStringLiteral("load_state_dialog"), QStringLiteral("closing.qrd"));
        press_key(Qt::Key_L);
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        QCOMPARE(settings.col_count, 40);
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));
        // Without a search closing does not ask.
        press_key(Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_NONE));
    }

    // Closing the window during a search ends only after the search thread has stopped.
    // The portfolio in the window: a glider at c/4 over 12 generations, which the SAT solver
    // reaches first, is shown, evolves as Life says, and the search goes on to the next; pausing
    // while the race runs on a large box stops every thread of it.
    void portfolio_finds_gliders_and_closes() {
        settings.row_count = settings.col_count = 6;
        settings.gen_count = 12;
        settings.trans_x = settings.trans_y = 3;
        settings.search_engine = ENGINE_PORTFOLIO;
        show_generation();
        update_view_layout(true, true);
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_for_status(QStringLiteral("Object 1 found.\n"));
        QVERIFY(all_decided());
        const LiveCells g0 = shown_cells(0);
        QCOMPARE(g0.size(), size_t(5));
        LiveCells g = g0;
        for (int gen = 1; gen < 12; ++gen) g = life_step(g);
        QCOMPARE(life_step(g), moved(g0, 3, 3));
        press_key(Qt::Key_Space);
        wait_for_status(QStringLiteral("Object 2 found.\n"));
        QVERIFY(shown_cells(0) != g0);
        press_key(Qt::Key_R, Qt::ControlModifier);

        settings.row_count = settings.col_count = 40;
        settings.gen_count = 5;
        settings.trans_x = settings.trans_y = 0;
        settings.stop_on_object = 0;
        press_key(Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_RUNNING));
        press_key(Qt::Key_Escape);
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        QTRY_COMPARE(status_line(), QStringLiteral("Search paused."));
        press_key(Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_NONE));
    }

    void close_while_running() {
        settings.row_count = settings.col_count = 40;
        settings.gen_count = 5;
        settings.stop_on_object = 0;
        press_key(Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(search_state.load(), int(SEARCH_RUNNING));
        answer_close_question(QMessageBox::No);
        run_command(CMD_EXIT);
        QVERIFY(!app->frame_window->isVisible());
        // Stopped at the answer, not after the event loop: nothing searches on while the
        // window goes.
        QVERIFY(search_state.load() != SEARCH_RUNNING);
        destroy_main_windows();
        QVERIFY(search_state.load() != SEARCH_RUNNING);
        QVERIFY(app == nullptr);
    }
};

QTEST_MAIN(WindowSearchTest)
#include "test_window_search.moc"
