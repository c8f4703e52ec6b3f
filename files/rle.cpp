// SPDX-License-Identifier: MIT
// Writing and reading RLE, plaintext and this program's text blocks.
#include "files/rle.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

// Converts between Pattern grids and text: it writes RLE, plaintext, JSON lines and a gallery of
// patterns in one RLE, and reads RLE, Life 1.06, macrocell and picture blocks. Reading splits the
// text into numbered lines, picks a reader from the first telling line, and fills a PatternFile or
// returns false with a message naming line and column. Life 1.06 and macrocell first gather live
// positions and share one bounding-box step. The writers share the run encoder and flatten names
// and comments to one line each. Cells of unknown state become dead in the two-state output. Size
// limits are checked before a grid is made.
constexpr size_t RLE_LINE_LIMIT = 70;
// Larger declared boxes are refused before any memory is taken for them.
constexpr long long MAX_READ_SIDE = 1000000;
// 64 * 1024 * 1024 is 67,108,864. The same bound caps the area of a grid, the run count of RLE
// data and the number of live cells collected by the Life 1.06 and macrocell readers.
constexpr long long MAX_READ_CELLS = 64LL * 1024 * 1024;

// Data lines of at most 70 characters; a run is never split across lines.
struct RleLines {
    std::string text;
    std::string line;
    // The line is flushed before the token is added, so tokens stay whole: with 68 characters
    // waiting, "12o" would make 71 and starts a new line instead.
    void token(const std::string& t) {
        if (!line.empty() && line.size() + t.size() > RLE_LINE_LIMIT) flush();
        line += t;
    }
    void flush() {
        // An empty line is not written out, so flushing twice in a row adds no blank line.
        if (line.empty()) return;
        text += line;
        text += '\n';
        line.clear();
    }
};

// A count of 1 is left out, as RLE allows: 1 and 'o' give "o", 3 and 'o' give "3o".
std::string run_token(long long count, char tag) {
    return count == 1 ? std::string(1, tag) : std::to_string(count) + tag;
}

// The RLE data of a width x height area whose cell (x, y) is live when live(x, y) says so.
std::string rle_data(int width, int height, const std::function<bool(int, int)>& live) {
    RleLines lines;
    // Row ends owed but not yet written. They are held back until a row with live cells follows,
    // so that blank rows merge into one count and those at the bottom are never written; the
    // header's y still tells the full height.
    long long pending_rows = 0;
    for (int y = 0; y < height; ++y) {
        std::vector<std::pair<int, bool>> runs;
        for (int x = 0; x < width; ++x) {
            const bool on = live(x, y);
            if (!runs.empty() && runs.back().second == on)
                ++runs.back().first;
            else
                runs.push_back({1, on});
        }
        // Dead cells at the end of a row are implied by the header's width. A wholly dead row is a
        // single dead run, so it becomes empty here and is only counted.
        if (!runs.empty() && !runs.back().second) runs.pop_back();
        if (runs.empty()) {
            ++pending_rows;
            continue;
        }
        // With live cells in rows 0 and 3 only, the count is 1 after row 0, grows to 3 over the
        // two blank rows, and "3$" is written before row 3. Blank rows at the top count from 0, so
        // two of them give "2$".
        if (pending_rows > 0) lines.token(run_token(pending_rows, '$'));
        for (const auto& [count, on] : runs) lines.token(run_token(count, on ? 'o' : 'b'));
        // The end of the row just written; the next live row emits it, so no '$' stands before the
        // closing '!'.
        pending_rows = 1;
    }
    lines.token("!");
    lines.flush();
    return lines.text;
}

// The rule comes last because parse_rle_header takes everything after "rule =" as the rule. An
// empty rule leaves the field out.
std::string rle_header(int width, int height, const std::string& rule) {
    std::string header = "x = " + std::to_string(width) + ", y = " + std::to_string(height);
    if (!rule.empty()) header += ", rule = " + rule;
    return header + "\n";
}

// Comment lines of a block, with the note on unknown cells a two-state format cannot hold.
std::vector<std::string> block_comments(const Pattern& p, const BlockText& text) {
    std::vector<std::string> comments = text.comments;
    // The note is added here, not by the callers, so rle_text and cells_text both report the cells
    // that their two-state output turns dead.
    const int unknown = unknown_count(p);
    if (unknown > 0)
        comments.push_back("unknown cells written as dead: " + std::to_string(unknown));
    return comments;
}

// A line break inside a name or comment would put the rest on a line without its "#C " or "! "
// prefix, where a reader would take it for a header or cells.
std::string single_line(const std::string& s) {
    std::string out = s;
    std::replace(out.begin(), out.end(), '\n', ' ');
    std::replace(out.begin(), out.end(), '\r', ' ');
    return out;
}

// ---- reading ----

struct Line {
    // The line's text without its line break, untrimmed, so that an index into it gives the column
    // for an error message.
    std::string text;
    int number; // 1-based
};

