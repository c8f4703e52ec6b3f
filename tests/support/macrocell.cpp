// SPDX-License-Identifier: MIT
#include "tests/support/macrocell.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Builds each node's full cell set from earlier ones, so the last line read holds the whole
// pattern. out is changed only on success.
bool read_macrocell(const std::string& path, MacrocellCells& out) {
    std::ifstream in(path);
    if (!in) return false;
    // Entry 0 is the empty node, so the file's node numbers, which start at 1, index this list
    // directly.
    std::vector<std::pair<int, MacrocellCells>> nodes(1);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '[' || line[0] == '#') continue;
        MacrocellCells cells;
        // '$' ends a row and trailing dead cells may be missing: "$.*$" is the single cell (1, 1).
        if (line[0] == '.' || line[0] == '*' || line[0] == '$') {
            int r = 0, c = 0;
            for (char ch : line) {
                if (ch == '$') {
                    ++r, c = 0;
                } else {
                    if (ch == '*') cells.insert({r, c});
                    ++c;
                }
            }
            nodes.push_back({3, cells});
            continue;
        }
        std::istringstream fields(line);
        int level;
        size_t child[4];
        if (!(fields >> level >> child[0] >> child[1] >> child[2] >> child[3])) return false;
        // At level 4 half is 8, so ne moves 8 columns and sw 8 rows.
        const int half = 1 << (level - 1);
        const int dr[4] = {0, 0, half, half}, dc[4] = {0, half, 0, half};
        for (int q = 0; q < 4; ++q) {
            if (child[q] >= nodes.size()) return false;
            for (auto [r, c] : nodes[child[q]].second) cells.insert({r + dr[q], c + dc[q]});
        }
        nodes.push_back({level, cells});
    }
    out.clear();
    // A file without nodes is an empty pattern, not an error.
    if (nodes.size() == 1) return true;
    const int half = 1 << (nodes.back().first - 1);
    for (auto [r, c] : nodes.back().second) out.insert({r - half, c - half});
    return true;
}
