// SPDX-License-Identifier: MIT
// The grid view's pixels, scrolling, the toolbar's layout and the shown generation.
#include <QSet>
#include <QWheelEvent>

#include "tests/ui/window_fixture.h"

class WindowViewTest : public QObject {
    Q_OBJECT

    QImage view_image() { return view_port()->grab().toImage(); }
    static QRgb rgb(int r, int g, int b) { return qRgb(r, g, b) & 0xffffff; }
    QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xffffff; }
    int count_colour(const QImage& img, QRgb colour) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) ++n;
        return n;
    }

    static void wheel(QPoint at, int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent event(at, view_port()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view_port(), &event);
    }
    static void ctrl_wheel(QPoint at, int delta) { wheel(at, delta, Qt::ControlModifier); }

  private slots:
    void initTestCase() { open_window(); }
    void init() { reset_window(); }

    // Each mark is recognisable at fixed pixels of its cell; a cell that differs between the
    // generations of the period gets a second frame, one that differs only beyond it does not.
    void marks_and_frames() {
        settings.gen_count = 2;
        const int values[] = {GRID_OFF, GRID_ON, GRID_UNKNOWN, GRID_EXCLUDED, GRID_FROZEN, 7};
        for (int c = 0; c < 6; ++c) view_grid[0][c][1] = view_grid[1][c][1] = values[c];
        view_grid[1][6][1] = GRID_ON; // differs within the period
        view_grid[5][7][1] = GRID_ON; // differs only beyond the period
        const QRgb grey = rgb(192, 192, 192), blue = rgb(0, 0, 255), black = rgb(0, 0, 0),
                   white = rgb(255, 255, 255);
        const QImage img = view_image();
        auto px = [&](int c, int dx, int dy) { return at(img, c * 16 + dx, 16 + dy); };
        // Frame: background line, outline, then grey (single) or the inner frame (double).
        for (int c = 0; c < 8; ++c) {
            QCOMPARE(px(c, 0, 8), white);
            QCOMPARE(px(c, 8, 0), white);
            QCOMPARE(px(c, 1, 8), black);
            QCOMPARE(px(c, 2, 8), c == 6 ? black : grey);
        }
        QCOMPARE(px(0, 8, 8), grey); // OFF: a ring, hollow
        QCOMPARE(px(0, 3, 8), blue);
        QCOMPARE(px(1, 8, 8), blue); // ON: a disc
        QCOMPARE(px(1, 5, 8), blue);
        QCOMPARE(px(2, 8, 8), grey);  // unknown: plain
        QCOMPARE(px(3, 8, 8), black); // excluded: the X crosses the centre
        QCOMPARE(px(3, 4, 4), black);
        QCOMPARE(px(3, 12, 4), black);
        QCOMPARE(px(4, 5, 5), blue); // frozen: the F
        QCOMPARE(px(4, 8, 5), blue);
        QCOMPARE(px(4, 5, 9), blue);
        QCOMPARE(px(4, 8, 8), blue);
        QCOMPARE(px(4, 8, 11), grey);
        QCOMPARE(px(5, 8, 8), grey); // an unknown value: plain
        QCOMPARE(px(6, 8, 8), grey); // generation 0 of the double-framed cell is unknown
        // Outside the area: white.
        QCOMPARE(at(img, 35 * 16 + 4, 4), white);
        QCOMPARE(at(img, 4, 15 * 16 + 4), white);

        settings.gen_count = 1;
        const QImage single = view_image();
        QCOMPARE(at(single, 6 * 16 + 2, 16 + 8), grey);
    }

    // At 4 and 5 pixels a cell has no room for a mark: the five values are squares of five
    // colours, far apart from each other and from the frame, read from a screenshot of the
    // window (written next to the test as window_cells_4px.png).
    void values_tell_apart_at_four_pixels() {
        const int values[] = {GRID_OFF, GRID_ON, GRID_UNKNOWN, GRID_EXCLUDED, GRID_FROZEN};
        for (int c = 0; c < 10; ++c)
            for (int r = 0; r < 10; ++r) view_grid[0][c][r] = values[(c / 2) % 5];
        for (int size : {4, 5}) {
            set_cell_size(size, 0, 0);
            QApplication::processEvents();
            const QImage shot = app->frame_window->grab().toImage();
            if (size == 4)
                QVERIFY(shot.save(QCoreApplication::applicationDirPath() +
                                  QStringLiteral("/window_cells_4px.png")));
            const QPoint origin = view_port()->mapTo(app->frame_window, QPoint(0, 0));
            QList<QColor> seen;
            for (int k = 0; k < 5; ++k) {
                const int x = origin.x() + 2 * k * size + size / 2;
                const int y = origin.y() + 3 * size + size / 2;
                seen.append(QColor(shot.pixel(x, y)));
            }
            const QColor frame(shot.pixel(origin.x() + 2 * size, origin.y() + 3 * size + 2));
            seen.append(frame);
            auto distance = [](const QColor& a, const QColor& b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue());
            };
            for (int i = 0; i < seen.size(); ++i)
                for (int j = i + 1; j < seen.size(); ++j)
                    QVERIFY2(distance(seen[i], seen[j]) >= 120,
                             qPrintable(QStringLiteral("%1 px: %2 and %3 look alike (%4, %5)")
                                            .arg(size)
                                            .arg(i)
                                            .arg(j)
                                            .arg(seen[i].name(), seen[j].name())));
        }
    }

    // Guides appear for the symmetry in blue, the translation glyphs in green and red, and the
    // selection inverts its cells.
    void guides_glyphs_and_selection() {
        const QRgb blue = rgb(0, 0, 255);
        QCOMPARE(count_colour(view_image(), blue), 0);
        settings.symmetry = SYM_MIRROR_X;
        QImage img = view_image();
        const int axis = 17 * 16 + 8; // through the middle of column 17 of 35
        int on_axis = 0;
        for (int y = 0; y < 15 * 16; ++y)
            if (at(img, axis, y) == blue) ++on_axis;
        QVERIFY(on_axis > 0);
        QCOMPARE(count_colour(img, rgb(255, 0, 0)), 0);

        settings.trans_x = 1;
        img = view_image();
        QVERIFY(count_colour(img, rgb(0, 255, 0)) > 0);
        QVERIFY(count_colour(img, rgb(255, 0, 0)) > 0);

        drag_cells(2, 3, 5, 1);
        QCOMPARE(app->selection_state, int(SELECTION_MADE));
        img = view_image();
        QCOMPARE(at(img, 3 * 16 + 8, 2 * 16 + 8), rgb(63, 63, 63));    // inside: inverted grey
        QCOMPARE(at(img, 7 * 16 + 8, 2 * 16 + 8), rgb(192, 192, 192)); // outside
        press_key(Qt::Key_Backspace);                                  // Hide selection
        QCOMPARE(app->selection_state, int(SELECTION_NONE));
        QCOMPARE(at(view_image(), 3 * 16 + 8, 2 * 16 + 8), rgb(192, 192, 192));
    }

    // Scrolling moves by cells and pages of four cells; growing the window clamps the offsets
    // back and disables the bars.
    void scrolling_and_clamping() {
        settings.col_count = 132;
        settings.row_count = 80;
        update_view_layout(true, true);
        QScrollBar* h = app->view_window->horizontalScrollBar();
        QScrollBar* v = app->view_window->verticalScrollBar();
        QVERIFY(h->isEnabled() && v->isEnabled());
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(app->scroll_x, 16);
        h->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(app->scroll_x, 80);
        QCOMPARE(h->value(), 80);
        h->triggerAction(QAbstractSlider::SliderToMaximum); // never moves the view
        QCOMPARE(app->scroll_x, 80);
        for (int i = 0; i < 100; ++i) v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        const int client_h = view_port()->height();
        QCOMPARE(app->scroll_y, 80 * 16 - client_h);
        // The cell under a point follows the offset.
        int c = -1, r = -1;
        QVERIFY(cell_at_point(0, 0, c, r));
        QCOMPARE(c, 5);
        QCOMPARE(r, app->scroll_y / 16);

        app->frame_window->resize(2400, 1600);
        QTRY_VERIFY(view_port()->width() > 132 * 16);
        QCOMPARE(app->scroll_x, 0);
        QCOMPARE(app->scroll_y, 0);
        QVERIFY(!h->isEnabled() && !v->isEnabled());
        QVERIFY(h->isVisible() && v->isVisible());
    }

    // Ctrl+wheel zooms about the pointer: the cell under it stays under it, at every step in and
    // out; the plain wheel still steps the generation and leaves the size alone.
    void wheel_zoom_keeps_the_cell_under_the_pointer() {
        settings.col_count = 132;
        settings.row_count = 80;
        settings.gen_count = 3;
        show_generation();
        update_view_layout(true, true);
        pan_view(700, 300);
        const QPoint pointer(301, 203);
        int c0 = -1, r0 = -1;
        QVERIFY(cell_at_point(pointer.x(), pointer.y(), c0, r0));
        const int steps[] = {+1, +1, +1, -1, -1, -1, -1, -1, +2, +5, -8};
        for (int step : steps) {
            const int before = cell_size();
            ctrl_wheel(pointer, step * 120);
            QVERIFY(step > 0 ? cell_size() > before || before == MAX_CELL_SIZE
                             : cell_size() < before || before == MIN_CELL_SIZE);
            int c = -1, r = -1;
            QVERIFY(cell_at_point(pointer.x(), pointer.y(), c, r));
            QCOMPARE(QPoint(c, r), QPoint(c0, r0));
        }
        // Half notches add up.
        const int before = cell_size();
        ctrl_wheel(pointer, 60);
        QCOMPARE(cell_size(), before);
        ctrl_wheel(pointer, 60);
        QVERIFY(cell_size() > before);

        const int size = cell_size();
        wheel(pointer, -120, Qt::NoModifier);
        QCOMPARE(settings.view_gen, 1);
        QCOMPARE(cell_size(), size);
    }

    // The keys zoom about the centre of the view between 4 and 64 pixels, graying the command at
    // the end it reached; Ctrl+0 fits the whole area into the view.
    void zoom_keys_and_fit() {
        settings.col_count = 132;
        settings.row_count = 80;
        update_view_layout(true, true);
        pan_view(500, 400);
        const QPoint centre(view_port()->width() / 2, view_port()->height() / 2);
        int c0 = -1, r0 = -1;
        QVERIFY(cell_at_point(centre.x(), centre.y(), c0, r0));
        const struct {
            int key;
            Qt::KeyboardModifiers mods;
            int size;
        } keys[] = {{Qt::Key_Plus, Qt::ControlModifier, 20},
                    {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 24},
                    {Qt::Key_Equal, Qt::ControlModifier, 32},
                    {Qt::Key_Minus, Qt::ControlModifier, 24},
                    {Qt::Key_Minus, Qt::ControlModifier, 20}};
        for (auto k : keys) {
            press_key(k.key, k.mods);
            QCOMPARE(cell_size(), k.size);
            int c = -1, r = -1;
            QVERIFY(cell_at_point(centre.x(), centre.y(), c, r));
            QCOMPARE(QPoint(c, r), QPoint(c0, r0));
        }
        for (int i = 0; i < 20; ++i) press_key(Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(cell_size(), MAX_CELL_SIZE);
        QVERIFY(command_grayed(CMD_ZOOM_IN) && !command_grayed(CMD_ZOOM_OUT));
        for (int i = 0; i < 20; ++i) press_key(Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(cell_size(), MIN_CELL_SIZE);
        QVERIFY(!command_grayed(CMD_ZOOM_IN) && command_grayed(CMD_ZOOM_OUT));

        const struct { int cols, rows; } areas[] = {{132, 80}, {35, 15}, {6, 6}, {1, 1}, {132, 1}};
        for (auto a : areas) {
            settings.col_count = a.cols;
            settings.row_count = a.rows;
            press_key(Qt::Key_0, Qt::ControlModifier);
            const int w = cell_size();
            const int vw = view_port()->width(), vh = view_port()->height();
            QVERIFY(w >= MIN_CELL_SIZE && w <= MAX_CELL_SIZE);
            QVERIFY(w == MIN_CELL_SIZE || (a.cols * w <= vw && a.rows * w <= vh));
            QVERIFY(w == MAX_CELL_SIZE || a.cols * (w + 1) > vw || a.rows * (w + 1) > vh);
            QCOMPARE(app->scroll_x, 0);
            QCOMPARE(app->scroll_y, 0);
        }
    }

    // Clicks, a drag, a key under the pointer and the scroll bars at several sizes hit the cells
    // they are over.
    void mouse_commands_at_every_size() {
        settings.col_count = 132;
        settings.row_count = 80;
        for (int size : {4, 5, 7, 8, 13, 16, 33, 64}) {
            reset_window();
            settings.col_count = 132;
            settings.row_count = 80;
            set_cell_size(size, 0, 0);
            QCOMPARE(cell_size(), size);
            // Far enough in that most sizes must scroll to reach it.
            const int c = 57, r = 41;
            pan_view(c * size - 100, r * size - 80);
            click_cell(c, r);
            QCOMPARE(view_grid[0][c][r], int(GRID_ON));
            click_cell(c + 1, r, Qt::RightButton);
            QCOMPARE(view_grid[0][c + 1][r], int(GRID_OFF));
            type_at(c, r + 1, 'x');
            QCOMPARE(view_grid[0][c][r + 1], int(GRID_EXCLUDED));
            drag_cells(c + 2, r, c + 3, r + 2);
            QCOMPARE(app->selection_state, int(SELECTION_MADE));
            QCOMPARE(QRect(QPoint(app->selection_left, app->selection_top),
                           QPoint(app->selection_right, app->selection_bottom)),
                     QRect(QPoint(c + 2, r), QPoint(c + 3, r + 2)));
            press_key(Qt::Key_Backspace);
            // Only the four cells changed.
            int changed = 0;
            for (int x = 0; x < 132; ++x)
                for (int y = 0; y < 80; ++y) changed += view_grid[0][x][y] != GRID_UNKNOWN;
            QCOMPARE(changed, 3);
            // A scroll bar step is one cell of the current size.
            QScrollBar* h = app->view_window->horizontalScrollBar();
            const int x = app->scroll_x;
            h->triggerAction(QAbstractSlider::SliderSingleStepSub);
            QCOMPARE(app->scroll_x, std::max(0, x - size));
            QCOMPARE(h->value(), app->scroll_x);
        }
    }

    // A middle-button drag moves the content with the pointer, within its edges, also while a
    // search exists (when clicks edit nothing).
    void middle_button_pans() {
        settings.col_count = 132;
        settings.row_count = 80;
        update_view_layout(true, true);
        QVERIFY(prepare_search(false).ok());
        const QPoint from(400, 300);
        QTest::mousePress(view_port(), Qt::MiddleButton, Qt::NoModifier, from);
        QTest::mouseMove(view_port(), from - QPoint(120, 50));
        QTest::mouseMove(view_port(), from - QPoint(150, 70));
        QTest::mouseRelease(view_port(), Qt::MiddleButton, Qt::NoModifier, from - QPoint(150, 70));
        QCOMPARE(app->scroll_x, 150);
        QCOMPARE(app->scroll_y, 70);
        QCOMPARE(app->view_window->horizontalScrollBar()->value(), 150);
        QCOMPARE(app->view_window->verticalScrollBar()->value(), 70);
        // Moving without the button pans no more; dragging back past the edge stops at it.
        QTest::mouseMove(view_port(), from);
        QCOMPARE(app->scroll_x, 150);
        QTest::mousePress(view_port(), Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseMove(view_port(), QPoint(600, 400));
        QTest::mouseRelease(view_port(), Qt::MiddleButton, Qt::NoModifier, QPoint(600, 400));
        QCOMPARE(app->scroll_x, 0);
        QCOMPARE(app->scroll_y, 0);
        reset_search();
    }

    // Every pixel is one of the drawing colours at any size and device pixel ratio: nothing is
    // blurred or blended.
    void sharp_at_any_pixel_ratio() {
        settings.col_count = settings.row_count = 12;
        settings.gen_count = 2;
        settings.symmetry = SYM_EIGHT_FOLD;
        settings.trans_x = 1;
        const int values[] = {GRID_OFF, GRID_ON, GRID_UNKNOWN, GRID_EXCLUDED, GRID_FROZEN};
        for (int c = 0; c < 12; ++c)
            for (int r = 0; r < 12; ++r)
                view_grid[0][c][r] = view_grid[1][c][r] = values[(c + r) % 5];
        view_grid[1][3][3] = GRID_ON;
        const QSet<QRgb> palette = {rgb(255, 255, 255), rgb(0, 0, 0),   rgb(192, 192, 192),
                                    rgb(0, 0, 255),     rgb(0, 255, 0), rgb(255, 0, 0),
                                    rgb(128, 128, 128), rgb(128, 0, 0), rgb(0, 160, 0)};
        for (int size : {4, 6, 16, 40, 64})
            for (qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
                set_cell_size(size, 0, 0);
                QImage img(view_port()->size() * ratio, QImage::Format_RGB32);
                img.setDevicePixelRatio(ratio);
                view_port()->render(&img);
                QSet<QRgb> seen;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x) seen.insert(img.pixel(x, y) & 0xffffff);
                for (QRgb colour : seen)
                    QVERIFY2(palette.contains(colour),
                             qPrintable(QStringLiteral("size %1 ratio %2: colour %3")
                                            .arg(size)
                                            .arg(ratio)
                                            .arg(colour, 6, 16, QLatin1Char('0'))));
                // Below 8 pixels cells are framed in grey, above in black.
                QVERIFY(seen.contains(rgb(0, 0, 255)) &&
                        seen.contains(size < 8 ? rgb(128, 128, 128) : rgb(0, 0, 0)));
            }
    }

    // Points left of or above the content wrap to large 16-bit values and are outside.
    void hit_test_wraps() {
        int c = 0, r = 0;
        QVERIFY(!cell_at_point(-1, 5, c, r));
        app->scroll_x = 32;
        QVERIFY(cell_at_point(-1, 5, c, r));
        QCOMPARE(c, 1);
        QVERIFY(!cell_at_point(35 * 16 - 32, 5, c, r));
    }

    // The view fills the frame above the status strip, whose first line ends with the status
    // message at the right edge and whose fields wrap onto more lines in a narrow window, on
    // every resize.
    void toolbar_follows_resizes() {
        int narrow_height = 0, wide_height = 0;
        for (QSize size : {QSize(900, 700), QSize(500, 300), QSize(1200, 400)}) {
            app->frame_window->resize(size);
            QWidget* client = app->frame_window->centralWidget();
            QTRY_COMPARE(client->width(), size.width());
            const int w = client->width();
            const int h = client->height();
            const int strip = toolbar_height(w);
            QCOMPARE(app->view_window->geometry(), QRect(0, 0, w, h - strip));
            QCOMPARE(reinterpret_cast<QWidget*>(app->toolbar_window)->geometry(),
                     QRect(0, h - strip, w, strip));
            const QRect message = app->status_text->geometry();
            QCOMPARE(message.right(), w - 1);
            QCOMPARE(app->generation_scroll_bar->geometry().right() + 1, message.left());
            if (size.width() == 500) narrow_height = strip;
            if (size.width() == 1200) wide_height = strip;
        }
        QVERIFY(narrow_height > wide_height);
        QCOMPARE(app->frame_window->windowTitle(), QStringLiteral("Quorvex"));
        // In points: the font grows with the screen's scale.
        QCOMPARE(app->ui_font->pixelSize(), -1);
        QVERIFY(app->ui_font->pointSizeF() > 0);
    }

    // The shown generation steps with wrap-around by keys, the wheel and the toolbar's bar; the
    // label counts from 0.
    void generation_stepping() {
        settings.gen_count = 3;
        show_generation();
        QScrollBar* bar = app->generation_scroll_bar;
        QVERIFY(bar->isEnabled());
        QCOMPARE(bar->maximum(), 2);
        const struct {
            int key;
            int expected;
        } steps[] = {{Qt::Key_PageDown, 1}, {Qt::Key_Right, 2}, {Qt::Key_N, 0},
                     {Qt::Key_PageUp, 2},   {Qt::Key_Left, 1},  {Qt::Key_P, 0}};
        for (auto s : steps) {
            press_key(s.key);
            QCOMPARE(settings.view_gen, s.expected);
            QCOMPARE(app->generation_label->text(), QString::number(s.expected));
            QCOMPARE(bar->value(), s.expected);
        }
        QTest::keyClick(view_port(), '.');
        QCOMPARE(settings.view_gen, 1);
        QTest::keyClick(view_port(), ',');
        QCOMPARE(settings.view_gen, 0);
        // Shift or Ctrl with a plain step key is no shortcut for it.
        press_key(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(settings.view_gen, 0);

        bar->triggerAction(QAbstractSlider::SliderSingleStepSub); // wraps to the last
        QCOMPARE(settings.view_gen, 2);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd); // wraps to the first
        QCOMPARE(settings.view_gen, 0);
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(settings.view_gen, 2);
        QCOMPARE(bar->value(), 2);

        // Wheel: whole notches only, away from the user shows earlier generations.
        const struct {
            int delta;
            int expected;
        } wheel[] = {{240, 0}, {119, 0}, {-360, 0}, {-120, 1}, {120, 0}};
        for (auto w : wheel) {
            wheel_step(w.delta);
            QCOMPARE(settings.view_gen, w.expected);
        }

        // A shown generation beyond the period (a loaded file with a shorter one) stays until
        // it is stepped, which wraps it into the period.
        settings.gen_count = 2;
        settings.view_gen = 5;
        show_generation();
        QCOMPARE(settings.view_gen, 5);
        QCOMPARE(app->generation_label->text(), QStringLiteral("5"));
        press_key(Qt::Key_PageDown);
        QCOMPARE(settings.view_gen, 0);

        settings.gen_count = 1;
        settings.view_gen = 0;
        show_generation();
        QVERIFY(!bar->isEnabled());
        press_key(Qt::Key_PageDown);
        QCOMPARE(settings.view_gen, 0);
        QCOMPARE(app->generation_label->text(), QStringLiteral("0"));
    }
};

QTEST_MAIN(WindowViewTest)
#include "test_window_view.moc"
