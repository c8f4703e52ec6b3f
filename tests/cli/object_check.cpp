// SPDX-License-Identifier: MIT
// Checks the objects that quorvex-cli wrote, with a reader and a Life (B3/S23) stepper of its own
// that share no code with the program: each generation-0 pattern, run for one period on an
// unbounded plane, must come back to itself moved by the given offset. Objects written as RLE,
// plaintext or JSON lines must also keep what their comments or fields say (period, displacement,
// populations, bounding box), the header and data lines of their RLE must stay within 70
// characters, and the other generations written must be generation 0 run on. With --golly, Golly in
// batch mode reads each block as written and runs it too. Prints one line per object, its trimmed
// generation-0 shape (for comparing runs and formats) or, with --canonical, the smallest shape over
// its phases and orientations (equal for objects that are the same up to moves, rotations,
// reflections and phase), and exits 1 on the first object that is wrong.
//   object_check DX DY PERIOD FILE [--golly] [--canonical]
//   object_check collect FILE [--golly]     the shapes of the entries of a --collect pattern
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/macrocell.h"

namespace {

using Cells = std::set<std::pair<int, int>>; // (row, column) of the ON cells

Cells step(const Cells& on) {
    std::set<std::pair<int, int>> candidates;
    for (auto [r, c] : on)
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) candidates.insert({r + dr, c + dc});
    Cells next;
    for (auto [r, c] : candidates) {
        int n = 0;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc)
                if ((dr != 0 || dc != 0) && on.count({r + dr, c + dc})) ++n;
        bool alive = on.count({r, c}) != 0;
        if (n == 3 || (alive && n == 2)) next.insert({r, c});
    }
    return next;
}

Cells stepped(Cells on, int generations) {
    for (int g = 0; g < generations; ++g) on = step(on);
    return on;
}

Cells moved(const Cells& on, int dr, int dc) {
    Cells out;
    for (auto [r, c] : on) out.insert({r + dr, c + dc});
    return out;
}

// Moved so that its top row and left column are 0.
Cells normalised(const Cells& on) {
    if (on.empty()) return on;
    int top = INT_MAX, left = INT_MAX;
    for (auto [r, c] : on) top = std::min(top, r), left = std::min(left, c);
    return moved(on, -top, -left);
}

// The trimmed shape as rows of '*' and '.', each ended by '/'.
std::string shape_of(const Cells& on) {
    const Cells n = normalised(on);
    int bottom = -1, right = -1;
    for (auto [r, c] : n) bottom = std::max(bottom, r), right = std::max(right, c);
    std::string shape;
    for (int r = 0; r <= bottom; ++r) {
        for (int c = 0; c <= right; ++c) shape += n.count({r, c}) ? '*' : '.';
        shape += '/';
    }
    return shape;
}

// The smallest shape over the phases of one period and the 8 orientations: equal for the same
// object up to moves, rotations, reflections and phase.
std::string canonical_shape(const Cells& on, int period) {
    std::string best;
    Cells phase = on;
    for (int p = 0; p < std::max(period, 1); ++p, phase = step(phase)) {
        for (int o = 0; o < 8; ++o) {
            Cells image;
            for (auto [r, c] : phase) {
                const int a = o & 1 ? c : r, b = o & 1 ? r : c;
                image.insert({o & 2 ? -a : a, o & 4 ? -b : b});
            }
            const std::string shape = shape_of(image);
            if (best.empty() || shape < best) best = shape;
        }
    }
    return best;
}

bool print_canonical = false;

[[noreturn]] void die(const std::string& message) {
    std::cerr << message << "\n";
    std::exit(1);
}

// One pattern as written: its cells and what its comments (or JSON fields) say.
struct Block {
    std::string name;
    std::string rule;
    std::string text;   // the block as written (RLE or plaintext), for Golly
    std::string suffix; // ".rle" or ".cells"
    int width = -1, height = -1;
    Cells on;
    bool has_fields = false;
    int period = 0, dx = 0, dy = 0;
    std::vector<int> populations;
    int bbox_w = -1, bbox_h = -1;
    std::vector<Block> generations; // jsonl: the "generations" field
};

