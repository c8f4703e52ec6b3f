// SPDX-License-Identifier: MIT
#include "tests/support/life.h"

#include <map>
#include <sstream>

namespace {

// One configuration of every Hensel letter as a 3x3 picture read row by row (the centre is the
// fifth character); the letter stands for this picture in every rotation and reflection. Five to
// seven neighbours name the complements of three to one.
struct LetterPicture {
    int count;
    char letter;
    const char* picture;
};
// Only counts 1 to 4 are listed, so a letter after 0 or 8 finds no picture and read_counts refuses
// the rule.
const LetterPicture LETTER_PICTURES[] = {
    {1, 'c', "*........"}, {1, 'e', ".*......."}, {2, 'c', "*.*......"}, {2, 'e', ".*.*....."},
    {2, 'k', "*....*..."}, {2, 'a', "**......."}, {2, 'i', ".*.....*."}, {2, 'n', "*.......*"},
    {3, 'c', "*.*...*.."}, {3, 'e', ".*.*.*..."}, {3, 'k', "*....*.*."}, {3, 'a', "**.*....."},
    {3, 'i', "***......"}, {3, 'n', "**....*.."}, {3, 'y', "*.*....*."}, {3, 'q', "**......*"},
    {3, 'j', "**...*..."}, {3, 'r', "**.....*."}, {4, 'c', "*.*...*.*"}, {4, 'e', ".*.*.*.*."},
    {4, 'k', "**...**.."}, {4, 'a', "****....."}, {4, 'i', "**....**."}, {4, 'n', "***...*.."},
    {4, 'y', "**....*.*"}, {4, 'q', "**.*....*"}, {4, 'j', "**...*.*."}, {4, 'r', "**.*.*..."},
    {4, 't', "***....*."}, {4, 'w', "**...*..*"}, {4, 'z', "**.....**"},
};

// The eight neighbours as 3x3 grid positions (row * 3 + column), the centre 4 left out.
int neighbours_of_picture(const std::string& picture) {
    int bits = 0;
    for (int i = 0; i < 9; ++i) {
        // The first character becomes bit 8 and the last bit 0, the order of NeighbourhoodMap.
        // "*.*......" gives 0x100 + 0x040 = 0x140. The centre is '.' in each picture, so bit 4
        // stays clear.
        if (picture[size_t(i)] == '*') bits |= 1 << (8 - i);
    }
    return bits;
}

// The picture turned a quarter (r, c) -> (c, 2 - r) and mirrored (r, c) -> (r, 2 - c).
std::string turned(const std::string& p) {
    std::string out(9, '.');
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out[size_t(c * 3 + (2 - r))] = p[size_t(r * 3 + c)];
    }
    return out;
}
std::string mirrored(const std::string& p) {
    std::string out(9, '.');
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out[size_t(r * 3 + (2 - c))] = p[size_t(r * 3 + c)];
    }
    return out;
}

// Every neighbourhood (centre bit clear) that letter `letter` of count `count` names.
std::set<int> letter_neighbourhoods(int count, char letter) {
    // For 6c the base is 2c: its picture 0x140 is turned into 0x1ef & ~0x140 = 0x0af, which has
    // six neighbours set.
    bool complement = count > 4;
    int base = complement ? 8 - count : count;
    std::set<int> out;
    for (const LetterPicture& lp : LETTER_PICTURES) {
        if (lp.count != base || lp.letter != letter) continue;
        std::string p = lp.picture;
        // Four quarter turns bring p back to where it began, so the mirror then starts the other
        // four orientations. Symmetric pictures meet the same bits more than once and the set
        // keeps one: 1c is visited eight times but names four corners.
        for (int flip = 0; flip < 2; ++flip) {
            for (int turn = 0; turn < 4; ++turn) {
                int bits = neighbours_of_picture(p);
                out.insert(complement ? (0x1ef & ~bits) : bits);
                p = turned(p);
            }
            p = mirrored(p);
        }
    }
    return out;
}

// Each pass clears the lowest set bit, so the loop runs once per set bit.
int popcount9(int bits) {
    int n = 0;
    for (; bits; bits &= bits - 1) ++n;
    return n;
}

