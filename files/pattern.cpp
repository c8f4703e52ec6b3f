// SPDX-License-Identifier: MIT
// The pattern record and its geometry.
#include "files/pattern.h"

#include <algorithm>

namespace {

// The linear part of each orientation on (x, y): image column = a*x + b*y, row = c*x + d*y
// (up to the move that keeps the box at its corner).
struct Linear {
    int a, b, c, d;
};
// Entries stand in the numeric order of Orientation, because orientation_of turns an index
// straight back into the enum. Each row of a matrix has exactly one nonzero entry, 1 or -1, and
// oriented relies on that.
constexpr Linear LINEAR[ORIENTATION_COUNT] = {
    {1, 0, 0, 1},   // none
    {0, 1, -1, 0},  // rot90
    {-1, 0, 0, -1}, // rot180
    {0, -1, 1, 0},  // rot270
    {-1, 0, 0, 1},  // flip-h
    {0, 1, 1, 0},   // flip-bkwd-diag
    {1, 0, 0, -1},  // flip-v
    {0, -1, -1, 0}, // flip-fwd-diag
};

// The eight matrices are closed under multiplication, so a product of two table entries is always
// found and the fallback below is not reached for them.
Orientation orientation_of(const Linear& m) {
    for (int i = 0; i < ORIENTATION_COUNT; ++i) {
        const Linear& l = LINEAR[i];
        if (l.a == m.a && l.b == m.b && l.c == m.c && l.d == m.d) return Orientation(i);
    }
    return ORIENT_NONE;
}

} // namespace

// NAMES is indexed by the enum value and must keep its order; a value past the last orientation
// reads as "none".
const char* orientation_name(Orientation o) {
    static const char* const NAMES[ORIENTATION_COUNT] = {
        "none", "rot90", "rot180", "rot270", "flip-h", "flip-bkwd-diag", "flip-v", "flip-fwd-diag"};
    return o < ORIENTATION_COUNT ? NAMES[o] : "none";
}

// Only the linear parts are multiplied, since oriented works out the shift from the box size.
// Order matters: rot90 then flip-h gives {0, -1, -1, 0}, flip-fwd-diag, while flip-h then rot90
// gives {0, 1, 1, 0}, flip-bkwd-diag.
Orientation compose_orientations(Orientation o, Orientation p) {
    const Linear& m = LINEAR[o % ORIENTATION_COUNT];
    const Linear& n = LINEAR[p % ORIENTATION_COUNT];
    // n * m: first m, then n.
    return orientation_of({n.a * m.a + n.b * m.c, n.a * m.b + n.b * m.d, n.c * m.a + n.d * m.c,
                           n.c * m.b + n.d * m.d});
}

// Multiplies by o until the identity comes back: rot90 passes through rot180 and rot270 and
// returns 4, a flip returns 2, and the identity skips the loop and returns 1.
int orientation_order(Orientation o) {
    Orientation power = o;
    int k = 1;
    while (power != ORIENT_NONE) {
        power = compose_orientations(power, o);
        ++k;
    }
    return k;
}

Pattern make_pattern(int width, int height, uint8_t fill) {
    Pattern p;
    // Negative sizes become 0 before the conversion to size_t, which would otherwise turn them
    // into huge counts.
    p.width = std::max(width, 0);
    p.height = std::max(height, 0);
    p.cells.assign(size_t(p.width) * size_t(p.height), fill);
    return p;
}

uint8_t pattern_cell(const Pattern& p, int x, int y) {
    // Both coordinates are tested, because a column past the edge would otherwise land in the next
    // row: with width 5, (5, 0) has the same index as (0, 1).
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return PAT_OFF;
    return p.cells[size_t(y) * size_t(p.width) + size_t(x)];
}

void set_pattern_cell(Pattern& p, int x, int y, uint8_t value) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    p.cells[size_t(y) * size_t(p.width) + size_t(x)] = value;
}

int population(const Pattern& p) {
    return int(std::count(p.cells.begin(), p.cells.end(), uint8_t(PAT_ON)));
}

