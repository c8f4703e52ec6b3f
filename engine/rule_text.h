// SPDX-License-Identifier: MIT
// Rule texts for every two-state rule on the Moore neighbourhood: the totalistic birth/survival
// notations, isotropic non-totalistic rules in Hensel notation, MAP strings and the hexagonal (H)
// and von Neumann (V) suffixes. A text becomes a rule record (the next state of a cell for each
// of the 512 neighbourhoods) and a record is written back in one canonical text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A neighbourhood index is the 3x3 block read row by row from the top left, most significant
// first: NW<<8 | N<<7 | NE<<6 | W<<5 | C<<4 | E<<3 | SW<<2 | S<<1 | SE.
constexpr int RULE_MAP_SIZE = 512;
constexpr int NEIGHBOUR_NW = 8, NEIGHBOUR_N = 7, NEIGHBOUR_NE = 6, NEIGHBOUR_W = 5, CENTRE_BIT = 4,
              NEIGHBOUR_E = 3, NEIGHBOUR_SW = 2, NEIGHBOUR_S = 1, NEIGHBOUR_SE = 0;

enum RuleFamily : uint8_t {
    RULE_TOTALISTIC,  // B.../S..., the count of the eight neighbours decides
    RULE_ISOTROPIC,   // Hensel letters: the configuration of the neighbours up to symmetry decides
    RULE_MAP,         // MAP string: any of the 512 neighbourhoods may decide either way
    RULE_HEXAGONAL,   // B.../S...H: the count of NW, N, W, E, S, SE decides
    RULE_VON_NEUMANN, // B.../S...V: the count of N, W, E, S decides
};

// Transforms of the neighbourhood, numbered as the bits of SYMMETRY_IMAGE_MASKS.
constexpr int TRANSFORM_COUNT = 8;
constexpr uint8_t ALL_TRANSFORMS = 0xff;

struct RuleRecord {
    RuleFamily family = RULE_TOTALISTIC;
    uint8_t next[RULE_MAP_SIZE] = {}; // next state (0/1) of the centre, by neighbourhood index
    // Totalistic, hexagonal and von Neumann rules: birth and survival by the number of ON cells
    // in the family's neighbourhood (0..8, 0..6, 0..4); all zero for the other families.
    uint8_t born[9] = {};
    uint8_t survive[9] = {};
    uint8_t transforms = 0; // bit t set: the rule is invariant under transform t
};

// Reads a rule text. False with `error` saying why when it is refused; `note` is set (else
// cleared) when the text was read in a way the user should be told about, for the caller to show.
bool parse_rule_text(std::string_view text, RuleRecord& rule, std::string& error,
                     std::string& note);
// The canonical text of a rule record ("B3/S23", "B2-a/S12", "B2/S34H", "MAP...").
std::string canonical_text(const RuleRecord& rule);
// A record of family RULE_MAP for any map; transforms are filled in.
RuleRecord rule_from_map(const uint8_t next[RULE_MAP_SIZE]);
// The index of the neighbourhood carried by transform t (0..7, numbered as SYMMETRY_IMAGE_MASKS).
int transformed_index(int transform, int index);
// The transforms under which a map is invariant.
uint8_t invariant_transforms(const uint8_t next[RULE_MAP_SIZE]);
