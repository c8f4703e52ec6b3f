#include "tests/support/life.h"

#include <map>
#include <sstream>

LifeRule life_rule(const std::string& text) {
    LifeRule rule;
    size_t slash = text.find('/');
    if (text.size() < 3 || text[0] != 'B' || slash == std::string::npos ||
        slash + 1 >= text.size() || text[slash + 1] != 'S') {
        return life_rule("B3/S23");
    }
    for (size_t i = 1; i < slash; ++i) {
        if (text[i] >= '0' && text[i] <= '8') rule.born[text[i] - '0'] = true;
    }
    for (size_t i = slash + 2; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '8') rule.survive[text[i] - '0'] = true;
    }
    return rule;
}

CellSet step_life(const CellSet& live, const LifeRule& rule) {
    std::map<std::pair<int, int>, int> counts;
    for (auto [r, c] : live) {
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                if (dr != 0 || dc != 0) ++counts[{r + dr, c + dc}];
            }
        }
    }
    CellSet next;
    for (auto [pos, n] : counts) {
        bool alive = live.count(pos) != 0;
        if (alive ? rule.survive[n] : rule.born[n]) next.insert(pos);
    }
    // A live cell without live neighbours never shows up in the counts.
    if (rule.survive[0]) {
        for (auto pos : live) {
            if (counts.count(pos) == 0) next.insert(pos);
        }
    }
    return next;
}

CellSet step_life(const CellSet& live, const LifeRule& rule, int generations) {
    CellSet now = live;
    for (int g = 0; g < generations; ++g) now = step_life(now, rule);
    return now;
}

CellSet shifted(const CellSet& live, int dy, int dx) {
    CellSet out;
    for (auto [r, c] : live) out.insert({r + dy, c + dx});
    return out;
}

CellSet cells_from_picture(const std::vector<std::string>& rows, int top, int left) {
    CellSet out;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c] == '*' || rows[r][c] == 'o') {
                out.insert({top + int(r), left + int(c)});
            }
        }
    }
    return out;
}

std::string picture_of(const CellSet& live) {
    if (live.empty()) return "(empty)\n";
    int r0 = live.begin()->first, r1 = r0, c0 = live.begin()->second, c1 = c0;
    for (auto [r, c] : live) {
        r0 = std::min(r0, r);
        r1 = std::max(r1, r);
        c0 = std::min(c0, c);
        c1 = std::max(c1, c);
    }
    std::ostringstream out;
    out << "at row " << r0 << ", column " << c0 << ":\n";
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) out << (live.count({r, c}) ? '*' : '.');
        out << '\n';
    }
    return out.str();
}

std::pair<int, int> transform_cell(const WrapChoice& wrap, int rows, int cols, int r, int c) {
    int mr = rows + 1 - r;
    int mc = cols + 1 - c;
    switch ((wrap.rotation & 3) + 4 * (wrap.flip ? 1 : 0)) {
    case 0:
        return {r, c}; // none
    case 1:
        return {mc, r}; // quarter turn
    case 2:
        return {mr, mc}; // half turn
    case 3:
        return {c, mr}; // quarter turn the other way
    case 4:
        return {r, mc}; // mirror of the columns
    case 5:
        return {c, r}; // backward diagonal
    case 6:
        return {mr, c}; // mirror of the rows
    default:
        return {mc, mr}; // forward diagonal
    }
}

const uint8_t SYMMETRY_IMAGE_SETS[10] = {0x01, 0x09, 0x81, 0x03, 0x21,
                                         0x11, 0x99, 0x33, 0x55, 0xff};

std::pair<int, int> symmetry_image(int bit, int rows, int cols, int r, int c) {
    int mr = rows + 1 - r, mc = cols + 1 - c;
    switch (bit) {
    case 0:
        return {r, c};
    case 1:
        return {mc, mr};
    case 2:
        return {mc, r};
    case 3:
        return {r, mc};
    case 4:
        return {mr, mc};
    case 5:
        return {c, r};
    case 6:
        return {c, mr};
    default:
        return {mr, c};
    }
}

CellSet wrapped(const CellSet& live, const WrapChoice& wrap, int rows, int cols) {
    CellSet out;
    for (auto [r, c] : live) {
        auto [tr, tc] = transform_cell(wrap, rows, cols, r, c);
        out.insert({tr + wrap.dy, tc + wrap.dx});
    }
    return out;
}

std::string object_fault(const CellSet& gen0, int period, const WrapChoice& wrap, int rows,
                         int cols, const LifeRule& rule, const std::vector<CellSet>* phases) {
    std::ostringstream why;
    CellSet now = gen0;
    for (int g = 0; g < period; ++g) {
        for (auto [r, c] : now) {
            if (r < 1 || r > rows || c < 1 || c > cols) {
                why << "generation " << g << " leaves the box at (" << r << ", " << c << ")\n"
                    << picture_of(now);
                return why.str();
            }
        }
        if (phases && g < int(phases->size()) && (*phases)[g] != now) {
            why << "generation " << g << " as reported:\n"
                << picture_of((*phases)[g]) << "but the rule gives:\n"
                << picture_of(now);
            return why.str();
        }
        now = step_life(now, rule);
    }
    CellSet expected = wrapped(gen0, wrap, rows, cols);
    if (now != expected) {
        why << "after " << period << " generations the pattern\n"
            << picture_of(gen0) << "becomes\n"
            << picture_of(now) << "instead of\n"
            << picture_of(expected);
        return why.str();
    }
    return "";
}

bool repeats_early(const CellSet& gen0, int period, const LifeRule& rule) {
    CellSet now = gen0;
    for (int p = 1; p < period; ++p) {
        now = step_life(now, rule);
        if (period % p == 0 && now == gen0) return true;
    }
    return false;
}