int unknown_count(const Pattern& p) {
    return int(std::count(p.cells.begin(), p.cells.end(), uint8_t(PAT_UNKNOWN)));
}

// Unknown cells widen the box just as ON cells do, so trimming never drops them.
PatternBox bounding_box(const Pattern& p) {
    int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (pattern_cell(p, x, y) == PAT_OFF) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    // x1 is still -1 when no cell was found; the result is then 0 x 0 at (0, 0), which lets
    // trimmed keep the old left and top.
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Pattern crop(const Pattern& p, const PatternBox& r) {
    const int x0 = std::clamp(r.x, 0, p.width);
    const int y0 = std::clamp(r.y, 0, p.height);
    // Both edges are clamped separately, so a rectangle hanging over the side loses only its outer
    // part: x = -2 with width 4 keeps columns 0 and 1.
    const int x1 = std::clamp(r.x + std::max(r.width, 0), 0, p.width);
    const int y1 = std::clamp(r.y + std::max(r.height, 0), 0, p.height);
    Pattern out = make_pattern(x1 - x0, y1 - y0);
    out.left = p.left + x0;
    out.top = p.top + y0;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x)
            set_pattern_cell(out, x, y, pattern_cell(p, x0 + x, y0 + y));
    }
    return out;
}

Pattern trimmed(const Pattern& p) {
    return crop(p, bounding_box(p));
}

Pattern translated(const Pattern& p, int dx, int dy) {
    Pattern out = p;
    out.left += dx;
    out.top += dy;
    return out;
}

Pattern oriented(const Pattern& p, Orientation o) {
    const Linear& m = LINEAR[o % ORIENTATION_COUNT];
    // A zero in a means that columns come from y, so the image box exchanges width and height.
    const bool swaps = m.a == 0;
    Pattern out = make_pattern(swaps ? p.height : p.width, swaps ? p.width : p.height);
    out.left = p.left;
    out.top = p.top;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            int nx = m.a * x + m.b * y;
            int ny = m.c * x + m.d * y;
            // Negative coefficients count from the far side of the image box.
            if (m.a < 0 || m.b < 0) nx += out.width - 1;
            // At most one of the two coefficients is negative, so the shift is added once. In a 3
            // x 2 box under rot90, cell (2, 0) gets ny = -2 + 2 = 0 and lands in the top left
            // corner.
            if (m.c < 0 || m.d < 0) ny += out.height - 1;
            set_pattern_cell(out, nx, ny, pattern_cell(p, x, y));
        }
    }
    return out;
}

// Boxes are compared untrimmed, so an extra OFF margin makes two patterns unequal; same_shape
// ignores it.
bool operator==(const Pattern& a, const Pattern& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height &&
           a.cells == b.cells;
}

bool same_shape(const Pattern& a, const Pattern& b) {
    const Pattern ta = trimmed(a);
    const Pattern tb = trimmed(b);
    return ta.width == tb.width && ta.height == tb.height && ta.cells == tb.cells;
}

Pattern pattern_from_picture(const std::vector<std::string>& rows) {
    size_t width = 0;
    // The longest row sets the width first; cells that shorter rows lack keep the OFF fill of
    // make_pattern.
    for (const std::string& row : rows) width = std::max(width, row.size());
    Pattern p = make_pattern(int(width), int(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            const uint8_t v = (c == '*' || c == 'o' || c == 'O') ? PAT_ON
                              : c == '?'                         ? PAT_UNKNOWN
                                                                 : PAT_OFF;
            set_pattern_cell(p, int(x), int(y), v);
        }
    }
    return p;
}

// The position on the plane is not written, so reading the picture back puts the box at (0, 0).
std::string picture_of(const Pattern& p) {
    std::string text;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t v = pattern_cell(p, x, y);
            text += v == PAT_ON ? '*' : v == PAT_UNKNOWN ? '?' : '.';
        }
        text += '\n';
    }
    return text;
}
