// SPDX-License-Identifier: MIT
// Draws the small pictures of the Symmetry and Translation dialogs and writes them as PNG files.
//
//   make_bitmaps <output folder>
//
// Symmetry pictures (49 x 49): a 9 x 9 field of cells with an L-shaped pattern in dark blue, the
// cells that the symmetry ties to it in a lighter blue, and the mirror axes in red (a red dot
// marks a centre of rotation). Transform pictures (14 x 14): a letter F after the transform.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct CellPos {
    int row;
    int col;
};

// An image of a cell of an n x n square, rows and columns counted from 0.
using Transform = std::function<CellPos(CellPos, int)>;

// The eight transforms of a square, one bit each, as the symmetry masks number them.
const Transform TRANSFORMS[8] = {
    [](CellPos p, int) { return p; }, // itself
    [](CellPos p, int n) {
        return CellPos{n - 1 - p.col, n - 1 - p.row};
    }, // forward diagonal
    [](CellPos p, int n) {
        return CellPos{n - 1 - p.col, p.row};
    }, // quarter turn
    [](CellPos p, int n) {
        return CellPos{p.row, n - 1 - p.col};
    }, // mirror columns
    [](CellPos p, int n) {
        return CellPos{n - 1 - p.row, n - 1 - p.col};
    }, // half turn
    [](CellPos p, int) {
        return CellPos{p.col, p.row};
    }, // backward diagonal
    [](CellPos p, int n) {
        return CellPos{p.col, n - 1 - p.row};
    }, // other quarter turn
    [](CellPos p, int n) {
        return CellPos{n - 1 - p.row, p.col};
    }, // mirror rows
};

enum Axis : unsigned {
    AXIS_VERTICAL = 1,
    AXIS_HORIZONTAL = 2,
    AXIS_FORWARD = 4,  // bottom left to top right
    AXIS_BACKWARD = 8, // top left to bottom right
    AXIS_CENTRE = 16,  // a centre of rotation only
};

struct SymmetryPicture {
    const char* file;
    unsigned mask;
    unsigned axes;
};

const SymmetryPicture SYMMETRY_PICTURES[10] = {
    {"symmetry_none.png", 0x01, 0},
    {"symmetry_mirror_x.png", 0x09, AXIS_VERTICAL},
    {"symmetry_mirror_y.png", 0x81, AXIS_HORIZONTAL},
    {"symmetry_diagonal_forward.png", 0x03, AXIS_FORWARD},
    {"symmetry_diagonal_backward.png", 0x21, AXIS_BACKWARD},
    {"symmetry_origin.png", 0x11, AXIS_CENTRE},
    {"symmetry_mirror_both.png", 0x99, AXIS_VERTICAL | AXIS_HORIZONTAL},
    {"symmetry_diagonal_both.png", 0x33, AXIS_FORWARD | AXIS_BACKWARD},
    {"symmetry_rotate_90.png", 0x55, AXIS_CENTRE},
    {"symmetry_eight_fold.png", 0xff,
     AXIS_VERTICAL | AXIS_HORIZONTAL | AXIS_FORWARD | AXIS_BACKWARD},
};

const QColor PAPER(255, 255, 255);
const QColor GRID_LINE(214, 214, 214);
const QColor FRAME(120, 120, 120);
const QColor PATTERN(0, 0, 128);
const QColor IMAGE(110, 150, 230);
const QColor AXIS(200, 0, 0);

constexpr int FIELD = 9; // cells across and down
constexpr int CELL = 5;  // pixels per cell
constexpr int MARGIN = 2;
constexpr int SYMMETRY_SIZE = MARGIN * 2 + FIELD * CELL; // 49

// The pattern: an L of four cells in the octant above the backward diagonal of the top-left
// quarter, so that none of its images overlaps it and its mirror images look unlike its turns.
const CellPos PATTERN_CELLS[] = {{0, 1}, {0, 2}, {0, 3}, {1, 3}};

bool write(const QImage& image, const QString& folder, const char* file) {
    const QString path = folder + QStringLiteral("/") + QString::fromUtf8(file);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
        return false;
    }
    return true;
}

