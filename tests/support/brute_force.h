// SPDX-License-Identifier: MIT
// Exhaustive enumeration of the objects of a small box: every ON/OFF pattern of generation 0 is
// stepped with a dense stepper of its own and kept when it is an object of the box.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/life.h"

// Bit (r - 1) * cols + (c - 1) of a mask is the cell at row r, column c.
using BoxMask = uint64_t;

struct BoxQuery {
    int rows = 4;
    int cols = 4;
    int period = 1;
    WrapChoice wrap;
    LifeRule rule = conway_rule();
    // Keeps patterns that come back unmoved after a proper divisor of the period.
    bool keep_subperiods = false;
    // Transforms (bits as in symmetry_image) under which generation 0 must be its own image;
    // only such patterns are enumerated, which makes larger symmetric boxes affordable.
    int images = 0x01;
};

inline BoxMask box_bit(int cols, int r, int c) {
    return BoxMask(1) << ((r - 1) * cols + c - 1);
}
CellSet cells_of_mask(BoxMask mask, int cols);
BoxMask mask_of_cells(const CellSet& live, int cols);

// Every generation-0 pattern (as a mask) of the box whose generations 0..period-1 stay inside the
// box and whose generation `period` is generation 0 carried through the wrap; without
// keep_subperiods, patterns that repeat unmoved after a proper divisor of the period are left out.
// Each phase of an oscillator is a pattern of its own. Sorted. The box has at most 64 cells and
// at most 26 classes of cells tied by the images.
std::vector<BoxMask> box_objects(const BoxQuery& query);

// The same, keeping only the patterns the filter accepts.
std::vector<BoxMask> box_objects(const BoxQuery& query,
                                 const std::function<bool(BoxMask mask)>& keep);