// The prefix of a reading error. Both numbers count from 1, so callers add 1 to a string index;
// columns count bytes, not characters.
std::string where(int line, int column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

// A character for a message: 'q', or its code when it would not show.
std::string quoted_char(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Space (0x20), control characters and bytes from 0x7f up are given as codes: a tab shows as
    // 0x09. The unsigned byte keeps a high value such as 0xc3 from turning negative in the
    // comparison.
    if (byte > 0x20 && byte < 0x7f) return std::string("'") + c + "'";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%02x", byte);
    return hex;
}

// Accepts "\n", "\r\n" and a lone "\r" as line breaks, mixed if need be. Blank lines are kept so
// that the numbers match the text, and a last line without a break still counts.
std::vector<Line> split_lines(const std::string& text) {
    std::vector<Line> lines;
    size_t start = 0;
    // A UTF-8 byte order mark is skipped, or it would hide the '#', 'x' or '[' by which the format
    // is recognised.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    int number = 1;
    std::string current;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back({current, number++});
            current.clear();
            // The '\n' of a "\r\n" pair is swallowed, or each such line would count twice and
            // shift the line numbers in messages.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    if (!current.empty()) lines.push_back({current, number});
    return lines;
}

// Strips spaces and tabs at both ends only. A string of nothing else gives "", which is how the
// readers test for a blank line.
std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Looks only for an 'x' or 'X' followed by '=', with blanks allowed between. A malformed header
// such as "x = q" still counts as one, so that parse_rle_header can say what is wrong with it.
bool is_rle_header(const std::string& line) {
    const std::string t = trim(line);
    if (t.empty() || (t[0] != 'x' && t[0] != 'X')) return false;
    const std::string rest = trim(t.substr(1));
    return !rest.empty() && rest[0] == '=';
}

// "x = 3, y = 2, rule = B3/S23": the rule runs to the end of the line, as rule texts may hold
// commas themselves (bounded grids).
bool parse_rle_header(const Line& line, PatternFile& out, std::string& error) {
    const std::string& s = line.text;
    // -1 marks a side not yet given. A side of 0 is valid, so 0 could not serve for this.
    long long width = -1, height = -1;
    size_t pos = 0;
    while (pos < s.size()) {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == ',')) ++pos;
        if (pos >= s.size()) break;
        const size_t key_start = pos;
        while (pos < s.size() && std::isalpha(static_cast<unsigned char>(s[pos]))) ++pos;
        std::string key = s.substr(key_start, pos - key_start);
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
        if (key.empty() || pos >= s.size() || s[pos] != '=') {
            error =
                where(line.number, int(pos) + 1) + "expected \"name = value\" in the RLE header";
            return false;
        }
        ++pos;
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
        // The rule swallows the rest of the line, commas included, so an x or y placed after it
        // would not be seen and the header would be refused.
        if (key == "rule") {
            out.rule = trim(s.substr(pos));
            break;
        }
        const size_t value_start = pos;
        while (pos < s.size() && s[pos] != ',') ++pos;
        const std::string value = trim(s.substr(value_start, pos - value_start));
        if (key == "x" || key == "y") {
            long long n = 0;
            // At most 9 digits are accepted, which keeps std::stoll from throwing on overflow; the
            // digit test rules out signs and fractions. The real limit, MAX_READ_SIDE, is compared
            // after that.
            bool ok = !value.empty() && value.size() <= 9;
            for (const char c : value) ok = ok && std::isdigit(static_cast<unsigned char>(c));
            if (ok) n = std::stoll(value);
            if (!ok || n > MAX_READ_SIDE) {
                error = where(line.number, int(value_start) + 1) + key +
                        " must be a whole number from 0 to " + std::to_string(MAX_READ_SIDE);
                return false;
            }
            (key == "x" ? width : height) = n;
        }
    }
    // Fields with other names have been passed over without complaint, but both sides must be
    // there because the grid is made from them before any data is read.
    if (width < 0 || height < 0) {
        error = where(line.number, 1) + "the RLE header needs both x = and y =";
        return false;
    }
    // Two sides of at most 1,000,000 multiply to at most 10^12, which fits in a long long, so the
    // product can be compared without overflow.
    if (width * height > MAX_READ_CELLS) {
        error = where(line.number, 1) +
                "the pattern is too large to read (x = " + std::to_string(width) +
                ", y = " + std::to_string(height) + ")";
        return false;
    }
    out.pattern = make_pattern(int(width), int(height));
    return true;
}

