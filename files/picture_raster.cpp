// SPDX-License-Identifier: MIT
#include "files/picture_raster.h"

#include <algorithm>
#include <numeric>

namespace {

void fill(PictureRaster& raster, int x, int y, int w, int h, PictureInk ink) {
    for (int r = y; r < y + h; ++r)
        std::fill_n(raster.pixels.begin() + size_t(r) * raster.width + x, w, uint8_t(ink));
}

// A phase's frame lines under the whole box, each cell's square inside them.
void draw_phase(PictureRaster& raster, const Pattern& p, int x, int y) {
    fill(raster, x, y, p.width * PICTURE_CELL + 1, p.height * PICTURE_CELL + 1, INK_FRAME);
    for (int r = 0; r < p.height; ++r) {
        for (int c = 0; c < p.width; ++c) {
            const uint8_t v = pattern_cell(p, c, r);
            const PictureInk ink = v == PAT_ON ? INK_ON : v == PAT_OFF ? INK_OFF : INK_UNKNOWN;
            fill(raster, x + c * PICTURE_CELL + 1, y + r * PICTURE_CELL + 1, PICTURE_CELL - 1,
                 PICTURE_CELL - 1, ink);
        }
    }
}

// The pixels a row takes, its margins to the right and below included (the picture's left and
// top margins not): every phase side by side, or (an animation's frame) the room of its widest
// and its tallest phase, one phase at a time.
struct RowRoom {
    int width = 0;
    int height = 0;
};

RowRoom row_room(const PictureRow& row, bool one_phase) {
    RowRoom room;
    int cells = 0;
    for (const Pattern& p : row.phases) {
        const int width = p.width * PICTURE_CELL + PICTURE_MARGIN;
        room.width = one_phase ? std::max(room.width, width) : room.width + width;
        cells = std::max(cells, p.height);
    }
    room.height = cells * PICTURE_CELL + PICTURE_MARGIN;
    return room;
}

// The rows one under the other; `frame` < 0 draws every phase, else the frame's phase of each.
PictureRaster raster_of(const std::vector<PictureRow>& rows, int frame) {
    const bool one_phase = frame >= 0;
    PictureRaster raster;
    raster.width = 2 * PICTURE_MARGIN;
    raster.height = PICTURE_MARGIN;
    for (const PictureRow& row : rows) {
        const RowRoom room = row_room(row, one_phase);
        raster.width = std::max(raster.width, PICTURE_MARGIN + room.width);
        raster.height += room.height;
    }
    raster.pixels.assign(size_t(raster.width) * raster.height, INK_OFF);
    int y = PICTURE_MARGIN;
    for (const PictureRow& row : rows) {
        const int count = int(row.phases.size());
        int x = PICTURE_MARGIN;
        for (int g = 0; g < count; ++g) {
            if (one_phase && g != frame % count) continue;
            draw_phase(raster, row.phases[g], x, y);
            x += row.phases[g].width * PICTURE_CELL + PICTURE_MARGIN;
        }
        y += row_room(row, one_phase).height;
    }
    return raster;
}

} // namespace

PictureRaster sheet_raster(const std::vector<PictureRow>& rows) {
    return raster_of(rows, -1);
}

PictureRaster frame_raster(const std::vector<PictureRow>& rows, int frame) {
    return raster_of(rows, std::max(frame, 0));
}

int picture_frame_count(const std::vector<PictureRow>& rows) {
    long long frames = 1;
    for (const PictureRow& row : rows) {
        if (row.phases.empty()) continue;
        frames = std::lcm(frames, (long long)row.phases.size());
        if (frames > PICTURE_MOST_FRAMES) return PICTURE_MOST_FRAMES;
    }
    return int(frames);
}
