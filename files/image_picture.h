// SPDX-License-Identifier: MIT
// Pictures of found objects as images, for the places an SVG does not go: a PNG of each object's
// phases side by side (libpng), an animated GIF that cycles through them (giflib). Both draw the
// SVG picture's layout and colours (picture_raster.h) and keep the captions, which they cannot
// draw, as the image's text: the PNG's "Description" (UTF-8, an iTXt chunk), the GIF's comment,
// a caption a line, in the order of the rows.
#pragma once

#include <string>
#include <vector>

#include "files/svg_picture.h"

// An animation's frames follow each other this many hundredths of a second apart, and it loops
// for ever: a period-2 oscillator blinks twice a second, a c/4 ship moves a cell a second.
constexpr int PICTURE_FRAME_DELAY = 25;

// The rows as a PNG file's bytes; false with the reason when the library refuses.
bool png_picture(const std::vector<PictureRow>& rows, std::string& bytes, std::string& error);

// The rows as an animated GIF file's bytes (picture_frame_count frames); false with the reason
// when it is larger than a GIF can be (65535 pixels each way) or the library refuses.
bool gif_picture(const std::vector<PictureRow>& rows, std::string& bytes, std::string& error);

// The captions of the rows, a line each: the text the images carry.
std::string picture_captions(const std::vector<PictureRow>& rows);