// "2-a3" etc. into the set of neighbourhoods (centre clear) it names, for a neighbourhood mask.
bool read_counts(const std::string& text, size_t& i, int mask, bool letters_allowed,
                 std::set<int>& out) {
    // Stops at the first character that is not a digit 0 to 8 and still returns true, even when
    // nothing was read. The caller must compare i with the expected end to notice stray text.
    while (i < text.size() && text[i] >= '0' && text[i] <= '8') {
        int count = text[i++] - '0';
        bool negate = i < text.size() && text[i] == '-';
        if (negate) ++i;
        std::set<int> named;
        while (i < text.size() && text[i] >= 'a' && text[i] <= 'z') {
            // Letters describe all eight neighbours, so they are refused when the mask leaves some
            // out (the H and V rules).
            if (!letters_allowed) return false;
            std::set<int> more = letter_neighbourhoods(count, text[i++]);
            // An empty set means the letter does not exist for this count.
            if (more.empty()) return false;
            named.insert(more.begin(), more.end());
        }
        // Without letters the whole count is taken. With "2-a", 28 neighbourhoods have two
        // neighbours, a names 8 of them, and the other 20 go into out.
        for (int bits = 0; bits < 512; ++bits) {
            if (bits & 0x010) continue;
            // The count looks only through the mask, while bits runs over all neighbours. Under V,
            // a neighbourhood with N and NE set counts as one, so corners never change the
            // outcome.
            if (popcount9(bits & mask) != count) continue;
            if (named.empty() || (named.count(bits) != 0) != negate) out.insert(bits);
        }
    }
    return true;
}

// The position in the alphabet is the digit's value. '=' is not in it and gives -1, so
// read_life_rule strips the padding first.
int base64_digit(char c) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t at = digits.find(c);
    return at == std::string::npos ? -1 : int(at);
}

} // namespace

bool read_life_rule(const std::string& text, LifeRule& rule) {
    // The rule is reset before parsing and may be partly filled when false is returned, so use it
    // only after true.
    rule = LifeRule{};
    if (text.rfind("MAP", 0) == 0) {
        std::string digits = text.substr(3);
        while (!digits.empty() && digits.back() == '=') digits.pop_back();
        // 86 digits carry 516 bits, four more than the 512 entries need.
        if (digits.size() != 86) return false;
        for (size_t i = 0; i < 86; ++i) {
            int v = base64_digit(digits[i]);
            if (v < 0) return false;
            for (int b = 0; b < 6; ++b) {
                // The highest bit of a digit comes first. The last digit covers indices 510 to
                // 515, of which only 510 and 511 are stored.
                size_t index = 6 * i + size_t(b);
                if (index < 512) rule.next[index] = uint8_t((v >> (5 - b)) & 1);
            }
        }
        rule.by_neighbourhood = true;
        return true;
    }
    std::string body = text;
    int mask = 0x1ef;                                                       // the eight neighbours
    if (!body.empty() && body.back() == 'H') mask = 0x1ab, body.pop_back(); // NW N W E S SE
    if (!body.empty() && body.back() == 'V') mask = 0x0aa, body.pop_back(); // N W E S
    size_t slash = body.find('/');
    // The shortest text accepted is "B/S", with both count lists empty.
    if (body.size() < 3 || body[0] != 'B' || slash == std::string::npos ||
        slash + 1 >= body.size() || body[slash + 1] != 'S') {
        return false;
    }
    std::set<int> born, survive;
    size_t i = 1;
    // i must land exactly on the slash: in "B3x/S23" reading stops at the x and the text is
    // refused.
    if (!read_counts(body, i, mask, mask == 0x1ef, born) || i != slash) return false;
    i = slash + 2;
    if (!read_counts(body, i, mask, mask == 0x1ef, survive) || i != body.size()) return false;
    // The sets hold neighbourhoods with the centre clear, so the centre only picks the set and is
    // masked off for the lookup. For B3/S23, 0x038 is a live cell with W and E: 0x028 is in
    // survive, so the entry is 1.
    for (int bits = 0; bits < 512; ++bits) {
        int neighbours = bits & ~0x010;
        bool alive = (bits & 0x010) != 0;
        rule.next[size_t(bits)] = uint8_t((alive ? survive : born).count(neighbours) != 0);
    }
    rule.by_neighbourhood = true;
    return true;
}

LifeRule map_life_rule(const NeighbourhoodMap& next) {
    LifeRule rule;
    rule.by_neighbourhood = true;
    rule.next = next;
    return rule;
}

NeighbourhoodMap neighbourhood_map(const LifeRule& rule) {
    if (rule.by_neighbourhood) return rule.next;
    NeighbourhoodMap next{};
    for (int bits = 0; bits < 512; ++bits) {
        // The centre is masked out of the count and then chooses between survive and born.
        int n = popcount9(bits & 0x1ef);
        next[size_t(bits)] = uint8_t((bits & 0x010) ? rule.survive[n] : rule.born[n]);
    }
    return next;
}

