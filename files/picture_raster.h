// SPDX-License-Identifier: MIT
// Pictures as pixels, for the image formats (PNG, GIF): the SVG picture's layout and inks without
// its captions (an image format has no text to draw them with; the encoders keep them as the
// image's text instead). Each object is a row of its phases, the rows one under the other, with
// PICTURE_MARGIN pixels around the picture and between phases and rows; a phase of W x H cells
// is a box of W * PICTURE_CELL + 1 by H * PICTURE_CELL + 1 pixels of frame lines with each
// cell's square inside, so a cell's top left pixel is one right of and one below a multiple of
// PICTURE_CELL.
#pragma once

#include <cstdint>
#include <vector>

#include "files/svg_picture.h"

// A picture's pixels, a PictureInk each, row by row from the top left.
struct PictureRaster {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Every phase of each row side by side, as the SVG draws them.
PictureRaster sheet_raster(const std::vector<PictureRow>& rows);

// One frame of an animation: each row shows its phase `frame` modulo its phase count, over a box
// as wide and tall as its widest and tallest phase, so that every frame has the same size.
PictureRaster frame_raster(const std::vector<PictureRow>& rows, int frame);

// The frames an animation of the rows takes for every row to come back to its first phase: the
// least common multiple of their phase counts, or PICTURE_MOST_FRAMES when that is larger (rows
// of unlike periods in one picture; a box search's objects all have its period).
constexpr int PICTURE_MOST_FRAMES = 1000;
int picture_frame_count(const std::vector<PictureRow>& rows);
