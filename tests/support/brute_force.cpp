#include "tests/support/brute_force.h"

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
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    if (dr != 0 || dc != 0) n += from.get(r + dr, c + dc);
                }
            }
            to.at(r, c) = from.get(r, c) ? rule.survive[n] : rule.born[n];
        }
    }
}

bool ring_is_empty(const DenseBox& box) {
    for (int r = 0; r <= box.rows + 1; ++r) {
        for (int c = 0; c <= box.cols + 1; ++c) {
            bool inside = r >= 1 && r <= box.rows && c >= 1 && c <= box.cols;
            if (!inside && box.get(r, c)) return false;
        }
    }
    return true;
}

bool same_inside(const DenseBox& a, const DenseBox& b) {
    return a.live == b.live;
}

} // namespace

CellSet cells_of_mask(uint32_t mask, int cols) {
    CellSet out;
    for (int bit = 0; bit < 32; ++bit) {
        if (mask & (uint32_t(1) << bit)) out.insert({bit / cols + 1, bit % cols + 1});
    }
    return out;
}

uint32_t mask_of_cells(const CellSet& live, int cols) {
    uint32_t mask = 0;
    for (auto [r, c] : live) mask |= box_bit(cols, r, c);
    return mask;
}

std::vector<uint32_t> box_objects(const BoxQuery& query) {
    return box_objects(query, [](uint32_t) { return true; });
}

std::vector<uint32_t> box_objects(const BoxQuery& query,
                                  const std::function<bool(uint32_t mask)>& keep) {
    const int rows = query.rows;
    const int cols = query.cols;
    assert(rows * cols <= 24 && !query.rule.born[0]);
    std::vector<uint32_t> found;
    std::vector<DenseBox> gens(size_t(query.period + 1), DenseBox(rows, cols));
    // Where each cell of generation 0 must be after the period.
    std::vector<std::pair<int, int>> target(size_t(rows * cols));
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            auto [tr, tc] = transform_cell(query.wrap, rows, cols, r, c);
            target[size_t((r - 1) * cols + c - 1)] = {tr + query.wrap.dy, tc + query.wrap.dx};
        }
    }
    DenseBox expected(rows, cols);
    const uint32_t patterns = uint32_t(1) << (rows * cols);
    for (uint32_t mask = 0; mask < patterns; ++mask) {
        // The wrapped pattern must lie in the box and its ring to be reachable in one step.
        std::fill(expected.live.begin(), expected.live.end(), 0);
        bool reachable = true;
        for (int bit = 0; bit < rows * cols && reachable; ++bit) {
            if (!(mask & (uint32_t(1) << bit))) continue;
            auto [tr, tc] = target[size_t(bit)];
            if (tr < 0 || tr > rows + 1 || tc < 0 || tc > cols + 1)
                reachable = false;
            else
                expected.at(tr, tc) = 1;
        }
        if (!reachable) continue;

        DenseBox& first = gens[0];
        std::fill(first.live.begin(), first.live.end(), 0);
        for (int bit = 0; bit < rows * cols; ++bit) {
            if (mask & (uint32_t(1) << bit)) first.at(bit / cols + 1, bit % cols + 1) = 1;
        }
        bool inside = true;
        for (int g = 1; g <= query.period && inside; ++g) {
            step_dense(gens[size_t(g - 1)], gens[size_t(g)], query.rule);
            if (g < query.period) inside = ring_is_empty(gens[size_t(g)]);
        }
        if (!inside || !same_inside(gens[size_t(query.period)], expected)) continue;
        if (!query.keep_subperiods) {
            bool early = false;
            for (int p = 1; p < query.period && !early; ++p) {
                early = query.period % p == 0 && same_inside(gens[size_t(p)], gens[0]);
            }
            if (early) continue;
        }
        if (keep(mask)) found.push_back(mask);
    }
    return found;
}
