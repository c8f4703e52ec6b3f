// SPDX-License-Identifier: MIT
// Found objects written as pictures (SVG, PNG, GIF), by the box search and the ship search alike.
// A picture cannot be appended to, so an output file holds one picture of every object written
// to it in the run, drawn again whole and put in the file's place (replace_file) after each one:
// a valid picture at every moment. Standard output cannot be redrawn: there each object is a
// picture of its own, one after the other.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "files/object_output.h"
#include "files/svg_picture.h"

// True for the OutputFormats that are pictures; a binary one does not go to a terminal.
bool is_picture_format(int format);
bool is_binary_format(int format);

// An object's row of a picture in the format: its --summary line (or why it has none) over its
// phases: the generations the search holds, or for an animation (GIF) its whole period, which is
// longer for an object closed through a transform (a glide-reflective ship's mirror image).
PictureRow picture_row(const CapturedObject& object, int format);

// The whole picture of the rows in the format; false with the reason when it cannot be drawn.
bool picture_document(int format, const std::vector<PictureRow>& rows, std::string& bytes,
                      std::string& error);

// The objects of a picture file; searches on several threads add theirs one at a time.
struct PictureSheet {
    std::mutex lock;
    std::string file;
    std::vector<PictureRow> rows;
};

// Adds the object to the sheet and replaces the file with the whole picture. The sheet starts
// again when `fresh` (the run's first object) or when it held another file. False with the
// reason when the picture cannot be drawn or the file not replaced: the object is not kept.
bool add_to_picture_file(PictureSheet& sheet, const std::string& file, int format,
                         const CapturedObject& object, bool fresh, std::string& error);
