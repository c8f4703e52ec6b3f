// The grid view's pixels, scrolling, the toolbar's layout and the shown generation.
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

    // Points left of or above the content wrap to large 16-bit values and are outside.
    void hit_test_wraps() {
        int c = 0, r = 0;
        QVERIFY(!cell_at_point(-1, 5, c, r));
        app->scroll_x = 32;
        QVERIFY(cell_at_point(-1, 5, c, r));
        QCOMPARE(c, 1);
        QVERIFY(!cell_at_point(35 * 16 - 32, 5, c, r));
    }

    // The view fills the frame above the toolbar, which keeps 24 pixels and its status line
    // reaching the right edge, on every resize.
    void toolbar_follows_resizes() {
        for (QSize size : {QSize(900, 700), QSize(500, 300), QSize(1200, 400)}) {
            app->frame_window->resize(size);
            QWidget* client = app->frame_window->centralWidget();
            QTRY_COMPARE(client->width(), size.width());
            const int w = client->width();
            const int h = client->height();
            QCOMPARE(app->view_window->geometry(), QRect(0, 0, w, h - 24));
            QCOMPARE(reinterpret_cast<QWidget*>(app->toolbar_window)->geometry(),
                     QRect(0, h - 24, w, 24));
            QCOMPARE(app->generation_label->geometry(), QRect(1, 1, 40, 22));
            QCOMPARE(app->generation_scroll_bar->geometry(), QRect(41, 1, 80, 22));
            QCOMPARE(app->status_text->geometry(), QRect(121, 1, w - 121, 22));
        }
        QCOMPARE(app->frame_window->windowTitle(), QStringLiteral("Quorvex"));
        QCOMPARE(app->ui_font->pixelSize(), 20);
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
