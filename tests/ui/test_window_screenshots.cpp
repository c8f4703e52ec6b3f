// SPDX-License-Identifier: MIT
// Pictures of the window for a person to look at, written next to the test executable:
// the empty grid, a drawn pattern with a symmetry guide and translation glyphs, a paused search,
// and one drawn pattern at three zoom levels.
#include "tests/ui/window_fixture.h"

class WindowScreenshotTest : public QObject {
    Q_OBJECT

    static void save(const char* name) {
        QApplication::processEvents();
        const QString path = QCoreApplication::applicationDirPath() + "/" + name;
        QVERIFY(app->frame_window->grab().save(path));
    }

  private slots:
    void initTestCase() { open_window(); }
    void init() { reset_window(); }

    void pictures() {
        save("window_empty.png");

        settings.symmetry = SYM_MIRROR_X;
        settings.trans_x = 1;
        settings.trans_y = -1;
        settings.trans_rotation = 1;
        settings.row_count = settings.col_count = 15;
        update_view_layout(true, true);
        click_cell(3, 3);
        click_cell(4, 4, Qt::RightButton);
        type_at(5, 5, 'x');
        type_at(6, 6, 'f');
        click_cell(2, 9, Qt::LeftButton, Qt::ShiftModifier);
        view_grid[1][3][7] = GRID_ON; // a cell that differs between generations: double frame
        drag_cells(8, 10, 11, 12);
        save("window_drawn.png");

        reset_window();
        settings.row_count = settings.col_count = 5;
        settings.gen_count = 2;
        show_generation();
        update_view_layout(true, true);
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_while_running();
        QTRY_COMPARE(status_line(), QStringLiteral("Object 1 found.\n"));
        save("window_paused.png");
        run_command(CMD_RESET);
    }

    // Every mark, a double frame, the guides and a selection at 6, 24 and 64 pixels a cell; the
    // pointer's cell stays in view as it zooms.
    void zoom_levels() {
        settings.symmetry = SYM_MIRROR_Y;
        settings.trans_x = 1;
        settings.row_count = settings.col_count = 12;
        settings.gen_count = 2;
        show_generation();
        update_view_layout(true, true);
        const int values[] = {GRID_OFF, GRID_ON, GRID_UNKNOWN, GRID_EXCLUDED, GRID_FROZEN};
        for (int c = 0; c < 5; ++c) view_grid[0][c + 2][2] = view_grid[1][c + 2][2] = values[c];
        view_grid[1][3][4] = GRID_ON; // differs between the generations
        drag_cells(6, 6, 8, 7);
        for (int size : {6, 24, 64}) {
            set_cell_size(size, cell_centre(4, 3).x(), cell_centre(4, 3).y());
            QCOMPARE(cell_size(), size);
            int c = -1, r = -1;
            QVERIFY(cell_at_point(cell_centre(4, 3).x(), cell_centre(4, 3).y(), c, r));
            QCOMPARE(QPoint(c, r), QPoint(4, 3));
            save(qPrintable(QStringLiteral("window_zoom_%1.png").arg(size)));
        }
    }

    // At 4 pixels a cell every value is a square of its own colour, read back from the painted
    // grid: ON, OFF, free, excluded and frozen all differ, and a cell that differs between the
    // generations has a black frame instead of the grey one.
    void four_pixel_cells_read_back() {
        settings.row_count = settings.col_count = 12;
        settings.gen_count = 2;
        show_generation();
        update_view_layout(true, true);
        const int values[] = {GRID_ON, GRID_OFF, GRID_UNKNOWN, GRID_EXCLUDED, GRID_FROZEN};
        for (int i = 0; i < 5; ++i)
            view_grid[0][2 + 2 * i][3] = view_grid[1][2 + 2 * i][3] = values[i];
        view_grid[0][2][6] = GRID_ON; // generation 1 keeps it free
        set_cell_size(4, 0, 0);
        app->scroll_x = app->scroll_y = 0;
        update_view_layout(true, true);
        QCOMPARE(cell_size(), 4);
        QApplication::processEvents();
        const QImage image = view_port()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        auto pixel = [&](int x, int y) {
            return QColor(image.pixel(int(x * ratio), int(y * ratio)));
        };
        QSet<QRgb> seen;
        for (int i = 0; i < 5; ++i) {
            const int x = (2 + 2 * i) * 4 - app->scroll_x;
            const int y = 3 * 4 - app->scroll_y;
            // The three by three inside of the cell is its colour.
            for (int dx = 1; dx <= 3; ++dx)
                for (int dy = 1; dy <= 3; ++dy)
                    QCOMPARE(pixel(x + dx, y + dy), small_cell_colour(values[i]));
            seen.insert(pixel(x + 2, y + 2).rgb());
            QVERIFY(pixel(x, y) != QColor(Qt::black));
        }
        QCOMPARE(seen.size(), 5);
        QCOMPARE(pixel(2 * 4 + 2, 6 * 4 + 2), small_cell_colour(GRID_ON));
        QCOMPARE(pixel(2 * 4, 6 * 4), QColor(Qt::black));
    }
};

QTEST_MAIN(WindowScreenshotTest)
#include "test_window_screenshots.moc"
