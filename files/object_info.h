// SPDX-License-Identifier: MIT
// What a found object is: kind, true period, displacement and speed, populations, bounding box
// and its apgcode (the canonical name of the field's object census); and the keys and the set
// with which repeated objects are recognised.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/pattern.h"
#include "files/pattern_step.h"

enum ObjectKind : uint8_t {
    KIND_STILL_LIFE = 0,
    KIND_OSCILLATOR = 1,
    KIND_SPACESHIP = 2,
    KIND_GLIDE_REFLECTIVE = 3, // a spaceship whose search found it as its reflected/rotated image
    KIND_FLIPPING = 4,         // an oscillator whose search found it as its reflected/rotated image
};

// "still life", "oscillator", "spaceship", "glide-reflective spaceship", "flipping oscillator".
const char* object_kind_name(ObjectKind kind);

// What the search asked for; both fields are optional (0 / none when not known). The move is
// not needed: the stepper finds the true displacement.
struct ObjectHints {
    int period = 0;                      // generations the search closed the object after
    Orientation transform = ORIENT_NONE; // the search's translation transform
};

struct ObjectInfo {
    ObjectKind kind = KIND_STILL_LIFE;
    int period = 1;                  // smallest generation count after which it is itself, moved
    int dx = 0;                      // columns moved right per period
    int dy = 0;                      // rows moved down per period
    int image_period = 0;            // glide-reflective / flipping: generations to its image
    Orientation image = ORIENT_NONE; // that image's orientation
    std::string speed;               // "c/4 diagonal", "2c/5 orthogonal", "(2,1)c/6"; "" if still
    std::vector<int> populations;    // ON cells of generations 0..period-1
    int width = 0;                   // bounding box of generation 0
    int height = 0;
    std::string apgcode; // "xs4_33", "xp2_7", "xq4_153", ...
};

// Classifies the complete object whose generation 0 is gen0 (OFF outside its box). Fails, with
// the reason in `error`, for an empty pattern, unknown cells, a B0 rule, or a pattern that does
// not come back to itself within the hinted period times the order of the hinted transform
// (MAX_UNHINTED_PERIOD generations without a period hint).
bool classify_object(const Pattern& gen0, const RuleMap& rule, const ObjectHints& hints,
                     ObjectInfo& info, std::string& error);
constexpr int MAX_UNHINTED_PERIOD = 120;

// The speed of a move of (dx, dy) per period in the field's notation: "c/4 diagonal",
// "c/2 orthogonal", "2c/5 orthogonal", "(2,1)c/6", "c orthogonal"; "" when it does not move.
std::string speed_text(int dx, int dy, int period);
// The extended Wechsler code of a pattern as it lies (no canonical choice): strips of 5 rows
// from the top, a character 0-9a-v per column (top row = 1), zero-column runs as w, x, y<n>,
// strips separated by 'z'.
std::string wechsler_code(const Pattern& p);
// The apgcode: prefix and the shortest (then smallest) code over the given phases (one period,
// all of them) and the 8 orientations.
std::string apgcode_of(const std::vector<Pattern>& phases, ObjectKind kind);

// The apgcodes of an object's islands, in the order of their first cells (row by row), when it
// has several that never come within two cells of each other in any phase (so that each one
// evolves as it would alone: four blocks, a blinker beside a beehive); empty when it is one
// island, or larger than a few thousand cells.
std::vector<std::string> island_apgcodes(const Pattern& gen0, const RuleMap& rule,
                                         const ObjectInfo& info);

// One line for a list or a log (no line end): "xq4_153: spaceship, period 4, c/4 diagonal,
// populations 5 5 5 5, bbox 3 x 3"; the speed only for moving objects.
std::string object_summary(const ObjectInfo& info);

// The key under which repeated objects are recognised: equal for the same object up to
// translation, rotation, reflection and phase (its apgcode).
std::string object_key(const ObjectInfo& info);
// A key for a pattern that is not known to be an object (unknown cells, not periodic): equal
// up to translation, rotation and reflection only.
std::string shape_key(const Pattern& p);

// The keys of the objects already written.
struct SeenSet {
    std::unordered_set<std::string> keys;
    int offered = 0; // keys offered so far, repeated ones included
};
// Records the key; true when it was not seen before.
bool note_if_new(SeenSet& seen, const std::string& key);
// Distinct keys seen.
inline int distinct_count(const SeenSet& seen) {
    return int(seen.keys.size());
}
