// SPDX-License-Identifier: MIT
// The picture writers' limits and shared inks; what the pictures show, cell by cell, is checked
// by decoding them with Pillow (tests/cli/picture_tests.sh).
#include <gif_lib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/image_picture.h"
#include "files/picture_raster.h"
#include "files/svg_picture.h"

namespace {

// A row of `count` phases, each a column of `cells` cells.
PictureRow column_row(int count, int cells) {
    PictureRow row;
    row.caption = "test";
    for (int i = 0; i < count; ++i) row.phases.push_back(make_pattern(1, cells));
    return row;
}

int read_bytes(GifFileType* gif, GifByteType* out, int length) {
    std::string& bytes = *static_cast<std::string*>(gif->UserData);
    const int n = std::min<int>(length, int(bytes.size()));
    std::copy_n(bytes.begin(), n, out);
    bytes.erase(0, size_t(n));
    return n;
}

// A GIF's screen height is 16 bits: the tallest picture that fits is written, as giflib's own
// reader sees it, and one a cell taller is refused with the reason.
TEST(Pictures, GifHeightLimit) {
    struct Case {
        int cells;
        bool fits;
    };
    // 10 px of margin above and below and 10 px a cell (the last frame line is in the margin):
    // 6551 cells are 65530 px, 6552 are 65540.
    for (const Case c : {Case{6551, true}, Case{6552, false}}) {
        std::string bytes, error;
        const bool written = gif_picture({column_row(2, c.cells)}, bytes, error);
        ASSERT_EQ(written, c.fits) << c.cells << ": " << error;
        if (!c.fits) {
            EXPECT_NE(error.find("more than a GIF holds (65535 each way)"), std::string::npos)
                << error;
            continue;
        }
        int status = 0;
        GifFileType* gif = DGifOpen(&bytes, read_bytes, &status);
        ASSERT_NE(gif, nullptr) << GifErrorString(status);
        EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
        EXPECT_EQ(gif->SHeight, 10 + c.cells * PICTURE_CELL + 10);
        EXPECT_EQ(gif->ImageCount, 2);
        DGifCloseFile(gif, &status);
    }
}

// An animation runs until every row is back at its first phase, within a bound.
TEST(Pictures, FrameCount) {
    struct Case {
        std::vector<int> phase_counts;
        int frames;
    };
    for (const Case& c : {Case{{4}, 4}, Case{{2, 3}, 6}, Case{{4, 4, 2}, 4},
                          Case{{7, 11, 13, 17}, PICTURE_MOST_FRAMES}}) {
        std::vector<PictureRow> rows;
        for (const int n : c.phase_counts) rows.push_back(column_row(n, 1));
        EXPECT_EQ(picture_frame_count(rows), c.frames) << c.phase_counts.size();
    }
}

// Every format draws with one table of inks: the SVG's colours are the window's.
TEST(Pictures, SvgInks) {
    Pattern p = make_pattern(3, 1);
    set_pattern_cell(p, 0, 0, PAT_ON);
    set_pattern_cell(p, 2, 0, PAT_UNKNOWN);
    const std::string svg = svg_document({PictureRow{"inks", {p}}});
    for (const char* fill :
         {"fill=\"#0000ff\"", "fill=\"#ffffff\"", "fill=\"#c0c0c0\"", "fill=\"#808080\""})
        EXPECT_NE(svg.find(fill), std::string::npos) << fill;
    const PictureRaster raster = sheet_raster({PictureRow{"inks", {p}}});
    // The first cell's square, one pixel inside the frame's corner at the margin.
    const int first = (PICTURE_MARGIN + 1) * raster.width + PICTURE_MARGIN + 1;
    EXPECT_EQ(raster.pixels[size_t(first)], INK_ON);
    EXPECT_EQ(raster.pixels[size_t(first - raster.width - 1)], INK_FRAME);
}

} // namespace
