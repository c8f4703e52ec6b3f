// Checks the objects that quorvex-cli wrote: each generation-0 pattern, run for one period under
// Life (B3/S23) on an unbounded plane, must come back to itself moved by the given offset.
// Prints one line per object in a normalised form (for comparing runs) and exits 1 on the first
// object that does not.
//   object_check DX DY PERIOD FILE
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

Cells moved(const Cells& on, int dr, int dc) {
    Cells out;
    for (auto [r, c] : on) out.insert({r + dr, c + dc});
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: object_check DX DY PERIOD FILE\n";
        return 2;
    }
    int dx = std::stoi(argv[1]), dy = std::stoi(argv[2]), period = std::stoi(argv[3]);
    std::ifstream in(argv[4]);
    std::string line;
    std::vector<std::string> rows;
    int objects = 0;
    auto finish_object = [&]() -> bool {
        Cells on;
        std::string shape;
        for (size_t r = 0; r < rows.size(); ++r) {
            // With all generations written, generation 0 is the first block.
            std::string gen0 = rows[r].substr(0, rows[r].find(' '));
            for (size_t c = 0; c < gen0.size(); ++c) {
                if (gen0[c] == '*')
                    on.insert({static_cast<int>(r), static_cast<int>(c)});
                else if (gen0[c] != '.') {
                    std::cerr << "object " << objects + 1 << ": undecided cell '" << gen0[c]
                              << "'\n";
                    return false;
                }
            }
            shape += gen0 + "/";
        }
        Cells later = on;
        for (int g = 0; g < period; ++g) later = step(later);
        if (on.empty() || later != moved(on, dy, dx)) {
            std::cerr << "object " << objects + 1 << " (" << shape
                      << ") does not return to itself moved by (" << dx << ", " << dy << ") after "
                      << period << " generations\n";
            return false;
        }
        std::cout << shape << "\n";
        ++objects;
        rows.clear();
        return true;
    };
    // Objects end with two lines "."; on standard output each begins with "#".
    int dots = 0;
    while (std::getline(in, line)) {
        if (line == "#") continue;
        if (line == ".") {
            if (++dots == 2) {
                dots = 0;
                if (!finish_object()) return 1;
            }
            continue;
        }
        if (dots == 1) rows.push_back("."); // a one-column object's row of a single OFF cell
        dots = 0;
        rows.push_back(line);
    }
    return 0;
}