std::vector<int> numbers_in(const std::string& s) {
    std::vector<int> out;
    std::string digits;
    for (size_t i = 0; i <= s.size(); ++i) {
        const char c = i < s.size() ? s[i] : ' ';
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && digits.empty())) {
            digits += c;
        } else {
            if (!digits.empty() && digits != "-") out.push_back(std::stoi(digits));
            digits.clear();
        }
    }
    return out;
}

// "#C key: value" lines of an RLE block, "! key: value" lines of a plaintext block.
void read_comment(Block& b, const std::string& body) {
    const size_t colon = body.find(": ");
    if (colon == std::string::npos) return;
    const std::string key = body.substr(0, colon);
    if (key != "period" && key != "displacement" && key != "populations" && key != "bbox") return;
    const std::vector<int> n = numbers_in(body.substr(colon + 2));
    if (key == "period" && n.size() == 1) b.period = n[0], b.has_fields = true;
    if (key == "displacement" && n.size() == 2) b.dx = n[0], b.dy = n[1];
    if (key == "populations") b.populations = n;
    if (key == "bbox" && n.size() == 2) b.bbox_w = n[0], b.bbox_h = n[1];
}

// RLE blocks: comment lines, "x = W, y = H, rule = R", data up to '!'.
std::vector<Block> read_rle_blocks(const std::vector<std::string>& lines) {
    std::vector<Block> blocks;
    Block b;
    bool in_data = false;
    int x = 0, y = 0, count = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Comment lines hold names such as apgcodes, which can be longer.
        if (line.size() > 70 && (in_data || line[0] != '#'))
            die("line " + std::to_string(i + 1) + " is longer than 70 characters: " + line);
        if (line.empty() && !in_data) continue;
        b.text += line + "\n";
        if (!in_data) {
            if (line.rfind("#N ", 0) == 0) {
                b.name = line.substr(3);
            } else if (line.rfind("#C ", 0) == 0) {
                read_comment(b, line.substr(3));
            } else if (line.rfind("x = ", 0) == 0) {
                if (std::sscanf(line.c_str(), "x = %d, y = %d", &b.width, &b.height) != 2)
                    die("line " + std::to_string(i + 1) + ": a bad header: " + line);
                const size_t rule = line.find(", rule = ");
                if (rule != std::string::npos) b.rule = line.substr(rule + 9);
                in_data = true;
                x = y = count = 0;
            } else {
                die("line " + std::to_string(i + 1) + ": not RLE: " + line);
            }
            continue;
        }
        for (const char c : line) {
            if (std::isdigit(static_cast<unsigned char>(c))) {
                count = count * 10 + (c - '0');
                continue;
            }
            const int n = count == 0 ? 1 : count;
            count = 0;
            if (c == 'b') {
                x += n;
            } else if (c == 'o') {
                for (int k = 0; k < n; ++k) b.on.insert({y, x++});
            } else if (c == '$') {
                y += n, x = 0;
            } else if (c == '!') {
                in_data = false;
                break;
            } else {
                die("line " + std::to_string(i + 1) + ": unexpected '" + c + "' in RLE data");
            }
            if (x > b.width || y >= b.height)
                die("line " + std::to_string(i + 1) + ": the data leaves the box x = " +
                    std::to_string(b.width) + ", y = " + std::to_string(b.height));
        }
        if (!in_data) {
            b.suffix = ".rle";
            blocks.push_back(b);
            b = Block{};
        }
    }
    if (in_data) die("the last RLE block has no '!'");
    return blocks;
}

