// SPDX-License-Identifier: MIT
// The found-object list after searches from the window: as many rows as the box has objects (by
// exhaustive enumeration), each row's kind, period and apgcode true of the cells it shows, the
// search's own view back when the choice is cleared or the search goes on, and copying as RLE.
#include <QClipboard>
#include <QDockWidget>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

#include "engine/search_state.h"
#include "files/rle.h"
#include "tests/support/brute_force.h"
#include "tests/ui/window_fixture.h"
#include "ui/edit_commands.h"
#include "ui/found_objects.h"

namespace {

// The cells of an apgcode's extended Wechsler part, read here on their own: strips of five rows,
// one character per column (bit k = row k of the strip), w / x / y<n> runs of empty columns.
LiveCells cells_of_apgcode(const QString& apgcode) {
    const QString code = apgcode.mid(apgcode.indexOf(QLatin1Char('_')) + 1);
    LiveCells live;
    int strip = 0, column = 0;
    auto value = [](QChar ch) {
        const char c = ch.toLatin1();
        return c >= '0' && c <= '9' ? c - '0' : c - 'a' + 10;
    };
    for (int i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        if (ch == QLatin1Char('z')) {
            ++strip;
            column = 0;
        } else if (ch == QLatin1Char('w')) {
            column += 2;
        } else if (ch == QLatin1Char('x')) {
            column += 3;
        } else if (ch == QLatin1Char('y')) {
            column += 4 + value(code.at(++i));
        } else {
            const int bits = value(ch);
            for (int k = 0; k < 5; ++k)
                if (bits & (1 << k)) live.insert({strip * 5 + k, column});
            ++column;
        }
    }
    return live;
}

// The eight orientations of a pattern, each normalised.
std::vector<LiveCells> orientations(const LiveCells& live) {
    std::vector<LiveCells> all;
    for (int o = 0; o < 8; ++o) {
        LiveCells image;
        for (auto [r, c] : live) {
            if (o & 4) std::swap(r, c);
            if (o & 1) r = -r;
            if (o & 2) c = -c;
            image.insert({r, c});
        }
        all.push_back(normalised(image));
    }
    return all;
}

// True when the code names one of the phases, turned or mirrored any way.
bool apgcode_names_a_phase(const QString& apgcode, const std::vector<LiveCells>& phases) {
    const LiveCells named = cells_of_apgcode(apgcode);
    for (const LiveCells& phase : phases)
        for (const LiveCells& image : orientations(phase))
            if (image == named) return true;
    return false;
}

// Every generation of the area as the grid shows it.
std::vector<LiveCells> shown_phases() {
    std::vector<LiveCells> phases;
    for (int g = 0; g < settings.gen_count; ++g) phases.push_back(shown_cells(g));
    return phases;
}

} // namespace

class FoundObjectsTest : public QObject {
    Q_OBJECT

    static void set_box(int rows, int cols, int period, int dx, int dy) {
        settings.row_count = rows;
        settings.col_count = cols;
        settings.gen_count = period;
        settings.trans_x = dx;
        settings.trans_y = dy;
        show_generation();
        update_view_layout(true, true);
    }

    // Starts a search to its end and waits for the completion box.
    static void search_to_the_end() {
        settings.stop_on_object = 0;
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_while_running();
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        QTRY_VERIFY(!recorded_boxes.empty());
        apply_pending_view_grid();
        QVERIFY(box_texts().startsWith(QStringLiteral("Message: Search completed:  ")));
        QApplication::processEvents();
    }

    // The generation-0 cells of every row, chosen one after the other; each must be an object
    // of the box under the rule with the row's period.
    static void chosen_objects(int cols, const QString& kind, int period,
                               std::vector<BoxMask>& masks) {
        masks.clear();
        for (int row = 0; row < found_list()->rowCount(); ++row) {
            found_list()->selectRow(row);
            QVERIFY2(object_view_shown(), qPrintable(QString::number(row)));
            QCOMPARE(found_cell(row, 0), QString::number(row + 1));
            QCOMPARE(found_cell(row, 1), kind);
            QCOMPARE(found_cell(row, 2), QString::number(period));
            const std::vector<LiveCells> phases = shown_phases();
            for (int g = 1; g < period; ++g) QCOMPARE(phases[g], life_step(phases[g - 1]));
            QVERIFY2(apgcode_names_a_phase(found_cell(row, 5), phases),
                     qPrintable(found_cell(row, 5)));
            // The population, or its range when the phases differ.
            size_t least = phases[0].size(), most = least;
            for (const LiveCells& p : phases) {
                least = std::min(least, p.size());
                most = std::max(most, p.size());
            }
            QCOMPARE(found_cell(row, 4), least == most
                                             ? QString::number(least)
                                             : QStringLiteral("%1-%2").arg(least).arg(most));
            // The cells are 1-based in the enumeration.
            masks.push_back(mask_of_cells(shifted(phases[0], 1, 1), cols));
        }
        std::sort(masks.begin(), masks.end());
    }