// LifeHistory is Life with a record kept in more states: Life's live cells are states 1, 3 and 5
// (alive, alive and marked, alive at the start), the others are dead cells it remembers. The rule
// may carry a bounded-grid suffix, as any rule Golly writes.
bool is_life_history(const std::string& rule) {
    // Without a ':' the find gives npos and substr keeps the whole rule. "LifeHistory:T20,20" is
    // cut to "LifeHistory", then compared in lower case.
    std::string name = rule.substr(0, rule.find(':'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return trim(name) == "lifehistory";
}

// A multi-state cell letter: '.' is state 0, 'A'..'X' states 1..24, and 'p'..'y' before a
// capital add 24 each. Returns the state and advances j past a prefix; -1 when c is none.
int multi_state_at(const std::string& s, size_t& j) {
    const char c = s[j];
    if (c >= 'A' && c <= 'X') return c - 'A' + 1;
    // "pA" is 24 * 1 + 1 = 25. The prefix counts only when a capital from 'A' to 'X' follows at
    // once; otherwise j stays where it is and the caller reports the character.
    if (c >= 'p' && c <= 'y' && j + 1 < s.size() && s[j + 1] >= 'A' && s[j + 1] <= 'X') {
        ++j;
        return 24 * (c - 'p' + 1) + (s[j] - 'A' + 1);
    }
    return -1;
}

// Walks the data with a cursor (x, y) in the grid that the header made. The rule must already be
// in out, as it decides whether states above 1 are accepted. Runs past the declared box are
// errors, dead runs included; rows that stop short are fine.
bool read_rle_data(const std::vector<Line>& lines, size_t first, PatternFile& out,
                   std::string& error) {
    Pattern& p = out.pattern;
    const bool history = is_life_history(out.rule);
    // These live outside the line loop because RLE may break anywhere: a "1" at the end of one
    // line and "2o" on the next are read as 12 live cells.
    long long x = 0, y = 0, count = 0;
    bool have_count = false;
    for (size_t i = first; i < lines.size(); ++i) {
        const std::string& s = lines[i].text;
        // Comment lines between data lines are skipped, but not while a run count is waiting for
        // its letter; a '#' there is reported as an unexpected character.
        if (!have_count && !s.empty() && s[0] == '#') continue;
        for (size_t j = 0; j < s.size(); ++j) {
            const char c = s[j];
            const auto at = [&] { return where(lines[i].number, int(j) + 1); };
            if (c == ' ' || c == '\t') continue;
            if (std::isdigit(static_cast<unsigned char>(c))) {
                count = count * 10 + (c - '0');
                have_count = true;
                // Checked after each digit, so the count stops growing long before it could
                // overflow, however many digits follow.
                if (count > MAX_READ_CELLS) {
                    error = at() + "run count too large";
                    return false;
                }
                continue;
            }
            const long long n = have_count ? count : 1;
            // have_count tells a written 0 from no count at all, which means a run of one.
            if (have_count && count == 0) {
                error = at() + "a run count of 0";
                return false;
            }
            count = 0;
            have_count = false;
            // Whatever follows the '!' is ignored, on this line and on later ones.
            if (c == '!') return true;
            if (c == '$') {
                // "3$" moves down three rows. Moving below the box is not an error in itself; only
                // a cell placed there is, so extra row ends after the last row do no harm.
                y += n;
                x = 0;
                continue;
            }
            // multi_state_at may move j past a prefix letter. The start is kept so that the state
            // error below points at the first letter of the pair.
            const size_t letter = j;
            const int state = c == 'b' || c == '.' ? 0 : c == 'o' ? 1 : multi_state_at(s, j);
            if (state < 0) {
                error = at() + "unexpected character " + quoted_char(c) + " in the RLE data";
                return false;
            }
            // Letters other than 'o', even 'A' for state 1, are accepted as live or marked cells
            // only under LifeHistory, since other rules give the states meanings a two-state
            // Pattern cannot hold.
            if (state > 0 && c != 'o' && !history) {
                j = letter;
                error = at() + "a cell of state " + std::to_string(state) + " (" +
                        (out.rule.empty() ? std::string("no rule given") : "rule " + out.rule) +
                        "): only two-state patterns and LifeHistory can be read";
                return false;
            }
            // The bounds are checked before any cell is set. With x = 3 declared, "2o2b" fails at
            // the second run: 2 + 2 is more than 3, although those cells are dead.
            if (y >= p.height) {
                error = at() + "more rows than y = " + std::to_string(p.height);
                return false;
            }
            if (x + n > p.width) {
                error = at() + "row " + std::to_string(y + 1) +
                        " is longer than x = " + std::to_string(p.width);
                return false;
            }
            // Only live cells are written. Dead runs just move x, which relies on make_pattern
            // giving a grid without live cells.
            if (state == 1 || state == 3 || state == 5) {
                for (long long k = 0; k < n; ++k) set_pattern_cell(p, int(x + k), int(y), PAT_ON);
            }
            x += n;
        }
    }
    // Digits with no letter after them suggest a cut-off file. The lines cannot be empty here, as
    // the header is one of them.
    if (have_count) {
        const Line& last = lines.back();
        error = where(last.number, int(last.text.size()) + 1) + "the RLE data ends inside a run";
        return false;
    }
    return true; // Golly reads a missing '!' as the end of the data, and so do we
}

// Takes names, comments and an old-style rule from the lines above the header, then the header,
// then the data. Lines that are not '#' lines are passed over there.
bool read_rle(const std::vector<Line>& lines, size_t header, PatternFile& out, std::string& error) {
    out.format = FORMAT_RLE;
    std::string old_style_rule; // "#r", which the header's rule overrides
    for (size_t i = 0; i < header; ++i) {
        const std::string& s = lines[i].text;
        if (s.size() < 2 || s[0] != '#') continue;
        // The two characters of the tag are cut off, so "#C a glider" gives "a glider".
        const std::string body = trim(s.substr(2));
        if (s[1] == 'N')
            out.name = body;
        else if (s[1] == 'C' || s[1] == 'c')
            out.comments.push_back(body);
        else if (s[1] == 'r' && old_style_rule.empty())
            old_style_rule = body;
    }
    if (!parse_rle_header(lines[header], out, error)) return false;
    // This has to come before the data is read: read_rle_data looks at the rule to decide whether
    // LifeHistory's letters are allowed, also when the rule came from a "#r" line.
    if (out.rule.empty()) out.rule = old_style_rule;
    if (!read_rle_data(lines, header + 1, out, error)) return false;
    // The live cells of a LifeHistory pattern are a Life pattern.
    if (is_life_history(out.rule)) out.rule = "B3/S23";
    return true;
}

// What the first line that is not empty says a file is: Life 1.06, macrocell or neither.
PatternFormat format_of_first_line(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        const std::string s = trim(line.text);
        if (s.empty()) continue;
        std::string lower = s;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (lower.rfind("#life 1.06", 0) == 0) return FORMAT_LIFE106;
        if (s.rfind("[M2]", 0) == 0) return FORMAT_MACROCELL;
        // Only the first line that is not blank is examined; the same marker further down does not
        // change the format.
        break;
    }
    return FORMAT_TEXT;
}

// Live cells at plane positions, turned into a pattern over their bounding box at (0, 0).
bool pattern_of_cells(const std::vector<std::pair<long long, long long>>& cells, int line,
                      Pattern& out, std::string& error) {
    if (cells.empty()) {
        out = make_pattern(0, 0);
        return true;
    }
    // Only the shape survives, not its place in the plane: cells at (-3, 5) and (-1, 6) become (0,
    // 0) and (2, 1) in a 3 x 2 pattern.
    long long x0 = cells[0].first, x1 = x0, y0 = cells[0].second, y1 = y0;
    for (const auto& [x, y] : cells) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    // Differences of far apart cells may not fit in a long long: checked a side at a time.
    const bool narrow =
        x1 - x0 < MAX_READ_SIDE && y1 - y0 < MAX_READ_SIDE && x1 - x0 >= 0 && y1 - y0 >= 0;
    // narrow is tested first, so the product is formed only from sides of at most 1,000,000 and
    // cannot overflow.
    if (!narrow || (x1 - x0 + 1) * (y1 - y0 + 1) > MAX_READ_CELLS) {
        error = where(line, 1) + "the pattern is too large to read (its live cells span more " +
                "than " + std::to_string(MAX_READ_CELLS) + " cells)";
        return false;
    }
    out = make_pattern(int(x1 - x0 + 1), int(y1 - y0 + 1));
    // A cell listed twice is set twice to the same state, so duplicates do no harm.
    for (const auto& [x, y] : cells) set_pattern_cell(out, int(x - x0), int(y - y0), PAT_ON);
    return true;
}

// "#D", "#N", "#C" and "#R" lines of Life 1.06 and macrocell files.
void read_hash_line(const std::string& s, PatternFile& out) {
    // A lone '#' has no tag letter to look at; without this test s.substr(2) would throw for it.
    if (s.size() < 2) return;
    const std::string body = trim(s.substr(2));
    if (s[1] == 'N')
        out.name = body;
    else if (s[1] == 'R')
        out.rule = body;
    else if (s[1] == 'C' || s[1] == 'c' || s[1] == 'D')
        out.comments.push_back(body);
}

// Life 1.06: "#Life 1.06", then a live cell a line as "x y" (any integers, y growing down).
bool read_life106(const std::vector<Line>& lines, PatternFile& out, std::string& error) {
    out.format = FORMAT_LIFE106;
    std::vector<std::pair<long long, long long>> cells;
    bool header = true;
    // The last line's number, for the size error: that one concerns the whole pattern and not a
    // single line.
    int last = 1;
    for (const Line& line : lines) {
        const std::string s = trim(line.text);
        last = line.number;
        if (s.empty()) continue;
        // The first line that is not blank was already recognised by format_of_first_line, so it
        // is dropped unread, before the '#' test could take it for a comment.
        if (header) { // the "#Life 1.06" line
            header = false;
            continue;
        }
        if (s[0] == '#') {
            read_hash_line(s, out);
            continue;
        }
        std::istringstream fields(s);
        long long x = 0, y = 0;
        std::string extra;
        // A third field is refused as well as a missing one. The limit of 2^40 either way keeps
        // the differences taken in pattern_of_cells within 2^41, far inside a long long.
        if (!(fields >> x >> y) || (fields >> extra) || x < -(1LL << 40) || x > (1LL << 40) ||
            y < -(1LL << 40) || y > (1LL << 40)) {
            error = where(line.number, 1) + "expected a live cell as two whole numbers \"x y\"";
            return false;
        }
        // Caps the list itself: the bounding box is known only once all cells have been read.
        if (cells.size() >= size_t(MAX_READ_CELLS)) {
            error = where(line.number, 1) + "too many cells to read";
            return false;
        }
        cells.push_back({x, y});
    }
    return pattern_of_cells(cells, last, out.pattern, error);
}

// Macrocell: "[M2] ...", "#" lines, then nodes numbered from 1 in the order they come: 8 x 8
// leaves drawn as rows of '.' and '*' ended by '$' (level 3), and "level nw ne sw se" lines whose
// children are earlier nodes one level down (0: empty). The last node is the root, centred on the
// origin. Only two-state files (8 x 8 leaves) are read.
bool read_macrocell(const std::vector<Line>& lines, PatternFile& out, std::string& error) {
    out.format = FORMAT_MACROCELL;
    // A quadrant tree whose nodes may be shared: several parents can name the same child, so a
    // short file can describe a huge pattern.
    struct Node {
        int level = 0;
        size_t child[4] = {0, 0, 0, 0}; // a leaf keeps its rows' bits in bits instead
        uint64_t bits = 0;              // leaf: bit 8 * row + column
        long long population = 0;       // saturates at MAX_READ_CELLS + 1
    };
    // The empty node takes index 0, so that a node's number in the file, counted from 1, is also
    // its index in the vector.
    std::vector<Node> nodes(1); // node 0: empty, at any level
    bool header = true;
    int last = 1;
    for (const Line& line : lines) {
        const std::string s = trim(line.text);
        last = line.number;
        if (s.empty()) continue;
        if (header) {
            header = false;
            continue;
        }
        if (s[0] == '#') {
            read_hash_line(s, out);
            continue;
        }
        Node node;
        if (s[0] == '.' || s[0] == '*' || s[0] == '$') {
            node.level = 3;
            int row = 0, col = 0;
            for (size_t j = 0; j < s.size(); ++j) {
                if (s[j] == '$') {
                    // A row may end early, its other cells staying dead, and rows left out at the
                    // bottom are dead too.
                    ++row, col = 0;
                    continue;
                }
                if ((s[j] != '.' && s[j] != '*') || row >= 8 || col >= 8) {
                    error = where(line.number, int(j) + 1) +
                            (s[j] == '.' || s[j] == '*'
                                 ? std::string("a leaf is 8 x 8 cells")
                                 : "unexpected character " + quoted_char(s[j]) + " in a leaf");
                    return false;
                }
                if (s[j] == '*') {
                    // A '*' in row 1, column 2 sets bit 8 * 1 + 2 = 10; the walk below gets it
                    // back as 10 % 8 = 2 and 10 / 8 = 1.
                    node.bits |= uint64_t(1) << (8 * row + col);
                    ++node.population;
                }
                ++col;
            }
        } else {
            std::istringstream fields(s);
            long long level = 0, child[4] = {};
            std::string extra;
            if (!(fields >> level >> child[0] >> child[1] >> child[2] >> child[3]) ||
                (fields >> extra)) {
                error = where(line.number, 1) + "expected a node \"level nw ne sw se\" or a leaf";
                return false;
            }
            if (level == 1) {
                error = where(line.number, 1) +
                        "a multi-state macrocell file: only two-state patterns can be read";
                return false;
            }
            // Leaves are level 3, so the smallest node with children is level 4. At level 62 the
            // root reaches from -2^61 to 2^61 - 1, and the widest difference between two cells
            // still fits in a long long.
            if (level < 4 || level > 62) {
                error = where(line.number, 1) + "a node of level " + std::to_string(level) +
                        " (4 to 62 are read)";
                return false;
            }
            node.level = int(level);
            for (int q = 0; q < 4; ++q) {
                // The sign is tested before the cast to size_t. A child must already be in the
                // vector, so a node cannot contain itself and the walk is bound to end. 0 is
                // exempt from the level test because the empty node fits everywhere.
                if (child[q] < 0 || size_t(child[q]) >= nodes.size() ||
                    (child[q] != 0 && nodes[size_t(child[q])].level != level - 1)) {
                    error = where(line.number, 1) + "child " + std::to_string(child[q]) +
                            " is no node of level " + std::to_string(level - 1) + " given before";
                    return false;
                }
                node.child[q] = size_t(child[q]);
                // Shared children can multiply the population fourfold at each level. Clamping to
                // one above the limit prevents overflow and still shows that the limit was passed.
                node.population =
                    std::min(node.population + nodes[node.child[q]].population, MAX_READ_CELLS + 1);
            }
        }
        nodes.push_back(node);
    }
    // Only the empty node is there: a file with no nodes is an empty pattern, not an error.
    if (nodes.size() == 1) {
        out.pattern = make_pattern(0, 0);
        return true;
    }
    // The root's count is checked before the walk, as the walk adds a cell to the list for each
    // live one, shared nodes being visited once for every place they appear in.
    if (nodes.back().population > MAX_READ_CELLS) {
        error = where(last, 1) + "too many cells to read";
        return false;
    }
    // The live cells, found by walking down from the root through the nodes that hold any.
    std::vector<std::pair<long long, long long>> cells;
    const std::function<void(size_t, long long, long long)> walk = [&](size_t index, long long x,
                                                                       long long y) {
        const Node& node = nodes[index];
        // Skipping nodes without live cells keeps the walk in proportion to the live cells, not to
        // the area, which can be astronomically large.
        if (index == 0 || node.population == 0) return;
        if (node.level == 3) {
            for (int bit = 0; bit < 64; ++bit)
                if (node.bits >> bit & 1) cells.push_back({x + bit % 8, y + bit / 8});
            return;
        }
        // The side of a child: a level 4 node is 16 cells wide, so its children lie 8 apart. y
        // grows downwards, hence the two southern children get y + half.
        const long long half = 1LL << (node.level - 1);
        walk(node.child[0], x, y);
        walk(node.child[1], x + half, y);
        walk(node.child[2], x, y + half);
        walk(node.child[3], x + half, y + half);
    };
    // The root is the last node, placed with its centre at the origin: a lone leaf, level 3,
    // starts at (-4, -4) and reaches (3, 3).
    const long long half = 1LL << (nodes.back().level - 1);
    walk(nodes.size() - 1, -half, -half);
    return pattern_of_cells(cells, last, out.pattern, error);
}

// A picture: plaintext ('.' and 'O') or this program's block ('*', '.', '?', 'X'), with '!'
// comment lines and, for the program's own output, a leading "#" line and two closing ".".
bool read_picture(const std::vector<Line>& lines, PatternFile& out, std::string& error) {
    out.format = FORMAT_TEXT;
    // Pointers into lines, which does not change while they are in use; they keep the line numbers
    // at hand for error messages.
    std::vector<const Line*> rows;
    std::vector<std::string> cells;
    size_t end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& s = lines[i].text;
        if (!s.empty() && s[0] == '!') {
            out.format = FORMAT_CELLS;
            const std::string body = s.substr(1);
            if (body.compare(0, 5, "Name:") == 0)
                out.name = trim(body.substr(5));
            else
                out.comments.push_back(trim(body));
            continue;
        }
        // Blank and '#' lines are skipped only above the first row. Further down a blank line is
        // an empty row of the pattern, and a '#' is an unexpected character.
        if (rows.empty() && (trim(s).empty() || s[0] == '#')) continue;
        // Our own blocks end with the two lines "."; anything after them is another object.
        if (trim(s) == "." && i + 1 < lines.size() && trim(lines[i + 1].text) == ".") {
            // Both closing lines are passed over, so the check below starts behind them. Without
            // them end stays at the number of lines and the check finds nothing to do.
            end = i + 2;
            break;
        }
        rows.push_back(&lines[i]);
    }
    for (size_t i = end; i < lines.size(); ++i) {
        if (!trim(lines[i].text).empty()) {
            error = where(lines[i].number, 1) + "a second pattern follows the first";
            return false;
        }
    }
    while (!rows.empty() && trim(rows.back()->text).empty()) rows.pop_back();
    size_t width = 0;
    for (const Line* line : rows) {
        std::string s = line->text;
        // Blocks of several generations side by side: the first one is generation 0.
        const size_t sep = s.find(" ... ");
        // In "*.* ... .*." only "*.*" is kept. The blanks around the dots are part of the
        // separator, so dots within a row do not match it.
        if (sep != std::string::npos) s.resize(sep);
        // Only the right end is trimmed, as blanks on the left would shift the columns; they are
        // reported as unexpected. For a blank row the find gives npos, and npos + 1 is 0, which
        // leaves an empty string.
        s = s.substr(0, s.find_last_not_of(" \t") + 1);
        for (size_t j = 0; j < s.size(); ++j) {
            const char c = s[j];
            // '*' does not settle the format, but a letter O does: it marks plaintext even without
            // any '!' line.
            if (c == 'O' || c == 'o') out.format = FORMAT_CELLS;
            if (c != '.' && c != 'O' && c != 'o' && c != '*' && c != '?' && c != 'X') {
                error = where(line->number, int(j) + 1) + "unexpected character " + quoted_char(c) +
                        " in a pattern row";
                return false;
            }
        }
        // The widest row sets the width. Shorter rows are not padded; their missing cells keep the
        // state make_pattern gave them.
        width = std::max(width, s.size());
        cells.push_back(s);
    }
    if (width * cells.size() > size_t(MAX_READ_CELLS)) {
        error = where(1, 1) + "the pattern is too large to read";
        return false;
    }
    out.pattern = make_pattern(int(width), int(cells.size()));
    for (size_t y = 0; y < cells.size(); ++y) {
        for (size_t x = 0; x < cells[y].size(); ++x) {
            const char c = cells[y][x];
            // '?' and 'X' both become unknown. The characters were checked above, so what is left
            // for live is '*', 'O' and 'o'.
            const uint8_t v = c == '.' ? PAT_OFF : (c == '?' || c == 'X') ? PAT_UNKNOWN : PAT_ON;
            set_pattern_cell(out.pattern, int(x), int(y), v);
        }
    }
    return true;
}

} // namespace

