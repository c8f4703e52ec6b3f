// SPDX-License-Identifier: MIT
#include "ui/grid_view.h"

#include <QPixmap>

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <iterator>

#include "control/run_control.h"
#include "engine/settings.h"
#include "ui/app_context.h"
#include "ui/grid_input.h"
#include "ui/paste_mode.h"
#include "ui/view_api.h"

namespace {

const QColor BLUE(0, 0, 255);
const QColor SMALL_CELL_FRAME(128, 128, 128);

int content_width() {
    return settings.col_count * app->cell_width;
}
int content_height() {
    return settings.row_count * app->cell_height;
}

// Content coordinates of a block of cells, as a viewport rectangle.
QRect cells_on_screen(int left, int top, int right, int bottom) {
    const int w = app->cell_width;
    const int h = app->cell_height;
    return QRect(left * w - app->scroll_x, top * h - app->scroll_y, (right - left + 1) * w,
                 (bottom - top + 1) * h);
}

QRect selection_content_rect() {
    const int w = app->cell_width;
    const int h = app->cell_height;
    const int left = std::min(app->anchor_column, app->current_column);
    const int right = std::max(app->anchor_column, app->current_column);
    const int top = std::min(app->anchor_row, app->current_row);
    const int bottom = std::max(app->anchor_row, app->current_row);
    return QRect(left * w, top * h, (right - left + 1) * w, (bottom - top + 1) * h);
}

// Cells of fewer pixels than this have no room for a frame and a mark inside it.
constexpr int SMALL_CELL = 8;

bool differs_between_generations(int c, int r) {
    const int first = view_grid[0][c][r];
    for (int g = 1; g < settings.gen_count && g < view_grid.gens; ++g)
        if (view_grid[g][c][r] != first) return true;
    return false;
}

int shown_value(int c, int r) {
    int gen = settings.view_gen;
    if (gen < 0 || gen >= view_grid.gens) gen = 0;
    return view_grid[gen][c][r];
}

// Below 8 pixels there is no room for a mark: a cell is a square of its value's own colour, one
// that no other value shares (see the Help's legend), in a grey frame; a cell that differs
// between the generations of the period gets a black frame instead.
void paint_small_cell(QPainter& p, int x0, int y0, int w, int h, int value, bool differs) {
    const DrawingTools& t = *app->tools;
    p.fillRect(QRect(x0, y0, w, h), differs ? t.outline_pen.color() : SMALL_CELL_FRAME);
    p.fillRect(QRect(x0 + 1, y0 + 1, w - 1, h - 1), small_cell_colour(value));
}

// A pen as wide as the cell size asks for: one pixel up to 31-pixel cells.
QPen scaled_pen(QPen pen) {
    if (app->cell_width >= 32) pen.setWidth(app->cell_width / 16);
    return pen;
}

// Frames are filled rectangles so that every pixel lands where the table of marks puts it: the
// outline covers x0+1..x0+w-1, the inner frame x0+2..x0+w-2. The marks keep their 16-pixel
// proportions at every size. Nothing is antialiased, so every pixel is one of the tools' colours
// at any device pixel ratio.
void paint_value(QPainter& p, int x0, int y0, int w, int h, int value, bool differs) {
    const DrawingTools& t = *app->tools;
    if (w < SMALL_CELL || h < SMALL_CELL) {
        paint_small_cell(p, x0, y0, w, h, value, differs);
        return;
    }
    const QColor outline = t.outline_pen.color();
    p.fillRect(QRect(x0 + 1, y0 + 1, w - 1, h - 1), outline);
    p.fillRect(QRect(x0 + 2, y0 + 2, w - 3, h - 3), t.cell_brush);
    if (differs) {
        p.fillRect(QRect(x0 + 2, y0 + 2, w - 3, h - 3), outline);
        p.fillRect(QRect(x0 + 3, y0 + 3, w - 5, h - 5), t.cell_brush);
    }

    const int m = std::max(2, w * 3 / 16); // the ring's and the disc's inset: 3 at 16 pixels
    const int n = std::max(2, h * 3 / 16);
    const int a = std::max(1, w / 8); // the cross's inset: 2 at 16 pixels
    const int b = std::max(1, h / 8);
    switch (value) {
    case GRID_OFF:
        p.setPen(scaled_pen(t.off_pen));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRect(x0 + m, y0 + n, w - 2 * m, h - 2 * n));
        break;
    case GRID_ON:
        p.setPen(Qt::NoPen);
        p.setBrush(t.on_brush);
        p.drawEllipse(QRect(x0 + m, y0 + n, w - 2 * m + 1, h - 2 * n + 1));
        break;
    case GRID_EXCLUDED:
        // The end points of the strokes are left out.
        p.setPen(scaled_pen(t.cross_pen));
        p.drawLine(x0 + a, y0 + b, x0 + w - 1 - a, y0 + h - 1 - b);
        p.drawLine(x0 + w - a, y0 + b, x0 + 1 + a, y0 + h - 1 - b);
        break;
    case GRID_FROZEN:
        p.setPen(scaled_pen(t.off_pen));
        p.drawLine(x0 + 2 * w / 3, y0 + h / 3, x0 + w / 3 + 1, y0 + h / 3);
        p.drawLine(x0 + w / 3, y0 + h / 3, x0 + w / 3, y0 + 2 * h / 3 - 1);
        p.drawLine(x0 + 2 * w / 3, y0 + h / 2, x0 + w / 3 + 1, y0 + h / 2);
        break;
    default: // GRID_UNKNOWN and anything a file brought in: a plain grey square
        break;
    }
}

