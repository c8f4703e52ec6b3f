// SPDX-License-Identifier: MIT
#include "tests/support/brute_force.h"

#include <algorithm>
#include <cassert>

namespace {

// The box with a one-cell ring round it; index (r * (cols + 2) + c) for r in 0..rows+1 and
// c in 0..cols+1.
struct DenseBox {
    int rows;
    int cols;
    std::vector<uint8_t> live;

    DenseBox(int r, int c) : rows(r), cols(c), live(size_t((r + 2) * (c + 2)), 0) {}
    uint8_t& at(int r, int c) { return live[size_t(r * (cols + 2) + c)]; }
    // Reads past the ring count as OFF, so step_dense can ask for the neighbours of ring cells; at
    // has no such check and needs a place within the ring.
    uint8_t get(int r, int c) const {
        if (r < 0 || r > rows + 1 || c < 0 || c > cols + 1) return 0;
        return live[size_t(r * (cols + 2) + c)];
    }
};

// One generation, computed on the box and its ring (cells farther out cannot be born from a
// pattern inside the box unless the rule has B0, which the enumeration does not allow).
void step_dense(const DenseBox& from, DenseBox& to, const LifeRule& rule) {
    for (int r = 0; r <= from.rows + 1; ++r) {
        for (int c = 0; c <= from.cols + 1; ++c) {
            int n = 0;
            int block = 0; // the 3x3 block, row by row from the top left, as the map reads it
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    // A lone live cell gives 256 at the top left, 16 in the centre and 1 at the
                    // bottom right, so block stays within 0..511.
                    block = block * 2 + from.get(r + dr, c + dc);
                    if (dr != 0 || dc != 0) n += from.get(r + dr, c + dc);
                }
            }
            if (rule.by_neighbourhood)
                to.at(r, c) = rule.next[size_t(block)];
            else
                to.at(r, c) = from.get(r, c) ? rule.survive[n] : rule.born[n];
        }
    }
}

// Must hold before a further step: a live ring cell could cause births beyond the ring, which
// step_dense does not compute.
bool ring_is_empty(const DenseBox& box) {
    for (int r = 0; r <= box.rows + 1; ++r) {
        for (int c = 0; c <= box.cols + 1; ++c) {
            bool inside = r >= 1 && r <= box.rows && c >= 1 && c <= box.cols;
            if (!inside && box.get(r, c)) return false;
        }
    }
    return true;
}

// The ring is compared too, so cells the wrap carries into it have to match. Both boxes need the
// same size, as only the flat arrays are looked at.
bool same_inside(const DenseBox& a, const DenseBox& b) {
    return a.live == b.live;
}

} // namespace

// Undoes box_bit: with 4 columns, bit 5 is row 5 / 4 + 1 = 2, column 5 % 4 + 1 = 2.
CellSet cells_of_mask(BoxMask mask, int cols) {
    CellSet out;
    for (int bit = 0; bit < 64; ++bit) {
        if (mask & (BoxMask(1) << bit)) out.insert({bit / cols + 1, bit % cols + 1});
    }
    return out;
}

BoxMask mask_of_cells(const CellSet& live, int cols) {
    BoxMask mask = 0;
    for (auto [r, c] : live) mask |= box_bit(cols, r, c);
    return mask;
}

std::vector<BoxMask> box_objects(const BoxQuery& query) {
    return box_objects(query, [](BoxMask) { return true; });
}

