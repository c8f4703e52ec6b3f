// SPDX-License-Identifier: MIT
// Patterns in and out of the window as a user moves them: Paste of each format at the pointer or
// the selection, a pattern that does not fit, Copy as RLE back through Paste, Copy all
// generations of a found glider, and Open pattern from a file through its dialog.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

#include "files/rle.h"
#include "tests/ui/window_fixture.h"
#include "ui/edit_commands.h"
#include "ui/pattern_commands.h"

namespace {

// The glider every case pastes, in its box of 3 x 3: (row, column) of its ON cells.
const LiveCells GLIDER = {{0, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};

void set_clipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

QString clipboard() {
    return QGuiApplication::clipboard()->text();
}

// Every value of every plane, to see that a refused command changed nothing.
std::vector<int> whole_grid() {
    std::vector<int> all;
    for (int g = 0; g < view_grid.gens; ++g)
        for (int c = 0; c < view_grid.cols; ++c)
            for (int r = 0; r < view_grid.rows; ++r) all.push_back(view_grid[g][c][r]);
    return all;
}

// Plane g holds the glider's box at (column, row): ON cells ON, its dead cells OFF, and nothing
// else of the area marked.
void expect_glider_at(int g, int column, int row) {
    for (int c = 0; c < settings.col_count; ++c) {
        for (int r = 0; r < settings.row_count; ++r) {
            const bool in_box = c >= column && c < column + 3 && r >= row && r < row + 3;
            const int expected = !in_box                               ? GRID_UNKNOWN
                                 : GLIDER.count({r - row, c - column}) ? GRID_ON
                                                                       : GRID_OFF;
            QVERIFY2(view_grid[g][c][r] == expected,
                     qPrintable(QStringLiteral("gen %1 column %2 row %3: %4")
                                    .arg(g)
                                    .arg(c)
                                    .arg(r)
                                    .arg(view_grid[g][c][r])));
        }
    }
}

void expect_plane_empty(int g) {
    for (int c = 0; c < view_grid.cols; ++c)
        for (int r = 0; r < view_grid.rows; ++r) QCOMPARE(view_grid[g][c][r], int(GRID_UNKNOWN));
}

} // namespace

class PatternCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    static void choose_file(const QString& dialog_name, const QString& path) {
        accept_file_dialog(dialog_name, path);
    }

    QString write_file(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return QString();
        file.write(content);
        return path;
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
        open_window();
    }
    void init() {
        reset_window();
        clear_planes(0, view_grid.gens - 1);
    }

    // Each format lands at the cell under the pointer in the shown generation; Ctrl+Shift+V
    // writes every generation.
    void paste_each_format() {
        const struct {
            const char* name;
            const char* text;
        } cases[] = {
            {"RLE", "#N glider\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n"},
            {"plaintext", "!Name: glider\n.O.\n..O\nOOO\n"},
            {"own text", "#P 0 0\r\n#R S23/B3\r\n.*.\r\n..*\r\n***\r\n"},
        };
        for (const auto& k : cases) {
            clear_planes(0, view_grid.gens - 1);
            set_clipboard(QString::fromUtf8(k.text));
            press_key(Qt::Key_PageDown); // generation 1 shown
            point_at(7, 4);
            press_key(Qt::Key_V, Qt::ControlModifier);
            place_if_pasting();
            QVERIFY2(recorded_boxes.empty(), qPrintable(QString(k.name) + ": " + box_texts()));
            expect_glider_at(1, 7, 4);
            expect_plane_empty(0);

            clear_planes(0, view_grid.gens - 1);
            point_at(20, 10);
            press_key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
            place_if_pasting();
            for (int g = 0; g < view_grid.gens; ++g) expect_glider_at(g, 20, 10);
            press_key(Qt::Key_PageUp);
        }
    }

    // With a selection the pattern goes to its top left corner wherever the pointer is, and the
    // selection is gone afterwards.
    void paste_at_the_selection() {
        set_clipboard(QStringLiteral("x = 3, y = 3\nbo$2bo$3o!\n"));
        drag_cells(12, 6, 16, 9);
        QCOMPARE(app->selection_state, int(SELECTION_MADE));
        point_at(1, 1);
        press_key(Qt::Key_V, Qt::ControlModifier);
        place_if_pasting();
        expect_glider_at(0, 12, 6);
        QCOMPARE(app->selection_state, int(SELECTION_NONE));
    }

