// SPDX-License-Identifier: MIT
// Well-known objects of Conway's Life drawn as pictures, with what they are: shared by the tests
// of the classification and of the pattern formats.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "files/pattern.h"
#include "tests/support/life.h"
#include "tests/support/pattern_cells.h"

struct KnownObject {
    const char* name;
    std::vector<std::string> picture; // '*' ON
    const char* apgcode;
    const char* kind;
    int period;
    const char* speed;
};

inline const std::vector<KnownObject>& known_objects() {
    static const std::vector<KnownObject> objects = {
        {"block", {"**", "**"}, "xs4_33", "still life", 1, ""},
        {"beehive", {".**.", "*..*", ".**."}, "xs6_696", "still life", 1, ""},
        {"boat", {"**.", "*.*", ".*."}, "xs5_253", "still life", 1, ""},
        {"ship", {"**.", "*.*", ".**"}, "xs6_356", "still life", 1, ""},
        {"loaf", {".**.", "*..*", ".*.*", "..*."}, "xs7_2596", "still life", 1, ""},
        {"tub", {".*.", "*.*", ".*."}, "xs4_252", "still life", 1, ""},
        {"blinker", {"***"}, "xp2_7", "oscillator", 2, ""},
        {"toad", {".***", "***."}, "xp2_7e", "oscillator", 2, ""},
        {"beacon", {"**..", "**..", "..**", "..**"}, "xp2_318c", "oscillator", 2, ""},
        // The census name of the pulsar runs over three strips of five rows; "co9nas0san9oc"
        // is its first strip.
        {"pulsar",
         {"..***...***..", ".............", "*....*.*....*", "*....*.*....*", "*....*.*....*",
          "..***...***..", ".............", "..***...***..", "*....*.*....*", "*....*.*....*",
          "*....*.*....*", ".............", "..***...***.."},
         "xp3_co9nas0san9oczgoldlo0oldlogz1047210127401",
         "oscillator",
         3,
         ""},
        {"pentadecathlon",
         {"..*....*..", "**.****.**", "..*....*.."},
         "xp15_4r4z4r4",
         "oscillator",
         15,
         ""},
        {"glider", {".*.", "..*", "***"}, "xq4_153", "spaceship", 4, "c/4 diagonal"},
        {"lightweight spaceship",
         {".*..*", "*....", "*...*", "****."},
         "xq4_6frc",
         "spaceship",
         4,
         "c/2 orthogonal"},
        {"middleweight spaceship",
         {"...*..", ".*...*", "*.....", "*....*", "*****."},
         "xq4_27dee6",
         "spaceship",
         4,
         "c/2 orthogonal"},
        {"heavyweight spaceship",
         {"...**..", ".*....*", "*......", "*.....*", "******."},
         "xq4_27deee6",
         "spaceship",
         4,
         "c/2 orthogonal"},
    };
    return objects;
}

// The pattern of a set of live cells, boxed tightly at their place on the plane.
inline Pattern pattern_of(const CellSet& cells) {
    if (cells.empty()) return {};
    int top = cells.begin()->first, bottom = top, left = cells.begin()->second, right = left;
    for (const auto& [r, c] : cells) {
        top = std::min(top, r);
        bottom = std::max(bottom, r);
        left = std::min(left, c);
        right = std::max(right, c);
    }
    Pattern p = make_pattern(right - left + 1, bottom - top + 1);
    p.left = left;
    p.top = top;
    for (const auto& [r, c] : cells) set_pattern_cell(p, c - left, r - top, PAT_ON);
    return p;
}