void paint_cell(QPainter& p, int c, int r) {
    const int w = app->cell_width;
    const int h = app->cell_height;
    paint_value(p, c * w, r * h, w, h, shown_value(c, r), differs_between_generations(c, r));
}

void paint_guides(QPainter& p) {
    recompute_view_centre();
    const int w = app->cell_width;
    const int h = app->cell_height;
    const int W = content_width();
    const int H = content_height();
    const int X = app->centre_column * w + app->column_parity * (w / 2);
    const int Y = app->centre_row * h + app->row_parity * (h / 2);
    const int s = settings.symmetry;
    auto any = [s](std::initializer_list<int> types) {
        for (int t : types)
            if (t == s) return true;
        return false;
    };
    p.setPen(app->tools->guide_pen);
    if (any({2, 6, 9})) p.drawLine(0, Y, W, Y);
    if (any({1, 6, 9})) p.drawLine(X, 0, X, H);
    if (any({3, 5, 7, 8, 9})) p.drawLine(0, H, W, 0);
    if (any({4, 7, 8, 9})) p.drawLine(0, 0, W, H);
    if (any({5, 8})) {
        p.drawLine(0, H, 0, (settings.row_count - 2) * h);
        p.drawLine(W, 0, W, 2 * h);
    }
    if (s == 8) {
        p.drawLine(0, 0, 2 * w, 0);
        p.drawLine(W, H, (settings.col_count - 2) * w, H);
    }

    if (settings.trans_rotation == 0 && settings.trans_flip == 0 && settings.trans_x == 0 &&
        settings.trans_y == 0)
        return;
    const int a = w / 2;
    const int b = h / 2;
    p.setPen(app->tools->reference_pen);
    const QPoint reference[3] = {{X, Y + 2 * h}, {X, Y}, {X + a, Y + b}};
    p.drawPolyline(reference, 3);

    struct GlyphEnds {
        int A, B, C, D;
    };
    const GlyphEnds ends[4][2] = {
        {{0, 2 * h, a, b}, {0, 2 * h, -a, b}},
        {{2 * w, 0, a, -b}, {2 * w, 0, a, b}},
        {{0, -2 * h, -a, -b}, {0, -2 * h, a, -b}},
        {{-2 * w, 0, -a, b}, {-2 * w, 0, -a, -b}},
    };
    const int rotation =
        settings.trans_rotation >= 0 && settings.trans_rotation <= 3 ? settings.trans_rotation : 0;
    const GlyphEnds& e = ends[rotation][settings.trans_flip ? 1 : 0];
    const int sx = settings.trans_x * w;
    const int sy = settings.trans_y * h;
    p.setPen(app->tools->transform_pen);
    const QPoint moved[3] = {
        {X + e.A + sx, Y + e.B + sy}, {X + sx, Y + sy}, {X + e.C + sx, Y + e.D + sy}};
    p.drawPolyline(moved, 3);
}