  private slots:
    void initTestCase() { open_window(); }
    void init() {
        reset_window();
        clear_planes(0, view_grid.gens - 1);
    }

    // Every glider of a 4 x 4 box moving down and right: the enumeration's objects, one row
    // each, all "xq4_153" spaceships at c/4 diagonal, and the grid back to the search after.
    void gliders_of_a_box() {
        set_box(4, 4, 4, 1, 1);
        search_to_the_end();
        BoxQuery query;
        query.rows = query.cols = 4;
        query.period = 4;
        query.wrap.dx = query.wrap.dy = 1;
        const std::vector<BoxMask> expected = box_objects(query);
        QVERIFY(!expected.empty());
        QCOMPARE(found_list()->rowCount(), int(expected.size()));
        QCOMPARE(found_object_count(), int(expected.size()));
        for (int row = 0; row < found_list()->rowCount(); ++row) {
            QCOMPARE(found_cell(row, 3), QStringLiteral("c/4 diagonal"));
            QCOMPARE(found_cell(row, 5), QStringLiteral("xq4_153"));
        }
        std::vector<int> before;
        for (int g = 0; g < 4; ++g)
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) before.push_back(view_grid[g][c][r]);
        std::vector<BoxMask> chosen;
        chosen_objects(4, QStringLiteral("spaceship"), 4, chosen);
        QCOMPARE(chosen, expected);