// The lines carry no prefix of their own; as comments of a BlockText they get "#C " from rle_text
// or "! " from cells_text.
std::vector<std::string> object_comments(const ObjectInfo& info) {
    std::vector<std::string> lines;
    lines.push_back(std::string("kind: ") + object_kind_name(info.kind));
    lines.push_back("period: " + std::to_string(info.period));
    lines.push_back("displacement: dx " + std::to_string(info.dx) + ", dy " +
                    std::to_string(info.dy));
    if (!info.speed.empty()) lines.push_back("speed: " + info.speed);
    // Written only for an object that comes back as a transformed image of itself, with the
    // generations that takes.
    if (info.image != ORIENT_NONE) {
        lines.push_back(std::string("image: ") + orientation_name(info.image) + " after " +
                        std::to_string(info.image_period) + " generations");
    }
    std::string pops = "populations:";
    for (const int n : info.populations) pops += ' ' + std::to_string(n);
    lines.push_back(pops);
    lines.push_back("bbox: " + std::to_string(info.width) + " x " + std::to_string(info.height));
    lines.push_back("apgcode: " + info.apgcode);
    return lines;
}

// Name, comments, header and data, in that order: read_rle looks for names and comments only above
// the header. Only PAT_ON counts as live, so unknown cells come out dead and block_comments adds
// their number.
std::string rle_text(const Pattern& p, const BlockText& text) {
    std::string out;
    if (!text.name.empty()) out += "#N " + single_line(text.name) + "\n";
    for (const std::string& c : block_comments(p, text)) out += "#C " + single_line(c) + "\n";
    out += rle_header(p.width, p.height, text.rule);
    out +=
        rle_data(p.width, p.height, [&p](int x, int y) { return pattern_cell(p, x, y) == PAT_ON; });
    return out;
}