// Sets one bar from the content size, the client size and the offset; disabled when it fits.
void set_bar(QScrollBar* bar, int content, int client, int offset, int step) {
    bar->setRange(0, std::max(0, content - client));
    bar->setPageStep(std::max(1, client));
    bar->setSingleStep(step);
    bar->setValue(offset);
    bar->setEnabled(content > client);
}

} // namespace

QColor small_cell_colour(int value) {
    switch (value) {
    case GRID_ON:
        return QColor(0, 0, 255);
    case GRID_OFF:
        return QColor(255, 255, 255);
    case GRID_EXCLUDED:
        return QColor(128, 0, 0);
    case GRID_FROZEN:
        return QColor(0, 160, 0);
    default: // free, and anything a file brought in
        return QColor(192, 192, 192);
    }
}

QPixmap cell_sample(int value, int size) {
    QPixmap pixmap(size + 1, size + 1);
    pixmap.fill(SMALL_CELL_FRAME);
    QPainter p(&pixmap);
    paint_value(p, 0, 0, size, size, value, false);
    return pixmap;
}

void create_drawing_tools() {
    delete app->tools;
    app->tools = new DrawingTools;
    DrawingTools& t = *app->tools;
    t.outline_pen = QPen(QColor(0, 0, 0), 0, Qt::SolidLine);
    t.guide_pen = QPen(BLUE, 0, Qt::DotLine);
    t.off_pen = QPen(BLUE, 0, Qt::SolidLine);
    t.reference_pen = QPen(QColor(0, 255, 0), 2, Qt::SolidLine);
    t.transform_pen = QPen(QColor(255, 0, 0), 2, Qt::SolidLine);
    t.cross_pen = QPen(QColor(0, 0, 0), 0, Qt::SolidLine);
    t.cell_brush = QBrush(QColor(192, 192, 192));
    t.on_brush = QBrush(BLUE);
}

void delete_drawing_tools() {
    delete app->tools;
    app->tools = nullptr;
}

void recompute_view_centre() {
    // Every change of the box comes here: the grid grows to it (unless it is too large for
    // memory, which preparing it then says).
    fit_view_grid();
    if (!app) return;
    app->centre_column = settings.col_count / 2;
    app->centre_row = settings.row_count / 2;
    app->column_parity = settings.col_count % 2;
    app->row_parity = settings.row_count % 2;
}

bool cell_at_point(int x, int y, int& column, int& row) {
    const unsigned ux = static_cast<uint16_t>(x + app->scroll_x);
    const unsigned uy = static_cast<uint16_t>(y + app->scroll_y);
    column = static_cast<int>(ux) / app->cell_width;
    row = static_cast<int>(uy) / app->cell_height;
    return column >= 0 && column < settings.col_count && row >= 0 && row < settings.row_count;
}

QPoint pointer_in_view() {
    return app->view_window->viewport()->mapFromGlobal(QCursor::pos());
}

bool cell_under_pointer(int& column, int& row) {
    const QPoint at = pointer_in_view();
    return cell_at_point(at.x(), at.y(), column, row);
}

void repaint_cells(int left, int top, int right, int bottom) {
    if (!app || !app->view_window) return;
    app->view_window->viewport()->update(cells_on_screen(left, top, right, bottom));
}

void repaint_selection() {
    if (!app || !app->view_window) return;
    app->view_window->viewport()->update(
        selection_content_rect().translated(-app->scroll_x, -app->scroll_y));
}

bool clamp_scroll() {
    QWidget* port = app->view_window->viewport();
    const int cw = port->width();
    const int ch = port->height();
    bool changed = false;
    auto clamp = [&changed](int& offset, int content, int client) {
        if (content > client) {
            if (offset > content - client) {
                offset = content - client;
                changed = true;
            }
        } else if (offset != 0) {
            offset = 0;
            changed = true;
        }
        if (offset < 0) offset = 0;
    };
    clamp(app->scroll_x, content_width(), cw);
    clamp(app->scroll_y, content_height(), ch);
    return changed;
}