std::string map_text(const NeighbourhoodMap& next) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "MAP";
    for (int i = 0; i < 86; ++i) {
        int v = 0;
        for (int b = 0; b < 6; ++b) {
            int index = 6 * i + b;
            // The inverse of the MAP branch in read_life_rule. Past index 511 zeros are appended,
            // so the last digit holds two entries followed by four zero bits.
            v = 2 * v + (index < 512 ? next[size_t(index)] : 0);
        }
        out += digits[size_t(v)];
    }
    return out;
}

LifeRule life_rule(const std::string& text) {
    LifeRule rule;
    size_t slash = text.find('/');
    // Plain count rules keep by_neighbourhood false, so step_life counts neighbours for them
    // instead of using a map. That gives the tests two separate ways to step the same rule.
    bool counts_only = text.find_first_not_of("BS/012345678") == std::string::npos;
    if (!counts_only && read_life_rule(text, rule)) return rule;
    if (!counts_only || text.size() < 3 || text[0] != 'B' || slash == std::string::npos ||
        slash + 1 >= text.size() || text[slash + 1] != 'S') {
        // The recursion ends after one call, because "B3/S23" passes these checks.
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
    if (rule.by_neighbourhood) {
        // Only live cells and their neighbours can be alive next, as entry 0 of the map is not
        // consulted. A set keeps a cell reached from several live ones from being tried twice.
        CellSet candidates;
        for (auto [r, c] : live) {
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) candidates.insert({r + dr, c + dc});
            }
        }
        CellSet next;
        for (auto [r, c] : candidates) {
            int index = 0;
            for (int dr = -1; dr <= 1; ++dr) {
                // Doubling once per cell puts the first one read, NW, at bit 8 and the last, SE,
                // at bit 0, which matches NeighbourhoodMap.
                for (int dc = -1; dc <= 1; ++dc)
                    index = 2 * index + int(live.count({r + dr, c + dc}));
            }
            if (rule.next[size_t(index)]) next.insert({r, c});
        }
        return next;
    }
    // Each live cell adds one to its eight neighbours, so any position in the map has a count of
    // at least 1 and born[0] is not looked at.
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

// Zero generations give back the cells unchanged.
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
    // The bounds below start from the first cell, so an empty set has to leave here.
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
    // Coordinates start at 1, so rows + 1 - r maps 1..rows onto itself.
    int mr = rows + 1 - r;
    int mc = cols + 1 - c;
    // The flip acts first, mirroring the columns, and the quarter turns follow. In a 4x4 area with
    // rotation 1, (1, 2) goes to (3, 1); with the flip it goes to (2, 1). Odd rotations swap the
    // axes, so they keep the cells inside only when rows equals cols.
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

// Bit b of an entry stands for transform b of symmetry_image, so the numbering there and these
// values must change together.
const uint8_t SYMMETRY_IMAGE_SETS[10] = {0x01, 0x09, 0x81, 0x03, 0x21,
                                         0x11, 0x99, 0x33, 0x55, 0xff};

// The numbering differs from the switch in transform_cell: 1 is a diagonal here but a quarter turn
// there, so the two numbers cannot be exchanged.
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
        // The move comes after the transform. In a 4x4 area with rotation 1 and dx 1, (1, 2) goes
        // to (3, 1) and then (3, 2); moving first would give (2, 1).
        out.insert({tr + wrap.dy, tc + wrap.dx});
    }
    return out;
}

std::string object_fault(const CellSet& gen0, int period, const WrapChoice& wrap, int rows,
                         int cols, const LifeRule& rule, const std::vector<CellSet>* phases) {
    std::ostringstream why;
    CellSet now = gen0;
    // Each generation is checked before it is stepped, so now ends as generation `period`, which
    // is compared with the wrapped start and may lie outside the box.
    for (int g = 0; g < period; ++g) {
        for (auto [r, c] : now) {
            if (r < 1 || r > rows || c < 1 || c > cols) {
                why << "generation " << g << " leaves the box at (" << r << ", " << c << ")\n"
                    << picture_of(now);
                return why.str();
            }
        }
        // Only generations that phases holds are compared; a shorter list leaves the later ones to
        // the box check alone.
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

// The wrap is not considered, so a pattern that returns displaced does not count. For period 1 the
// loop is skipped and the answer is false.
bool repeats_early(const CellSet& gen0, int period, const LifeRule& rule) {
    CellSet now = gen0;
    for (int p = 1; p < period; ++p) {
        now = step_life(now, rule);
        // Every p is stepped, but only divisors are compared: for period 6 these are 1, 2 and 3.
        if (period % p == 0 && now == gen0) return true;
    }
    return false;
}