std::vector<BoxMask> box_objects(const BoxQuery& query,
                                 const std::function<bool(BoxMask mask)>& keep) {
    const int rows = query.rows;
    const int cols = query.cols;
    const int cells = rows * cols;
    assert(cells <= 64 && !query.rule.born[0] &&
           !(query.rule.by_neighbourhood && query.rule.next[0]));

    // Classes of cells that the images tie together; a pattern is a choice of classes.
    std::vector<BoxMask> classes;
    BoxMask seen = 0;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            if (seen & box_bit(cols, r, c)) continue;
            BoxMask orbit = box_bit(cols, r, c);
            // Passes repeat until one adds nothing, because an image may have images of its own.
            // With a quarter turn alone, a corner of a 4 x 4 box gains one corner a pass until all
            // four are in.
            for (bool grew = true; grew;) {
                grew = false;
                for (auto [or_, oc] : cells_of_mask(orbit, cols)) {
                    for (int bit = 0; bit < 8; ++bit) {
                        if (!(query.images & (1 << bit))) continue;
                        auto [ir, ic] = symmetry_image(bit, rows, cols, or_, oc);
                        assert(ir >= 1 && ir <= rows && ic >= 1 && ic <= cols);
                        if (!(orbit & box_bit(cols, ir, ic))) {
                            orbit |= box_bit(cols, ir, ic);
                            grew = true;
                        }
                    }
                }
            }
            seen |= orbit;
            classes.push_back(orbit);
        }
    }
    assert(classes.size() <= 26);

    std::vector<BoxMask> found;
    // Index 0 holds the pattern and index period its last step. step_dense writes every cell, ring
    // included, so old contents need no clearing.
    std::vector<DenseBox> gens(size_t(query.period + 1), DenseBox(rows, cols));
    // Where each cell of generation 0 must be after the period.
    std::vector<std::pair<int, int>> target(static_cast<size_t>(cells));
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            auto [tr, tc] = transform_cell(query.wrap, rows, cols, r, c);
            target[size_t((r - 1) * cols + c - 1)] = {tr + query.wrap.dy, tc + query.wrap.dx};
        }
    }
    DenseBox expected(rows, cols);
    const uint64_t choices = uint64_t(1) << classes.size();
    // Choice 0 is the empty pattern, which steps to itself: it passes at period 1, and at longer
    // periods only with keep_subperiods.
    for (uint64_t choice = 0; choice < choices; ++choice) {
        BoxMask mask = 0;
        for (size_t k = 0; k < classes.size(); ++k) {
            if (choice & (uint64_t(1) << k)) mask |= classes[k];
        }
        // The wrapped pattern must lie in the box and its ring to be reachable in one step.
        std::fill(expected.live.begin(), expected.live.end(), 0);
        bool reachable = true;
        for (int bit = 0; bit < cells && reachable; ++bit) {
            if (!(mask & (BoxMask(1) << bit))) continue;
            auto [tr, tc] = target[size_t(bit)];
            if (tr < 0 || tr > rows + 1 || tc < 0 || tc > cols + 1)
                reachable = false;
            else
                expected.at(tr, tc) = 1;
        }
        if (!reachable) continue;

        DenseBox& first = gens[0];
        std::fill(first.live.begin(), first.live.end(), 0);
        for (int bit = 0; bit < cells; ++bit) {
            if (mask & (BoxMask(1) << bit)) first.at(bit / cols + 1, bit % cols + 1) = 1;
        }
        bool inside = true;
        for (int g = 1; g <= query.period && inside; ++g) {
            step_dense(gens[size_t(g - 1)], gens[size_t(g)], query.rule);
            // The last generation is spared this test, since the wrap may carry the pattern into
            // the ring; the comparison with expected settles it.
            if (g < query.period) inside = ring_is_empty(gens[size_t(g)]);
        }
        if (!inside || !same_inside(gens[size_t(query.period)], expected)) continue;
        if (!query.keep_subperiods) {
            bool early = false;
            // For period 6 this compares generations 1, 2 and 3 with generation 0.
            for (int p = 1; p < query.period && !early; ++p) {
                early = query.period % p == 0 && same_inside(gens[size_t(p)], gens[0]);
            }
            if (early) continue;
        }
        if (keep(mask)) found.push_back(mask);
    }
    // Choices follow the classes, not the bits: a mirrored 1 x 4 box has classes 9 and 6, so mask
    // 9 is tried before mask 6.
    std::sort(found.begin(), found.end());
    return found;
}