void update_view_layout(bool invalidate, bool clamp) {
    if (!app || !app->view_window) return;
    if (clamp && clamp_scroll()) invalidate = true;
    GridView* view = app->view_window;
    QWidget* port = view->viewport();
    set_bar(view->horizontalScrollBar(), content_width(), port->width(), app->scroll_x,
            app->cell_width);
    set_bar(view->verticalScrollBar(), content_height(), port->height(), app->scroll_y,
            app->cell_height);
    if (invalidate) port->update();
}

void scroll_view(bool horizontal, int code, int position) {
    const int ox = app->scroll_x;
    const int oy = app->scroll_y;
    int& offset = horizontal ? app->scroll_x : app->scroll_y;
    const int step = horizontal ? app->cell_width : app->cell_height;
    switch (code) {
    case 0:
        offset -= step;
        break;
    case 1:
        offset += step;
        break;
    case 2:
        offset -= 4 * step;
        break;
    case 3:
        offset += 4 * step;
        break;
    case 5:
        if (static_cast<uint16_t>(position) == offset) return;
        offset = static_cast<uint16_t>(position);
        break;
    default:
        return;
    }
    clamp_scroll();
    if (app->scroll_x != ox || app->scroll_y != oy) {
        app->view_window->viewport()->update();
        update_view_layout(false, false);
    }
}

namespace {

// The zoom steps; Fit may choose any size between the ends.
const int ZOOM_LADDER[] = {4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64};

} // namespace

int cell_size() {
    return app->cell_width;
}

void set_cell_size(int size, int x, int y) {
    size = std::clamp(size, MIN_CELL_SIZE, MAX_CELL_SIZE);
    const int old = app->cell_width;
    if (size == old || old <= 0) return;
    // The content pixel under (x, y) moves with its cell, so the same point of the same cell
    // stays under (x, y) unless the edge of the content holds the view back.
    const int px = x + app->scroll_x;
    const int py = y + app->scroll_y;
    app->cell_width = app->cell_height = size;
    app->scroll_x = px * size / old - x;
    app->scroll_y = py * size / old - y;
    update_view_layout(true, true);
}

void zoom_view(int steps, int x, int y) {
    int size = cell_size();
    for (; steps > 0; --steps)
        for (int s : ZOOM_LADDER)
            if (s > size) {
                size = s;
                break;
            }
    for (; steps < 0; ++steps)
        for (auto it = std::rbegin(ZOOM_LADDER); it != std::rend(ZOOM_LADDER); ++it)
            if (*it < size) {
                size = *it;
                break;
            }
    set_cell_size(size, x, y);
}

void zoom_at_centre(int steps) {
    if (!app || !app->view_window) return;
    const QWidget* port = app->view_window->viewport();
    zoom_view(steps, port->width() / 2, port->height() / 2);
}

bool can_zoom_in() {
    return cell_size() < MAX_CELL_SIZE;
}

bool can_zoom_out() {
    return cell_size() > MIN_CELL_SIZE;
}

void zoom_to_fit() {
    if (!app || !app->view_window) return;
    const QWidget* port = app->view_window->viewport();
    const int columns = std::max(1, settings.col_count);
    const int rows = std::max(1, settings.row_count);
    const int size = std::min(port->width() / columns, port->height() / rows);
    app->cell_width = app->cell_height = std::clamp(size, MIN_CELL_SIZE, MAX_CELL_SIZE);
    app->scroll_x = app->scroll_y = 0;
    update_view_layout(true, true);
}

void pan_view(int dx, int dy) {
    const int ox = app->scroll_x;
    const int oy = app->scroll_y;
    app->scroll_x += dx;
    app->scroll_y += dy;
    clamp_scroll();
    if (app->scroll_x != ox || app->scroll_y != oy) update_view_layout(true, false);
}

int scroll_code_of_action(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return 0;
    case QAbstractSlider::SliderSingleStepAdd:
        return 1;
    case QAbstractSlider::SliderPageStepSub:
        return 2;
    case QAbstractSlider::SliderPageStepAdd:
        return 3;
    case QAbstractSlider::SliderMove:
        return 5;
    case QAbstractSlider::SliderToMinimum:
        return 6;
    case QAbstractSlider::SliderToMaximum:
        return 7;
    default:
        return 8;
    }
}