        found_list()->clearSelection();
        QVERIFY(!object_view_shown());
        std::vector<int> after;
        for (int g = 0; g < 4; ++g)
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) after.push_back(view_grid[g][c][r]);
        QVERIFY(after == before);
        QVERIFY(search_state.load() == SEARCH_PAUSED);
    }

    // Into the grid, for an object of a finished box search: the search ends, the box stays the
    // same and generation 0 holds exactly the object's cells, which search to that object again;
    // while a search can still go on, it waits.
    void box_object_into_the_grid() {
        set_box(4, 4, 4, 1, 1);
        search_to_the_end();
        QVERIFY(found_list()->rowCount() > 1);
        found_list()->selectRow(1);
        const LiveCells object = shown_cells(0);
        auto* into =
            app->frame_window->findChild<QPushButton*>(QStringLiteral("found_objects_to_grid"));
        QVERIFY(into && into->isEnabled());
        into->click();
        QCOMPARE(search_state.load(), int(SEARCH_NONE));
        QCOMPARE(settings.row_count, 4);
        QCOMPARE(settings.col_count, 4);
        QCOMPARE(settings.gen_count, 4);
        QCOMPARE(settings.trans_x, 1);
        QCOMPARE(settings.trans_y, 1);
        QCOMPARE(shown_cells(0), object);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                QVERIFY(view_grid[0][c][r] == GRID_ON || view_grid[0][c][r] == GRID_OFF);
                QCOMPARE(view_grid[1][c][r], int(GRID_UNKNOWN));
            }
        settings.stop_on_object = 1;
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_for_status(QStringLiteral("Object 1 found.\n"));
        QCOMPARE(shown_cells(0), object);
        QTRY_COMPARE(found_list()->rowCount(), 1);
        found_list()->selectRow(0);
        into->click();
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        QVERIFY(status_line().startsWith(QStringLiteral("Into the grid waits")));
    }

    // Period-2 oscillators of a 4 x 4 box: the enumeration's count, and each apgcode names the
    // cells its row shows.
    void oscillators_of_a_box() {
        set_box(4, 4, 2, 0, 0);
        search_to_the_end();
        BoxQuery query;
        query.rows = query.cols = 4;
        query.period = 2;
        const std::vector<BoxMask> expected = box_objects(query);
        QVERIFY(!expected.empty());
        QCOMPARE(found_list()->rowCount(), int(expected.size()));
        std::vector<BoxMask> chosen;
        chosen_objects(4, QStringLiteral("oscillator"), 2, chosen);
        QCOMPARE(chosen, expected);
        for (int row = 0; row < found_list()->rowCount(); ++row) {
            QVERIFY(found_cell(row, 5).startsWith(QStringLiteral("xp2_")));
            QCOMPARE(found_cell(row, 3), QStringLiteral("stationary"));
        }
    }

    // Stopping at each object: a chosen earlier object shows its own cells read-only; Continue
    // brings the search's view back and clears the choice; the copy is the object's RLE; Reset
    // empties the list. The dock shows and hides from the View menu.
    void choose_while_paused() {
        set_box(5, 5, 2, 0, 0);
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_for_status(QStringLiteral("Object 1 found.\n"));
        const std::vector<LiveCells> first = shown_phases();
        press_key(Qt::Key_Space);
        wait_for_status(QStringLiteral("Object 2 found.\n"));
        const std::vector<LiveCells> second = shown_phases();
        QVERIFY(first != second);
        QTRY_COMPARE(found_list()->rowCount(), 2);

        found_list()->selectRow(0);
        QCOMPARE(shown_phases(), first);
        // Looking changes neither the search nor what is drawn: the drawn grid is empty.
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 5; ++r)
                QCOMPARE(active_search().initial_grid[0][c][r], int(GRID_UNKNOWN));
        press_key(Qt::Key_PageDown);
        QCOMPARE(shown_cells(1), first[1]);
        press_key(Qt::Key_PageUp);

        auto* copy =
            app->frame_window->findChild<QPushButton*>(QStringLiteral("found_objects_copy"));
        QVERIFY(copy && copy->isEnabled());
        QGuiApplication::clipboard()->clear();
        copy->click();
        PatternFile file;
        std::string error;
        QVERIFY2(read_pattern_text(QGuiApplication::clipboard()->text().toStdString(), file, error),
                 error.c_str());
        QCOMPARE(file.rule, std::string("B3/S23"));
        QCOMPARE(file.name, std::string("Object 1"));
        LiveCells copied;
        for (int y = 0; y < file.pattern.height; ++y)
            for (int x = 0; x < file.pattern.width; ++x)
                if (pattern_cell(file.pattern, x, y) == PAT_ON) copied.insert({y, x});
        QCOMPARE(copied, normalised(first[0]));
        QVERIFY(std::find(file.comments.begin(), file.comments.end(),
                          "apgcode: " + found_cell(0, 5).toStdString()) != file.comments.end());

        press_key(Qt::Key_Space);
        QVERIFY(!object_view_shown());
        QVERIFY(found_list()->selectedItems().isEmpty());
        wait_for_status(QStringLiteral("Object 3 found.\n"));
        QTRY_COMPARE(found_list()->rowCount(), 3);
        const std::vector<LiveCells> third = shown_phases();
        found_list()->selectRow(1);
        QCOMPARE(shown_phases(), second);
        // View > Found objects shows the dock beside the grid (a picture of it is written next to
        // the test) and hides it again; the chosen object stays on the grid meanwhile.
        auto* dock =
            app->frame_window->findChild<QDockWidget*>(QStringLiteral("found_objects_dock"));
        QVERIFY(dock && dock->isHidden());
        QVERIFY(run_command(CMD_FOUND_OBJECTS));
        QVERIFY(!dock->isHidden());
        QApplication::processEvents();
        QVERIFY(app->frame_window->grab().save(QCoreApplication::applicationDirPath() +
                                               "/window_found_objects.png"));
        QCOMPARE(shown_phases(), second);
        QVERIFY(run_command(CMD_FOUND_OBJECTS));
        QVERIFY(dock->isHidden());
        found_list()->clearSelection();
        QCOMPARE(shown_phases(), third);

        press_key(Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(found_list()->rowCount(), 0); // the list is the search's: Reset takes it along
        QVERIFY(!object_view_shown());

        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));
    }
};

QTEST_MAIN(FoundObjectsTest)
#include "test_found_objects.moc"
