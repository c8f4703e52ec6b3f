// SPDX-License-Identifier: MIT
// Pictures of found objects as SVG: each object a row of its phases side by side, in the colours
// of the window's small cells (ON blue, OFF white, unknown light grey, in a grey frame), for a
// forum post or a notebook.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/pattern.h"

// One object of a picture: a caption and its phases, all over the same box.
struct PictureRow {
    std::string caption;         // "xq4_153: spaceship, period 4, ..."
    std::vector<Pattern> phases; // drawn left to right
};

// The inks of a picture: the window's small-cell colours (ui/grid_view.cpp), which every picture
// format repeats so that an object looks the same in all of them and in the window.
enum PictureInk : uint8_t { INK_OFF, INK_ON, INK_UNKNOWN, INK_FRAME, INK_COUNT };
struct PictureColour {
    uint8_t red, green, blue;
};
constexpr PictureColour PICTURE_COLOURS[INK_COUNT] = {
    {0xff, 0xff, 0xff}, // OFF, and the background
    {0x00, 0x00, 0xff}, // ON
    {0xc0, 0xc0, 0xc0}, // unknown
    {0x80, 0x80, 0x80}, // the frame lines between cells
};

// Sizes of a picture, in pixels.
constexpr int PICTURE_CELL = 10;    // a cell's side
constexpr int PICTURE_MARGIN = 10;  // around the picture, between phases and between rows
constexpr int PICTURE_CAPTION = 16; // the caption's line above each row

// A whole SVG document: the rows one under the other, each row's caption above its phases, the
// phases left to right with a margin between them. Every ON cell is one <rect class="on">, every
// phase one <g class="phase">, every row one <g class="object">, so that a reader counts them.
std::string svg_document(const std::vector<PictureRow>& rows);