GridView::GridView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        const bool horizontal = bar == horizontalScrollBar();
        bar->setFocusPolicy(Qt::NoFocus);
        // The offsets are ours: the bar's own proposal is replaced by what scroll_view decided.
        connect(bar, &QAbstractSlider::actionTriggered, this, [bar, horizontal](int action) {
            scroll_view(horizontal, scroll_code_of_action(action), bar->sliderPosition());
            bar->setSliderPosition(horizontal ? app->scroll_x : app->scroll_y);
        });
    }
}

// The whole current state is drawn on every paint (clipped to the update region), over a fresh
// white background, so nothing of an earlier state survives.
namespace {

// The pattern being pasted: its box as a dashed red frame and its ON cells as red squares, so
// that the cells under it stay readable.
void paint_paste_outline(QPainter& p) {
    int column = 0, row = 0, width = 0, height = 0;
    paste_outline(column, row, width, height);
    const int w = app->cell_width;
    const int h = app->cell_height;
    const QColor red(220, 0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (paste_cell_on(x, y)) {
                const int inset = std::max(1, w / 4);
                p.fillRect(QRect((column + x) * w + inset, (row + y) * h + inset,
                                 std::max(1, w - 2 * inset + 1), std::max(1, h - 2 * inset + 1)),
                           red);
            }
    QPen pen(red, 2, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(column * w, row * h, width * w, height * h));
}

} // namespace

void GridView::paintEvent(QPaintEvent*) {
    if (!app || !app->tools) return;
    apply_pending_view_grid();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(viewport()->rect(), Qt::white);
    p.translate(-app->scroll_x, -app->scroll_y);
    for (int c = 0; c < settings.col_count && c < view_grid.cols; ++c)
        for (int r = 0; r < settings.row_count && r < view_grid.rows; ++r) paint_cell(p, c, r);
    paint_guides(p);
    if (app->selection_drawn) {
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        p.fillRect(selection_content_rect(), Qt::white);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (paste_mode_active()) paint_paste_outline(p);
}

void GridView::resizeEvent(QResizeEvent*) {
    update_view_layout(false, true);
}

namespace {
bool editing_allowed() {
    return search_state.load() == SEARCH_NONE;
}
} // namespace

void GridView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Panning is looking, not editing: it works in every search state.
    if (event->button() == Qt::MiddleButton) {
        panning = true;
        pan_last = pos;
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (!editing_allowed()) return;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->button() == Qt::LeftButton)
        handle_grid_input(GRID_LEFT_DOWN, 0, shift, pos.x(), pos.y());
    else if (event->button() == Qt::RightButton)
        handle_grid_input(GRID_RIGHT_DOWN, 0, shift, pos.x(), pos.y());
}

void GridView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        panning = false;
        viewport()->unsetCursor();
        return;
    }
    if (!editing_allowed() || event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    handle_grid_input(GRID_LEFT_UP, 0, event->modifiers() & Qt::ShiftModifier, pos.x(), pos.y());
}

void GridView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (panning) {
        // The content follows the pointer.
        const QPoint moved = pos - pan_last;
        pan_last = pos;
        pan_view(-moved.x(), -moved.y());
        return;
    }
    if (!editing_allowed()) return;
    handle_grid_input(GRID_MOUSE_MOVE, 0, event->modifiers() & Qt::ShiftModifier, pos.x(), pos.y());
}

// A double click is a second press as far as the grid is concerned.
void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

// The wheel steps the shown generation instead of scrolling; with Ctrl it zooms about the
// pointer, a step per whole notch (the rest is kept for the next turn, so fine-grained wheels
// zoom too).
void GridView::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (!(event->modifiers() & Qt::ControlModifier)) {
        wheel_step(event->angleDelta().y());
        return;
    }
    zoom_residual += event->angleDelta().y();
    const int steps = zoom_residual / 120;
    zoom_residual -= steps * 120;
    if (steps == 0) return;
    const QPoint pos = event->position().toPoint();
    zoom_view(steps, pos.x(), pos.y());
}

// Keys are the frame's: the view itself scrolls only with its bars.
void GridView::keyPressEvent(QKeyEvent* event) {
    event->ignore();
}
