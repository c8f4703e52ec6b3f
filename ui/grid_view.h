// SPDX-License-Identifier: MIT
// The grid view: one generation of view_grid as square cells of 4 to 64 pixels, the guides, the
// selection; zoom and pan.
#pragma once

#include <QAbstractScrollArea>
#include <QBrush>
#include <QColor>
#include <QPen>
#include <QPoint>

class QPainter;
class QPixmap;

// The view's pens and brushes; created with the frame window, deleted with it.
struct DrawingTools {
    QPen outline_pen;
    QPen guide_pen;
    QPen off_pen;
    QPen reference_pen;
    QPen transform_pen;
    QPen cross_pen;
    QBrush cell_brush;
    QBrush on_brush;
};

void create_drawing_tools();
// The colour of a cell of that value below 8 pixels, where no mark fits.
QColor small_cell_colour(int value);
void delete_drawing_tools();
// One cell of that value as the grid paints it at that size (a pixel more each way, so that the
// frame shows on both sides), for the Help's legend.
QPixmap cell_sample(int value, int size);

// Column and row under a point in view (viewport) pixels; false when outside the search area.
bool cell_at_point(int x, int y, int& column, int& row);
// The pointer's position in view (viewport) pixels, wherever it is.
QPoint pointer_in_view();
// The cell under the pointer; false when the pointer is not over the search area. Commands that
// act "at the pointer" (the grid keys, and later pasting) start here.
bool cell_under_pointer(int& column, int& row);
// Asks for a repaint of the cells from (left, top) to (right, bottom), inclusive.
void repaint_cells(int left, int top, int right, int bottom);
// Asks for a repaint of the selection rectangle (anchor to current cell).
void repaint_selection();
// Brings the scroll offsets back into the content; true when one had to change.
bool clamp_scroll();
// Handles a scroll code of either bar (codes as the platform's SB_ values).
void scroll_view(bool horizontal, int code, int position);

class GridView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit GridView(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int, int) override {}

  private:
    bool panning = false;
    QPoint pan_last;
    int zoom_residual = 0;
};

constexpr int MIN_CELL_SIZE = 4;
constexpr int MAX_CELL_SIZE = 64;
constexpr int DEFAULT_CELL_SIZE = 16;

// The cell size in pixels (cells are square).
int cell_size();
// Sets the cell size (clamped to 4..64), keeping the point (x, y) of the view on the same cell.
void set_cell_size(int size, int x, int y);
// Zooms in (steps > 0) or out by steps of the zoom ladder about the view point (x, y).
void zoom_view(int steps, int x, int y);
// Zooms about the centre of the view (the menu and the keys).
void zoom_at_centre(int steps);
// False at 64 pixels (Zoom in is grayed there).
bool can_zoom_in();
// False at 4 pixels (Zoom out is grayed there).
bool can_zoom_out();
// The largest cell size at which the whole search area fits into the view (4 at least).
void zoom_to_fit();
// Moves the view over the content by (dx, dy) pixels, within the content.
void pan_view(int dx, int dy);

// Scroll code of a slider action, as the platform numbers them (8 = ignored).
int scroll_code_of_action(int action);