    // A pattern too large for where it goes, or a text that is no pattern: a box says why and
    // the grid is as it was. With a search there is nothing to paste into.
    void refused_pastes() {
        click_cell(3, 3);
        const std::vector<int> before = whole_grid();
        const struct {
            const char* text;
            int column, row;
            const char* message;
        } cases[] = {
            {"x = 40, y = 2\n40o$40o!\n", 0, 0,
             "Cannot paste the pattern: the pattern of 2 rows and 40 columns placed at row 1, "
             "column 1 does not fit the search area of 15 rows and 35 columns"},
            {"x = 3, y = 3\nbo$2bo$3o!\n", 33, 14,
             "Cannot paste the pattern: the pattern of 3 rows and 3 columns placed at row 15, "
             "column 34 does not fit the search area of 15 rows and 35 columns"},
            {"hello\n", 0, 0,
             "The clipboard holds no pattern: line 1, column 1: unexpected character 'h' in a "
             "pattern row"},
            {"  \n", 0, 0, "The clipboard holds no pattern"},
        };
        for (const auto& k : cases) {
            recorded_boxes.clear();
            set_clipboard(QString::fromUtf8(k.text));
            point_at(k.column, k.row);
            press_key(Qt::Key_V, Qt::ControlModifier);
            place_if_pasting();
            QCOMPARE(box_texts(), QStringLiteral("Error: ") + QString::fromUtf8(k.message));
            QVERIFY(whole_grid() == before);
        }

        recorded_boxes.clear();
        set_clipboard(QStringLiteral("x = 1, y = 1\no!\n"));
        press_key(Qt::Key_P, Qt::ControlModifier); // prepare: a search exists
        QCOMPARE(search_state.load(), int(SEARCH_PAUSED));
        QVERIFY(command_grayed(CMD_PASTE) && command_grayed(CMD_PASTE_ALL) &&
                command_grayed(CMD_OPEN_PATTERN));
        point_at(10, 10);
        press_key(Qt::Key_V, Qt::ControlModifier);
        place_if_pasting();
        apply_pending_view_grid();
        QCOMPARE(view_grid[0][10][10], int(GRID_UNKNOWN));
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));
    }

    // Copy as RLE gives Golly's header with the rule; pasted back at the area's corner (or at a
    // selection's) it is the same pattern, its dead cells now OFF marks. Unknown, excluded and
    // frozen cells are copied dead. The Copy command's text goes round the same way.
    void copy_as_rle_round_trip() {
        for (const auto& [r, c] : GLIDER) click_cell(5 + c, 3 + r);
        click_cell(20, 12, Qt::RightButton); // OFF
        type_at(21, 12, 'x');                // excluded
        type_at(22, 12, 'f');                // frozen
        const LiveCells drawn = shown_cells(0);
        press_key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        const QString text = clipboard();
        QVERIFY2(text.startsWith(QStringLiteral("x = 35, y = 15, rule = B3/S23\n")),
                 qPrintable(text));
        // The Copy command keeps its own text.
        press_key(Qt::Key_C, Qt::ControlModifier);
        QVERIFY(clipboard().startsWith(QStringLiteral("#P 0 0\r\n")));
        set_clipboard(text);

        press_key(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        expect_plane_empty(0);
        point_at(0, 0);
        press_key(Qt::Key_V, Qt::ControlModifier);
        place_if_pasting();
        QCOMPARE(shown_cells(0), drawn);
        for (int c = 0; c < 35; ++c)
            for (int r = 0; r < 15; ++r)
                if (!drawn.count({r, c})) QCOMPARE(view_grid[0][c][r], int(GRID_OFF));
        // The Copy command's text comes back the same way.
        press_key(Qt::Key_C, Qt::ControlModifier);
        press_key(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        press_key(Qt::Key_V, Qt::ControlModifier);
        place_if_pasting();
        QCOMPARE(shown_cells(0), drawn);
        QCOMPARE(view_grid[0][34][14], int(GRID_OFF));

        // Only the selection, moved by a paste at another selection.
        clear_planes(0, view_grid.gens - 1);
        for (const auto& [r, c] : GLIDER) click_cell(5 + c, 3 + r);
        drag_cells(4, 2, 8, 6);
        press_key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY2(clipboard().startsWith(QStringLiteral("x = 5, y = 5, rule = B3/S23\n")),
                 qPrintable(clipboard()));
        clear_planes(0, view_grid.gens - 1);
        drag_cells(20, 8, 22, 9);
        press_key(Qt::Key_V, Qt::ControlModifier);
        place_if_pasting();
        QCOMPARE(shown_cells(0), moved(shifted(GLIDER, 3, 5), 6, 16));
    }

    // The generations of a found glider side by side in one RLE block: each block is the
    // generation the grid shows.
    void copy_all_generations_of_a_glider() {
        settings.row_count = settings.col_count = 6;
        settings.gen_count = 4;
        settings.trans_x = settings.trans_y = 1;
        show_generation();
        update_view_layout(true, true);
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_for_status(QStringLiteral("Object 1 found.\n"));
        QVERIFY(all_decided());
        QVERIFY(run_command(CMD_COPY_ALL_GENERATIONS));
        PatternFile file;
        std::string error;
        QVERIFY2(read_pattern_text(clipboard().toStdString(), file, error), error.c_str());
        QCOMPARE(file.rule, std::string("B3/S23"));
        QCOMPARE(file.pattern.width, 4 * 6 + 3 * ALL_GENERATIONS_GAP);
        QCOMPARE(file.pattern.height, 6);
        LiveCells g = shown_cells(0);
        QVERIFY(!g.empty());
        for (int gen = 0; gen < 4; ++gen) {
            LiveCells block;
            for (int x = 0; x < 6; ++x)
                for (int y = 0; y < 6; ++y)
                    if (pattern_cell(file.pattern, gen * (6 + ALL_GENERATIONS_GAP) + x, y) ==
                        PAT_ON)
                        block.insert({y, x});
            QCOMPARE(block, shown_cells(gen));
            if (gen > 0) QCOMPARE(block, g = life_step(g));
        }
        QCOMPARE(life_step(g), moved(shown_cells(0), 1, 1));
        // The gaps hold nothing.
        for (int gap = 0; gap < 3; ++gap)
            for (int x = 0; x < ALL_GENERATIONS_GAP; ++x)
                for (int y = 0; y < 6; ++y)
                    QCOMPARE(int(pattern_cell(file.pattern, 6 + gap * 11 + x, y)), int(PAT_OFF));
    }

    // Open pattern through its dialog: RLE and plaintext files at row 1, column 1 or at the
    // selection's corner; a damaged file is refused naming the file, line and column.
    void open_pattern_files() {
        const QString rle = write_file(QStringLiteral("glider.rle"), "#C a glider\nx = 3, y = 3\n"
                                                                     "bo$2bo$3o!\n");
        const QString cells =
            write_file(QStringLiteral("glider.cells"), "!Name: glider\n.O.\n..O\nOOO\n");
        const QString bad = write_file(QStringLiteral("bad.rle"), "x = 3, y = 3\nbo$2bz!\n");
        QVERIFY(!rle.isEmpty() && !cells.isEmpty() && !bad.isEmpty());

        point_at(10, 10); // the pointer does not place opened files
        choose_file(QStringLiteral("open_pattern_dialog"), rle);
        press_key(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY2(recorded_boxes.empty(), qPrintable(box_texts()));
        expect_glider_at(0, 0, 0);

        clear_planes(0, view_grid.gens - 1);
        drag_cells(9, 4, 11, 5);
        choose_file(QStringLiteral("open_pattern_dialog"), cells);
        QVERIFY(run_command(CMD_OPEN_PATTERN));
        expect_glider_at(0, 9, 4);

        clear_planes(0, view_grid.gens - 1);
        choose_file(QStringLiteral("open_pattern_dialog"), bad);
        QVERIFY(run_command(CMD_OPEN_PATTERN));
        QCOMPARE(box_texts(), QStringLiteral("Error: ") + bad +
                                  QStringLiteral(": line 2, column 6: unexpected character 'z' "
                                                 "in the RLE data"));
        expect_plane_empty(0);
    }
};

QTEST_MAIN(PatternCommandsTest)
#include "test_pattern_commands.moc"