QImage draw_symmetry(const SymmetryPicture& picture) {
    QImage image(SYMMETRY_SIZE, SYMMETRY_SIZE, QImage::Format_RGB32);
    image.fill(PAPER);
    QPainter p(&image);

    p.setPen(GRID_LINE);
    for (int i = 0; i <= FIELD; ++i) {
        const int at = MARGIN + i * CELL;
        p.drawLine(MARGIN, at, MARGIN + FIELD * CELL, at);
        p.drawLine(at, MARGIN, at, MARGIN + FIELD * CELL);
    }

    // Images first, so that the pattern itself stays on top where they meet.
    for (int bit = 7; bit >= 0; --bit) {
        if ((picture.mask & (1u << bit)) == 0) continue;
        const QColor colour = bit == 0 ? PATTERN : IMAGE;
        for (const CellPos& cell : PATTERN_CELLS) {
            const CellPos at = TRANSFORMS[bit](cell, FIELD);
            p.fillRect(MARGIN + at.col * CELL + 1, MARGIN + at.row * CELL + 1, CELL - 1, CELL - 1,
                       colour);
        }
    }

    const double lo = MARGIN;
    const double hi = MARGIN + FIELD * CELL;
    const double mid = (lo + hi) / 2.0;
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen axis_pen(AXIS, 1.0, Qt::DashLine);
    axis_pen.setDashPattern({3, 2});
    p.setPen(axis_pen);
    if (picture.axes & AXIS_VERTICAL) p.drawLine(QPointF(mid, lo), QPointF(mid, hi));
    if (picture.axes & AXIS_HORIZONTAL) p.drawLine(QPointF(lo, mid), QPointF(hi, mid));
    if (picture.axes & AXIS_FORWARD) p.drawLine(QPointF(lo, hi), QPointF(hi, lo));
    if (picture.axes & AXIS_BACKWARD) p.drawLine(QPointF(lo, lo), QPointF(hi, hi));
    if (picture.axes & AXIS_CENTRE) {
        p.setPen(Qt::NoPen);
        p.setBrush(AXIS);
        p.drawEllipse(QPointF(mid, mid), 2.5, 2.5);
    }

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(FRAME);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, SYMMETRY_SIZE - 1, SYMMETRY_SIZE - 1);
    return image;
}

// The transform pictures show the letter F, which looks different after every turn and flip.
constexpr int GLYPH_SIZE = 14;
const char* const LETTER_F[GLYPH_SIZE] = {
    "..............", //
    "..............", //
    "....#######...", //
    "....#######...", //
    "....##........", //
    "....##........", //
    "....#####.....", //
    "....#####.....", //
    "....##........", //
    "....##........", //
    "....##........", //
    "....##........", //
    "..............", //
    "..............", //
};

struct TransformPicture {
    const char* file;
    int rotation; // quarter turns, each (r, c) -> (n-1-c, r)
    int flip;     // 1: the rotation's turn follows a mirror of the columns
};

// Each choice maps a cell the way the generation link does: rows flipped for turns of two or
// more, columns flipped by the pairing of turn and flip, then a quarter turn for odd turns.
const TransformPicture TRANSFORM_PICTURES[8] = {
    {"transform_none.png", 0, 0},
    {"transform_rotate_90.png", 1, 0},
    {"transform_rotate_180.png", 2, 0},
    {"transform_rotate_270.png", 3, 0},
    {"transform_flip_horizontal.png", 0, 1},
    {"transform_flip_backward_diagonal.png", 1, 1},
    {"transform_flip_vertical.png", 2, 1},
    {"transform_flip_forward_diagonal.png", 3, 1},
};

CellPos map_transform(CellPos p, int rotation, int flip, int n) {
    const bool flip_rows = rotation >= 2;
    const bool flip_cols = (flip == 0 && rotation >= 2) || (flip == 1 && rotation < 2);
    if (flip_rows) p.row = n - 1 - p.row;
    if (flip_cols) p.col = n - 1 - p.col;
    if (rotation % 2 == 1) p = CellPos{n - 1 - p.col, p.row};
    return p;
}

QImage draw_transform(const TransformPicture& picture) {
    QImage image(GLYPH_SIZE, GLYPH_SIZE, QImage::Format_RGB32);
    image.fill(PAPER);
    for (int r = 0; r < GLYPH_SIZE; ++r)
        for (int c = 0; c < GLYPH_SIZE; ++c) {
            if (LETTER_F[r][c] != '#') continue;
            const CellPos at = map_transform({r, c}, picture.rotation, picture.flip, GLYPH_SIZE);
            image.setPixelColor(at.col, at.row, PATTERN);
        }
    QPainter p(&image);
    p.setPen(FRAME);
    p.drawRect(0, 0, GLYPH_SIZE - 1, GLYPH_SIZE - 1);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bitmaps <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (const SymmetryPicture& picture : SYMMETRY_PICTURES)
        ok = write(draw_symmetry(picture), folder, picture.file) && ok;
    for (const TransformPicture& picture : TRANSFORM_PICTURES)
        ok = write(draw_transform(picture), folder, picture.file) && ok;
    return ok ? 0 : 1;
}
