// SPDX-License-Identifier: MIT
// Classification of found objects by stepping them, and their canonical names.
#include "files/object_info.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <utility>

namespace {

// A digit's value is its place in this text. A column of five cells uses 0 to 31 ('v'); only the
// lengths of zero runs go on to 35 ('z').
const char WECHSLER_DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Shorter first, then the smaller text: the choice the census makes among equal objects.
bool better_code(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// Writes nothing for a run of 0. A run of 45 becomes "yz" for 39 columns and "y2" for the other 6;
// a run of 40 becomes "yz" and "0".
void append_zero_run(std::string& code, int zeros) {
    // 'y' followed by one digit covers 4..39 zero columns; longer runs take several.
    while (zeros >= 40) {
        code += "yz";
        zeros -= 39;
    }
    if (zeros == 1)
        code += '0';
    else if (zeros == 2)
        code += 'w';
    else if (zeros == 3)
        code += 'x';
    else if (zeros >= 4) {
        code += 'y';
        code += WECHSLER_DIGITS[zeros - 4];
    }
}

// Is pattern b the image of a under some orientation other than the identity, up to a move?
// Returns that orientation, or ORIENT_NONE.
Orientation image_orientation(const Pattern& a, const Pattern& b) {
    // Starts at 1 to leave out the identity. When several orientations fit, the lowest numbered
    // one is returned.
    for (int o = 1; o < ORIENTATION_COUNT; ++o) {
        if (same_shape(oriented(a, Orientation(o)), b)) return Orientation(o);
    }
    return ORIENT_NONE;
}

// Leaves out a count of 1, so that a speed reads "c/4" and not "1c/4".
std::string count_text(int n, const char* unit) {
    return n == 1 ? std::string(unit) : std::to_string(n) + unit;
}

} // namespace

const char* object_kind_name(ObjectKind kind) {
    switch (kind) {
    case KIND_STILL_LIFE:
        return "still life";
    case KIND_OSCILLATOR:
        return "oscillator";
    case KIND_SPACESHIP:
        return "spaceship";
    case KIND_GLIDE_REFLECTIVE:
        return "glide-reflective spaceship";
    case KIND_FLIPPING:
        return "flipping oscillator";
    }
    return "object";
}

// Drops the direction and reduces the move and the period by their common divisor. For (-4, 2) in
// 12 generations a is 4, b is 2 and g is 2, which gives "(2,1)c/6".
std::string speed_text(int dx, int dy, int period) {
    const int a = std::max(std::abs(dx), std::abs(dy));
    const int b = std::min(std::abs(dx), std::abs(dy));
    if (a == 0 || period <= 0) return "";
    const int g = std::gcd(std::gcd(a, b), period);
    const std::string over = period / g == 1 ? "" : '/' + std::to_string(period / g);
    if (b == 0) return count_text(a / g, "c") + over + " orthogonal";
    if (a == b) return count_text(a / g, "c") + over + " diagonal";
    return '(' + std::to_string(a / g) + "," + std::to_string(b / g) + ")c" + over;
}

std::string wechsler_code(const Pattern& p) {
    const Pattern t = trimmed(p);
    std::string code;
    // The last strip may reach below the box when the height is not a multiple of 5; those rows
    // add no bits.
    for (int strip = 0; strip * 5 < t.height; ++strip) {
        if (strip > 0) code += 'z';
        // The count starts afresh in each strip and is written only ahead of a live column, so
        // zero columns at a strip's right end leave no trace in the code.
        int zeros = 0;
        for (int x = 0; x < t.width; ++x) {
            int column = 0;
            for (int r = 0; r < 5; ++r) {
                // The top row is bit 0: three live cells in a column give 1 + 2 + 4 = 7, and a
                // block's two columns give "33". An unknown cell counts as not live.
                if (pattern_cell(t, x, strip * 5 + r) == PAT_ON) column |= 1 << r;
            }
            if (column == 0) {
                ++zeros;
                continue;
            }
            append_zero_run(code, zeros);
            zeros = 0;
            code += WECHSLER_DIGITS[column];
        }
    }
    return code;
}

// Tries every phase in every orientation, so the same object gets the same code whichever phase or
// position the search found. The number in an "xp" or "xq" prefix is the count of phases, so the
// caller must pass exactly one period; for "xs" it is the population.
std::string apgcode_of(const std::vector<Pattern>& phases, ObjectKind kind) {
    std::string best;
    bool first = true;
    for (const Pattern& phase : phases) {
        for (int o = 0; o < ORIENTATION_COUNT; ++o) {
            std::string code = wechsler_code(oriented(phase, Orientation(o)));
            // The flag is needed because the empty starting text is shorter than any real code and
            // would otherwise win every comparison.
            if (first || better_code(code, best)) best = std::move(code);
            first = false;
        }
    }
    switch (kind) {
    case KIND_STILL_LIFE:
        return "xs" + std::to_string(phases.empty() ? 0 : population(phases[0])) + "_" + best;
    case KIND_OSCILLATOR:
    case KIND_FLIPPING:
        return "xp" + std::to_string(phases.size()) + "_" + best;
    case KIND_SPACESHIP:
    case KIND_GLIDE_REFLECTIVE:
        return "xq" + std::to_string(phases.size()) + "_" + best;
    }
    return best;
}

// Steps the pattern until its first shape returns, keeping the phases on the way; the first return
// gives the true period, even when the hint is a multiple of it. info is written only on success,
// and error only on failure.
bool classify_object(const Pattern& gen0, const RuleMap& rule, const ObjectHints& hints,
                     ObjectInfo& info, std::string& error) {
    if (unknown_count(gen0) > 0) {
        error = "the object has unknown cells";
        return false;
    }
    std::vector<Pattern> phases{trimmed(gen0)};
    if (phases[0].width == 0) {
        error = "the pattern is empty";
        return false;
    }
    // With births from nothing the empty plane itself would turn on, which a pattern with a finite
    // box cannot hold.
    if (births_from_nothing(rule)) {
        error = "B0 rules are not supported";
        return false;
    }
    // A search closed through a transform finds the object turned or mirrored after the hinted
    // period; it is itself again only after as many periods as the transform's order. A mirror
    // image after 2 generations therefore needs 4.
    const int limit =
        hints.period > 0 ? hints.period * orientation_order(hints.transform) : MAX_UNHINTED_PERIOD;
    int image_period = 0;
    Orientation image = ORIENT_NONE;
    for (int t = 1; t <= limit; ++t) {
        Pattern next = step_pattern(phases.back(), rule);
        if (same_shape(next, phases[0])) {
            info = ObjectInfo{};
            info.period = t;
            // The shapes are compared without their positions, so the shift of the box's corner is
            // the move per period.
            info.dx = next.left - phases[0].left;
            info.dy = next.top - phases[0].top;
            const bool moves = info.dx != 0 || info.dy != 0;
            if (image != ORIENT_NONE) {
                info.kind = moves ? KIND_GLIDE_REFLECTIVE : KIND_FLIPPING;
                info.image_period = image_period;
                info.image = image;
            } else {
                // Nothing is known about an image here, so the move and the period decide: one
                // generation without a move is a still life.
                info.kind = moves ? KIND_SPACESHIP : t == 1 ? KIND_STILL_LIFE : KIND_OSCILLATOR;
            }
            info.speed = speed_text(info.dx, info.dy, t);
            // next has not been added yet, so phases holds generations 0 to t - 1, exactly the one
            // period that the populations and apgcode_of need.
            for (const Pattern& phase : phases) info.populations.push_back(population(phase));
            info.width = phases[0].width;
            info.height = phases[0].height;
            info.apgcode = apgcode_of(phases, info.kind);
            return true;
        }
        // Only a search that closed the period through a transform finds an object as its
        // image; otherwise a glider is a plain spaceship even though it is its own mirror
        // image half-way.
        if (hints.transform != ORIENT_NONE && image == ORIENT_NONE) {
            // This runs after the test for a full return, so an image is recorded only at a
            // generation before the period ends. The first one found is kept.
            image = image_orientation(phases[0], next);
            if (image != ORIENT_NONE) image_period = t;
        }
        phases.push_back(std::move(next));
    }
    // A pattern that grows for ever or dies out also ends here, since neither matches the first
    // phase again.
    error =
        "the pattern does not come back to itself within " + std::to_string(limit) + " generations";
    return false;
}

namespace {

// Live cells of a pattern on the plane.
std::vector<std::pair<int, int>> live_cells(const Pattern& p) {
    // Cells are stored as (column, row) on the plane, not within the box, so that cells of
    // patterns with different boxes can be compared.
    std::vector<std::pair<int, int>> cells;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (pattern_cell(p, x, y) == PAT_ON) cells.push_back({p.left + x, p.top + y});
    return cells;
}

// Two live cells at most two apart share a neighbour, through which they may act on each other.
bool near(const std::pair<int, int>& a, const std::pair<int, int>& b) {
    return std::abs(a.first - b.first) <= 2 && std::abs(a.second - b.second) <= 2;
}

bool groups_near(const std::vector<std::pair<int, int>>& a,
                 const std::vector<std::pair<int, int>>& b) {
    for (const auto& u : a)
        for (const auto& v : b)
            if (near(u, v)) return true;
    return false;
}

// Needs at least one cell, since the box starts from the first. left and top keep the place on the
// plane, which live_cells adds back after the pattern is stepped.
Pattern pattern_of(const std::vector<std::pair<int, int>>& cells) {
    int x0 = cells[0].first, x1 = x0, y0 = cells[0].second, y1 = y0;
    for (const auto& [x, y] : cells) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    Pattern p = make_pattern(x1 - x0 + 1, y1 - y0 + 1);
    p.left = x0;
    p.top = y0;
    for (const auto& [x, y] : cells) set_pattern_cell(p, x - x0, y - y0, PAT_ON);
    return p;
}

// Objects larger than this are named whole: the pairwise test of the islands' cells grows as
// the square of the population.
constexpr int MAX_ISLAND_CELLS = 4000;

} // namespace

// Groups the cells of generation 0, merges groups that meet in a later phase, then classifies each
// remaining group alone. An empty result means that there is no split to report.
std::vector<std::string> island_apgcodes(const Pattern& gen0, const RuleMap& rule,
                                         const ObjectInfo& info) {
    const std::vector<std::pair<int, int>> cells = live_cells(gen0);
    if (cells.size() < 2 || cells.size() > size_t(MAX_ISLAND_CELLS)) return {};
    // Islands of generation 0: cells joined when at most two apart.
    std::vector<std::vector<std::pair<int, int>>> islands;
    // A new cell can bridge several islands: with cells at columns 0 and 4 of one row, a cell at
    // column 2 of the next joins both. Everything it touches is gathered into one island.
    for (const auto& cell : cells) {
        std::vector<std::pair<int, int>> joined{cell};
        // Goes backwards so that erasing an island does not shift those still to be visited.
        for (size_t i = islands.size(); i-- > 0;) {
            bool touches = false;
            for (const auto& other : islands[i]) touches = touches || near(cell, other);
            if (!touches) continue;
            joined.insert(joined.end(), islands[i].begin(), islands[i].end());
            islands.erase(islands.begin() + long(i));
        }
        islands.push_back(std::move(joined));
    }
    // Islands that come within two cells of each other in any phase may interact: they are one.
    // Apart in every phase, each evolves as it would alone, and the object is their union.
    bool merged = true;
    // Starts again from generation 0 after each merge, because a joined island evolves differently
    // from its parts and may now meet others. Each merge removes an island, so the loop ends.
    while (merged && islands.size() > 1) {
        merged = false;
        std::vector<Pattern> phase;
        for (const auto& island : islands) phase.push_back(pattern_of(island));
        for (int g = 0; g < info.period && !merged; ++g) {
            std::vector<std::vector<std::pair<int, int>>> now;
            for (const Pattern& p : phase) now.push_back(live_cells(p));
            // All the loops stop at the first merge, since after the erase the entries of now no
            // longer match those of islands.
            for (size_t i = 0; i < now.size() && !merged; ++i) {
                for (size_t j = i + 1; j < now.size() && !merged; ++j) {
                    // An island that dies out alone is no island of a periodic object.
                    if (now[i].empty() || now[j].empty() || groups_near(now[i], now[j])) {
                        islands[i].insert(islands[i].end(), islands[j].begin(), islands[j].end());
                        // j is above i, so island i keeps its place when j is erased.
                        islands.erase(islands.begin() + long(j));
                        merged = true;
                    }
                }
            }
            for (Pattern& p : phase) p = step_pattern(p, rule);
        }
    }
    if (islands.size() < 2) return {};
    const auto first_cell = [](const std::vector<std::pair<int, int>>& island) {
        // Row before column, so that pairs compare in reading order. The joins have mixed the
        // cells, so the smallest one must be looked for.
        std::pair<int, int> first{island[0].second, island[0].first};
        for (const auto& [x, y] : island) first = std::min(first, std::pair{y, x});
        return first;
    };
    std::sort(islands.begin(), islands.end(),
              [&](const auto& a, const auto& b) { return first_cell(a) < first_cell(b); });
    std::vector<std::string> codes;
    for (auto& island : islands) {
        ObjectInfo part;
        std::string error;
        // An island may have a shorter period than the whole: a block beside a blinker gives
        // "xs4_33" and "xp2_7". If one does not return within the object's period, the whole split
        // is dropped rather than given in part.
        if (!classify_object(pattern_of(island), rule, ObjectHints{info.period, ORIENT_NONE}, part,
                             error))
            return {};
        codes.push_back(part.apgcode);
    }
    return codes;
}

std::string object_summary(const ObjectInfo& info) {
    std::string line = info.apgcode + ": " + object_kind_name(info.kind) + ", period " +
                       std::to_string(info.period);
    if (!info.speed.empty()) line += ", " + info.speed;
    line += ", populations";
    for (const int n : info.populations) line += ' ' + std::to_string(n);
    return line + ", bbox " + std::to_string(info.width) + " x " + std::to_string(info.height);
}

std::string object_key(const ObjectInfo& info) {
    return info.apgcode;
}

// Takes the smallest text over the orientations. The size in front keeps apart shapes with equal
// cell lists, such as a row of four live cells and a 2 x 2 block; a digit per cell state keeps
// unknown cells distinct from live ones.
std::string shape_key(const Pattern& p) {
    std::string best;
    for (int o = 0; o < ORIENTATION_COUNT; ++o) {
        const Pattern t = trimmed(oriented(p, Orientation(o)));
        std::string key = std::to_string(t.width) + "x" + std::to_string(t.height) + ":";
        for (uint8_t v : t.cells) key += char('0' + v);
        if (o == 0 || key < best) best = std::move(key);
    }
    return best;
}

bool note_if_new(SeenSet& seen, const std::string& key) {
    // Counted before the insert, so repeated keys are included; offered less the distinct count is
    // the number of repeats.
    ++seen.offered;
    return seen.keys.insert(key).second;
}