// Every row is written at full width, dead cells included, so the pattern's box survives being
// read back. The rule has no place in this output and is not written.
std::string cells_text(const Pattern& p, const BlockText& text) {
    std::string out;
    if (!text.name.empty()) out += "!Name: " + single_line(text.name) + "\n";
    for (const std::string& c : block_comments(p, text)) out += "! " + single_line(c) + "\n";
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) out += pattern_cell(p, x, y) == PAT_ON ? 'O' : '.';
        out += '\n';
    }
    return out;
}

// One object as a single line of JSON. Without info the fields that describe the object are left
// out, while name, rule, population and RLE are there in any case.
std::string jsonl_line(const Pattern& p, const BlockText& text, const ObjectInfo* info,
                       const JsonlExtras& extras) {
    // Fields in the order they were always written; nlohmann's writer escapes the strings.
    nlohmann::ordered_json line;
    line["name"] = text.name;
    line["rule"] = text.rule;
    if (info) {
        line["kind"] = object_kind_name(info->kind);
        line["period"] = info->period;
        line["dx"] = info->dx;
        line["dy"] = info->dy;
        // An object that does not move has no speed at all, rather than a speed of "".
        line["speed"] =
            info->speed.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(info->speed);
        line["image"] = orientation_name(info->image);
        line["image_period"] = info->image_period;
    }
    line["population"] = population(p);
    if (info) {
        line["populations"] = info->populations;
        line["bbox"] = {info->width, info->height};
        line["apgcode"] = info->apgcode;
        // Islands are listed only when there are at least two.
        if (extras.islands.size() > 1) line["islands"] = extras.islands;
    }
    const int unknown = unknown_count(p);
    if (unknown > 0) line["unknown_cells"] = unknown;
    // Name and comments are left out of the embedded RLE, as they would repeat the line's own
    // fields. The note on unknown cells still appears in it, because block_comments adds that from
    // the pattern itself.
    BlockText bare;
    bare.rule = text.rule;
    line["rle"] = rle_text(p, bare);
    if (!extras.census_rule.empty()) line["namespace"] = extras.census_rule;
    if (!extras.not_classified.empty()) line["not_classified"] = extras.not_classified;
    if (!extras.generations.empty()) line["generations"] = extras.generations;
    // Bytes that are not UTF-8 (a name taken from a file) become U+FFFD instead of an exception.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Lays the patterns out on a near-square grid of equal slots, each sized for the widest and the
// tallest pattern plus the gap, with each pattern at its slot's top left. A "#C" line gives each
// one's number, position and label.
std::string collect_rle(const std::vector<CollectEntry>& entries, const BlockText& text, int gap) {
    // At least one dead column and row between slots. It also keeps the slot sizes above 0 when
    // all patterns are empty, and the lambda below divides by them.
    gap = std::max(gap, 1);
    int cell_w = 0, cell_h = 0;
    for (const CollectEntry& e : entries) {
        cell_w = std::max(cell_w, e.pattern.width);
        cell_h = std::max(cell_h, e.pattern.height);
    }
    cell_w += gap;
    cell_h += gap;
    const int n = int(entries.size());
    // Five entries: the root is 2.24, so 3 columns, and (5 + 3 - 1) / 3 = 2 rows. With slots of 12
    // and a gap of 2 the area is 3 * 12 - 2 = 34 by 2 * 12 - 2 = 22.
    const int columns = std::max(1, int(std::ceil(std::sqrt(double(n)))));
    const int rows = (n + columns - 1) / columns;
    // The last column and row need no room after them.
    const int width = n == 0 ? 0 : std::min(n, columns) * cell_w - gap;
    const int height = n == 0 ? 0 : rows * cell_h - gap;

    std::string out;
    if (!text.name.empty()) out += "#N " + single_line(text.name) + "\n";
    for (const std::string& c : text.comments) out += "#C " + single_line(c) + "\n";
    for (int i = 0; i < n; ++i) {
        out += "#C " + std::to_string(i + 1) + " at " + std::to_string((i % columns) * cell_w) +
               ", " + std::to_string((i / columns) * cell_h) + ": " +
               single_line(entries[i].label) + "\n";
    }
    out += rle_header(width, height, text.rule);
    out += rle_data(width, height, [&](int x, int y) {
        const int col = x / cell_w, row = y / cell_h;
        const int i = row * columns + col;
        // The last row of slots may be partly empty: with five entries in 3 columns, slot 5 has no
        // entry to look up.
        if (col >= columns || i >= n) return false;
        // The position may lie in the gap or beyond a smaller pattern's box, so this relies on
        // pattern_cell not answering PAT_ON outside the pattern.
        return pattern_cell(entries[i].pattern, x % cell_w, y % cell_h) == PAT_ON;
    });
    return out;
}

// Names the format without reading the pattern: cells are not checked, and text that fits nothing
// else comes out as FORMAT_TEXT.
PatternFormat detect_pattern_format(const std::string& text) {
    const std::vector<Line> lines = split_lines(text);
    if (const PatternFormat first = format_of_first_line(lines); first != FORMAT_TEXT) return first;
    PatternFormat format = FORMAT_TEXT;
    bool rows = false;
    for (const Line& line : lines) {
        const std::string& s = line.text;
        if (!s.empty() && s[0] == '!') return FORMAT_CELLS;
        // Once a pattern row has been seen, later lines are no longer tried as an RLE header, but
        // a '!' line still decides for plaintext.
        if (!rows && (trim(s).empty() || s[0] == '#')) continue;
        if (!rows && is_rle_header(s)) return FORMAT_RLE;
        rows = true;
        if (s.find_first_of("Oo") != std::string::npos) format = FORMAT_CELLS;
    }
    return format;
}

bool read_pattern_text(const std::string& text, PatternFile& out, std::string& error) {
    // Nothing from an earlier read is left in out. A failed read may leave it partly filled, for
    // instance with a name, so it is of use only after true is returned.
    out = PatternFile{};
    const std::vector<Line> lines = split_lines(text);
    switch (format_of_first_line(lines)) {
    case FORMAT_LIFE106:
        return read_life106(lines, out, error);
    case FORMAT_MACROCELL:
        return read_macrocell(lines, out, error);
    default:
        break;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& s = lines[i].text;
        // Comments may stand above an RLE header, so they are skipped to find it. Only the first
        // other line can be the header; if it is not, the whole text goes to read_picture, which
        // takes blank text as an empty pattern.
        if (trim(s).empty() || s[0] == '#' || s[0] == '!') continue;
        if (is_rle_header(s)) return read_rle(lines, i, out, error);
        break;
    }
    return read_picture(lines, out, error);
}

bool read_pattern_file(const std::string& path, PatternFile& out, std::string& error) {
    // Opened as binary so that the line breaks reach split_lines as they are in the file, the same
    // on every platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Cannot open \u201c" + path + "\u201d";
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (!read_pattern_text(buffer.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}