// Plaintext blocks: "!Name: ...", "!" comments, then rows of '.' and 'O'.
std::vector<Block> read_cells_blocks(const std::vector<std::string>& lines) {
    std::vector<Block> blocks;
    Block b;
    int row = 0;
    bool rows = false;
    const auto finish = [&] {
        if (!b.text.empty()) {
            b.suffix = ".cells";
            blocks.push_back(b);
        }
        b = Block{};
        row = 0;
        rows = false;
    };
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '!') {
            if (rows || line.rfind("!Name:", 0) == 0) {
                if (rows || !b.text.empty()) finish();
            }
            if (line.rfind("!Name: ", 0) == 0)
                b.name = line.substr(7);
            else
                read_comment(b, line.substr(line.size() > 1 && line[1] == ' ' ? 2 : 1));
            b.text += line + "\n";
            continue;
        }
        rows = true;
        b.text += line + "\n";
        for (size_t c = 0; c < line.size(); ++c) {
            if (line[c] == 'O')
                b.on.insert({row, int(c)});
            else if (line[c] != '.')
                die("unexpected '" + std::string(1, line[c]) + "' in " + line);
        }
        b.width = std::max(b.width, int(line.size()));
        b.height = ++row;
    }
    finish();
    return blocks;
}

// The JSON string that follows "key":, unescaped; "" when there is none.
std::string json_string_at(const std::string& line, size_t& i) {
    std::string out;
    if (i >= line.size() || line[i] != '"') return out;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            out += line[i] == 'n' ? '\n' : line[i];
        } else {
            out += line[i];
        }
    }
    ++i;
    return out;
}

size_t json_value(const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\":");
    return at == std::string::npos ? std::string::npos : at + key.size() + 3;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

Block rle_block(const std::string& rle) {
    std::vector<Block> blocks = read_rle_blocks(split_lines(rle));
    if (blocks.size() != 1) die("a JSON rle field does not hold one RLE block: " + rle);
    return blocks[0];
}

std::vector<Block> read_jsonl_blocks(const std::vector<std::string>& lines) {
    std::vector<Block> blocks;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (line.front() != '{' || line.back() != '}') die("not a JSON object: " + line);
        size_t at = json_value(line, "rle");
        if (at == std::string::npos) die("no rle field: " + line);
        Block b = rle_block(json_string_at(line, at));
        if ((at = json_value(line, "name")) != std::string::npos) b.name = json_string_at(line, at);
        if ((at = json_value(line, "period")) != std::string::npos) {
            b.has_fields = true;
            b.period = std::atoi(line.c_str() + at);
            b.dx = std::atoi(line.c_str() + json_value(line, "dx"));
            b.dy = std::atoi(line.c_str() + json_value(line, "dy"));
            at = json_value(line, "populations");
            b.populations = numbers_in(line.substr(at, line.find(']', at) - at));
            at = json_value(line, "bbox");
            const std::vector<int> box = numbers_in(line.substr(at, line.find(']', at) - at));
            if (box.size() == 2) b.bbox_w = box[0], b.bbox_h = box[1];
        }
        if ((at = json_value(line, "generations")) != std::string::npos) {
            for (++at; at < line.size() && line[at] == '"';) {
                b.generations.push_back(rle_block(json_string_at(line, at)));
                if (at < line.size() && line[at] == ',') ++at;
            }
        }
        blocks.push_back(b);
    }
    return blocks;
}

// This program's own blocks, each ended by two "." lines (on standard output each begins with
// "#"); with all generations written, generation 0 is the first block of each row.
std::vector<Block> read_text_blocks(const std::vector<std::string>& lines) {
    std::vector<Block> blocks;
    std::vector<std::string> rows;
    int dots = 0;
    for (const std::string& line : lines) {
        if (line == "#") continue;
        if (line == ".") {
            if (++dots == 2) {
                dots = 0;
                Block b;
                for (size_t r = 0; r < rows.size(); ++r) {
                    const std::string gen0 = rows[r].substr(0, rows[r].find(' '));
                    for (size_t c = 0; c < gen0.size(); ++c) {
                        if (gen0[c] == '*')
                            b.on.insert({int(r), int(c)});
                        else if (gen0[c] != '.')
                            die("object " + std::to_string(blocks.size() + 1) +
                                ": undecided cell '" + gen0[c] + "'");
                    }
                }
                blocks.push_back(b);
                rows.clear();
            }
            continue;
        }
        if (dots == 1) rows.push_back("."); // a one-column object's row of a single OFF cell
        dots = 0;
        rows.push_back(line);
    }
    return blocks;
}

