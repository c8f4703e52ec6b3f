// SPDX-License-Identifier: MIT
// Patterns in the field's file formats: RLE, plaintext (.cells) and one JSON object a line,
// written so that each block stands alone in Golly; a collection of objects laid out on a grid;
// and a reader that tells RLE, plaintext and this program's own '*' '.' '?' blocks apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/object_info.h"
#include "files/pattern.h"

// What a written block says about the object besides its cells; every field may be empty.
struct BlockText {
    std::string name;                  // "#N" / "!Name:" line
    std::string rule;                  // the rule as written in the header, e.g. "B3/S23"
    std::vector<std::string> comments; // "#C" / "!" lines, without the prefix
};

// The comment lines that describe a classified object, in this order: "kind: spaceship",
// "period: 4", "displacement: dx 1, dy 1", "speed: c/4 diagonal" (moving objects),
// "image: flip-fwd-diag after 2 generations" (glide-reflective, flipping), "populations: 5 5 5 5",
// "bbox: 3 x 3", "apgcode: xq4_153".
std::vector<std::string> object_comments(const ObjectInfo& info);

// RLE of the whole box: "#N", "#C" lines, "x = W, y = H, rule = R" (", rule = R" only when a
// rule is given), data lines of at most 70 characters, '!'. Unknown cells are written dead and a
// comment line says how many there were. Every line ends with '\n'.
std::string rle_text(const Pattern& p, const BlockText& text);
// Plaintext: "!Name: name", a "!" line per comment, then one row of '.' and 'O' per box row.
std::string cells_text(const Pattern& p, const BlockText& text);
// What a JSON line says besides the block and its classification; empty fields are left out.
struct JsonlExtras {
    std::string census_rule;              // "namespace": the census the apgcode belongs to
    std::string not_classified;           // why a complete pattern is no object
    std::vector<std::string> islands;     // "islands": each island's apgcode, when several
    std::vector<std::string> generations; // "generations": the RLE of each generation
};

// One JSON object and '\n': "name", "rule", the fields of the classification when info is given
// ("kind", "period", "dx", "dy", "speed" (null for an object that does not move), "image",
// "image_period"), "population" (the ON cells of p), then "populations", "bbox" as
// [width, height], "apgcode" and "islands", "unknown_cells" when p has any, "rle" (the block's
// header and data as one string), and the extras.
std::string jsonl_line(const Pattern& p, const BlockText& text, const ObjectInfo* info,
                       const JsonlExtras& extras = {});

// One object of a collection.
struct CollectEntry {
    Pattern pattern;   // its box is what is laid out
    std::string label; // said in the collection's comment line for it, e.g. its apgcode
};
// All entries in one RLE pattern, in rows of ceil(sqrt(n)) entries, each entry at the top left
// of a cell as large as the largest entry plus `gap` empty rows and columns; a "#C" line per
// entry gives its number, position (column, row) and label.
std::string collect_rle(const std::vector<CollectEntry>& entries, const BlockText& text,
                        int gap = 10);

enum PatternFormat : uint8_t {
    FORMAT_RLE = 0,
    FORMAT_CELLS = 1,     // plaintext with '!' comments, 'O' or '*' live
    FORMAT_TEXT = 2,      // this program's block: '*', '.', '?', 'X', ended by two "." lines
    FORMAT_LIFE106 = 3,   // "#Life 1.06" and a live cell "x y" a line
    FORMAT_MACROCELL = 4, // "[M2]" and the nodes of a quadtree (two-state files only)
};

// What a pattern file holds.
struct PatternFile {
    PatternFormat format = FORMAT_RLE;
    Pattern pattern;                   // the box as declared (RLE) or drawn, at (0, 0)
    std::string rule;                  // the RLE header's rule, "" when none
    std::string name;                  // "#N" or "!Name:"
    std::vector<std::string> comments; // "#C" / "#c" or "!" lines, without the prefix
};

// The format of a text as the reader will take it: Life 1.06 or macrocell by their first line,
// RLE when an "x = " header comes before any picture row, plaintext when it has '!' lines or 'O'
// cells, else this program's block.
PatternFormat detect_pattern_format(const std::string& text);
// Reads RLE, plaintext, Life 1.06, macrocell or this program's text block, telling them apart
// from the content. Life 1.06 and macrocell patterns are read over the bounding box of their
// live cells, and their rule comes from a "#R" line.
// RLE of the LifeHistory rule is read as the Life pattern it records (states 1, 3 and 5 live, the
// others dead; the rule then reads B3/S23); RLE of other multi-state rules is refused.
// On failure `error` is "line L, column C: what is wrong" (1-based).
bool read_pattern_text(const std::string& text, PatternFile& out, std::string& error);
// The same from a file; the error then begins with the file name: "name: line 3, column 7: ...".
bool read_pattern_file(const std::string& path, PatternFile& out, std::string& error);
