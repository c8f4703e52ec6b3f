// SPDX-License-Identifier: MIT
// A plain pattern record: a box of cells placed on the unbounded plane, with the helpers the
// formats and the object classification share (bounding box, crop, the 8 orientations, moves).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Cell values of a pattern; unknown cells come from unfinished searches and marks.
enum PatternCell : uint8_t { PAT_OFF = 0, PAT_ON = 1, PAT_UNKNOWN = 2 };

struct Pattern {
    int left = 0;               // plane column of the box's first column (grows to the right)
    int top = 0;                // plane row of the box's first row (grows downwards)
    int width = 0;              // columns of the box
    int height = 0;             // rows of the box
    std::vector<uint8_t> cells; // width * height PatternCell values, row by row
};

// A rectangle in the box coordinates of a pattern; empty when width or height is 0.
struct PatternBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The eight orientations, numbered as the translation choices are: quarter turns + 4 * flip.
// For a W x H box and a cell at column x, row y, the image is at (column, row):
enum Orientation : uint8_t {
    ORIENT_NONE = 0,           // (x, y)
    ORIENT_ROT90 = 1,          // (y, W-1-x), box H x W
    ORIENT_ROT180 = 2,         // (W-1-x, H-1-y)
    ORIENT_ROT270 = 3,         // (H-1-y, x), box H x W
    ORIENT_FLIP_H = 4,         // (W-1-x, y): columns mirrored
    ORIENT_FLIP_BKWD_DIAG = 5, // (y, x): transposed
    ORIENT_FLIP_V = 6,         // (x, H-1-y): rows mirrored
    ORIENT_FLIP_FWD_DIAG = 7,  // (H-1-y, W-1-x)
};
constexpr int ORIENTATION_COUNT = 8;

// The command-line name of an orientation ("none", "rot90", ..., "flip-fwd-diag").
const char* orientation_name(Orientation o);
// The orientation o followed by p.
Orientation compose_orientations(Orientation o, Orientation p);
// Smallest k >= 1 with o applied k times the identity (1, 2 or 4).
int orientation_order(Orientation o);

// A width x height box at (0, 0) filled with one value.
Pattern make_pattern(int width, int height, uint8_t fill = PAT_OFF);
// The cell at box column x, row y; PAT_OFF outside the box.
uint8_t pattern_cell(const Pattern& p, int x, int y);
// Sets the cell at box column x, row y; ignored outside the box.
void set_pattern_cell(Pattern& p, int x, int y, uint8_t value);
// Number of ON cells.
int population(const Pattern& p);
// Number of unknown cells.
int unknown_count(const Pattern& p);

// Smallest rectangle (box coordinates) holding every cell that is not OFF.
PatternBox bounding_box(const Pattern& p);
// The part of the pattern inside r (clipped to the box); its position on the plane is kept.
Pattern crop(const Pattern& p, const PatternBox& r);
// Cropped to its bounding box; an empty pattern becomes 0 x 0 at its old position.
Pattern trimmed(const Pattern& p);
// Moved on the plane by dx columns right and dy rows down.
Pattern translated(const Pattern& p, int dx, int dy);
// The box turned or mirrored in place: the result's box has the same top left corner.
Pattern oriented(const Pattern& p, Orientation o);

// Same box, same position, same cells.
bool operator==(const Pattern& a, const Pattern& b);
// Same cells up to a move: their trimmed forms have equal boxes and cells.
bool same_shape(const Pattern& a, const Pattern& b);

// A pattern from a picture, one string per row: '*', 'o' or 'O' ON, '?' unknown, anything
// else OFF; rows shorter than the longest are padded with OFF.
Pattern pattern_from_picture(const std::vector<std::string>& rows);
// The box as lines of '*', '.' and '?', each ended by '\n'.
std::string picture_of(const Pattern& p);