std::vector<Block> read_blocks(const std::string& path) {
    std::ifstream in(path);
    if (!in) die("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<std::string> lines = split_lines(text.str());
    for (const std::string& line : lines) {
        if (line.empty() || line == "#") continue;
        if (line[0] == '{') return read_jsonl_blocks(lines);
        if (line[0] == '!') return read_cells_blocks(lines);
        if (line.rfind("#N", 0) == 0 || line.rfind("#C", 0) == 0 || line.rfind("x = ", 0) == 0)
            return read_rle_blocks(lines);
        break;
    }
    return read_text_blocks(lines);
}

// ---- Golly ----

std::string scratch_dir;

// What Golly makes of the block's text after `generations` generations, in Golly's coordinates.
Cells golly_run(const Block& b, int generations) {
    if (scratch_dir.empty()) {
        char name[] = "/tmp/qrv-object-check-XXXXXX";
        if (!mkdtemp(name)) die("no scratch directory");
        scratch_dir = name;
        std::atexit([] {
            const std::string command = "rm -rf '" + scratch_dir + "'";
            if (std::system(command.c_str()) != 0) return;
        });
    }
    const std::string in = scratch_dir + "/in" + b.suffix;
    const std::string out = scratch_dir + "/out.mc";
    std::ofstream(in) << b.text;
    std::remove(out.c_str());
    const std::string command = "bgolly -a HashLife -q -q -m " + std::to_string(generations) +
                                " -o '" + out + "' '" + in + "' > /dev/null 2>&1";
    Cells cells;
    if (std::system(command.c_str()) != 0 || !read_macrocell(out, cells))
        die("bgolly cannot read or run:\n" + b.text);
    return cells;
}

// Golly reads the block as this reader does, and it comes back moved after the period.
void check_with_golly(const Block& b, int dx, int dy, int period) {
    const Cells start = golly_run(b, 0);
    if (normalised(start) != normalised(b.on))
        die("Golly reads another pattern than this reader:\n" + b.text);
    if (golly_run(b, period) != moved(start, dy, dx))
        die("under Golly the object does not return moved by (" + std::to_string(dx) + ", " +
            std::to_string(dy) + ") after " + std::to_string(period) + " generations:\n" + b.text);
}

// ---- checks ----

// "xq4_153, generation 2 of 4" -> 2; -1 when the name names no generation.
int generation_in_name(const std::string& name) {
    const size_t at = name.rfind(", generation ");
    return at == std::string::npos ? -1 : std::atoi(name.c_str() + at + 13);
}

void check_object(const Block& b, int number, int dx, int dy, int period, bool golly) {
    const std::string which = "object " + std::to_string(number) + " (" + shape_of(b.on) + ")";
    if (b.on.empty() || stepped(b.on, period) != moved(b.on, dy, dx))
        die(which + " does not return to itself moved by (" + std::to_string(dx) + ", " +
            std::to_string(dy) + ") after " + std::to_string(period) + " generations");
    if (!b.rule.empty() && b.rule != "B3/S23") die(which + ": rule " + b.rule);
    if (b.has_fields) {
        if (b.period < 1 || period % b.period != 0 ||
            stepped(b.on, b.period) != moved(b.on, b.dy, b.dx))
            die(which + " does not return to itself moved by its displacement (" +
                std::to_string(b.dx) + ", " + std::to_string(b.dy) + ") after its period " +
                std::to_string(b.period));
        for (int p = 1; p < b.period; ++p)
            if (normalised(stepped(b.on, p)) == normalised(b.on))
                die(which + ": its period is " + std::to_string(p) + ", not " +
                    std::to_string(b.period));
        std::vector<int> populations;
        for (int p = 0; p < b.period; ++p) populations.push_back(int(stepped(b.on, p).size()));
        if (populations != b.populations) die(which + ": populations as written are wrong");
        const std::string shape = shape_of(b.on);
        const int h = int(std::count(shape.begin(), shape.end(), '/'));
        const int w = h == 0 ? 0 : int(shape.find('/'));
        if (w != b.bbox_w || h != b.bbox_h) die(which + ": the bbox as written is wrong");
    }
    // This program's own text blocks are not a format of Golly's.
    if (golly && !b.text.empty()) {
        check_with_golly(b, b.has_fields ? b.dx : dx, b.has_fields ? b.dy : dy,
                         b.has_fields ? b.period : period);
    }
}

int check_objects(int dx, int dy, int period, const std::string& path, bool golly) {
    const std::vector<Block> blocks = read_blocks(path);
    int objects = 0;
    const Block* gen0 = nullptr;
    for (const Block& b : blocks) {
        // The other generations of an object written with all generations: generation 0 run on,
        // in the same window.
        const int g = generation_in_name(b.name);
        if (g > 0) {
            if (gen0 == nullptr || stepped(gen0->on, g) != b.on)
                die("object " + std::to_string(objects) + ": generation " + std::to_string(g) +
                    " is not generation 0 run on:\n" + b.text);
            continue;
        }
        gen0 = &b;
        ++objects;
        check_object(b, objects, dx, dy, period, golly);
        for (size_t k = 1; k < b.generations.size(); ++k)
            if (stepped(b.generations[0].on, int(k)) != b.generations[k].on)
                die("object " + std::to_string(objects) + ": generation " + std::to_string(k) +
                    " is not generation 0 run on");
        std::cout << (print_canonical ? canonical_shape(b.on, period) : shape_of(b.on)) << "\n";
    }
    return 0;
}

// A --collect pattern: "#C N at X, Y: label" per entry; each entry is the cells of its place
// on the grid, which reaches to the next place to the right and below.
int check_collection(const std::string& path, bool golly) {
    const std::vector<Block> blocks = read_blocks(path);
    if (blocks.size() != 1 || blocks[0].suffix != ".rle") die(path + ": not one RLE pattern");
    const Block& b = blocks[0];
    std::vector<std::pair<int, int>> places; // (x, y)
    std::set<int> xs, ys;
    for (const std::string& line : split_lines(b.text)) {
        int n = 0, x = 0, y = 0;
        if (std::sscanf(line.c_str(), "#C %d at %d, %d:", &n, &x, &y) == 3) {
            if (n != int(places.size()) + 1) die("entry " + std::to_string(n) + " out of order");
            places.push_back({x, y});
            xs.insert(x), ys.insert(y);
        }
    }
    // Each cell belongs to the place at the nearest listed column and row at or before it.
    std::map<std::pair<int, int>, Cells> entries;
    for (auto [r, c] : b.on) {
        const auto x = xs.upper_bound(c), y = ys.upper_bound(r);
        if (x == xs.begin() || y == ys.begin()) die("a cell before every entry");
        entries[{*std::prev(x), *std::prev(y)}].insert({r, c});
    }
    for (auto [x, y] : places) {
        const Cells& entry = entries[{x, y}];
        if (entry.empty())
            die("entry at " + std::to_string(x) + ", " + std::to_string(y) + " is empty");
        std::cout << shape_of(entry) << "\n";
    }
    if (entries.size() != places.size()) die("cells outside every entry");
    if (golly && normalised(golly_run(b, 0)) != normalised(b.on))
        die("Golly reads another pattern than this reader");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool golly = false;
    int args = argc;
    for (; args > 1; --args) {
        const std::string flag = argv[args - 1];
        if (flag == "--golly")
            golly = true;
        else if (flag == "--canonical")
            print_canonical = true;
        else
            break;
    }
    if (args == 3 && std::string(argv[1]) == "collect") return check_collection(argv[2], golly);
    if (args != 5) {
        std::cerr << "usage: object_check DX DY PERIOD FILE [--golly] [--canonical]\n"
                     "       object_check collect FILE [--golly]\n";
        return 2;
    }
    return check_objects(std::stoi(argv[1]), std::stoi(argv[2]), std::stoi(argv[3]), argv[4],
                         golly);
}
