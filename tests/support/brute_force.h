// Exhaustive enumeration of the objects of a small box: every ON/OFF pattern of generation 0 is
// stepped with a dense stepper of its own and kept when it is an object of the box.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/life.h"

struct BoxQuery {
    int rows = 4;
    int cols = 4;
    int period = 1;
    WrapChoice wrap;
    LifeRule rule = conway_rule();
    // Keeps patterns that come back unmoved after a proper divisor of the period.
    bool keep_subperiods = false;
};

// Bit (r - 1) * cols + (c - 1) of a mask is the cell at row r, column c.
inline uint32_t box_bit(int cols, int r, int c) {
    return uint32_t(1) << ((r - 1) * cols + c - 1);
}
CellSet cells_of_mask(uint32_t mask, int cols);
uint32_t mask_of_cells(const CellSet& live, int cols);

// Every generation-0 pattern (as a mask) of the box whose generations 0..period-1 stay inside the
// box and whose generation `period` is generation 0 carried through the wrap; without
// keep_subperiods, patterns that repeat unmoved after a proper divisor of the period are left out.
// Each phase of an oscillator is a pattern of its own. Sorted. rows * cols must be at most 24.
std::vector<uint32_t> box_objects(const BoxQuery& query);

// The same, keeping only the patterns the filter accepts.
std::vector<uint32_t> box_objects(const BoxQuery& query,
                                  const std::function<bool(uint32_t mask)>& keep);
