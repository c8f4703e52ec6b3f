// SPDX-License-Identifier: MIT
#include "engine/rule_text.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

// Hensel letters in the order of the notation; a count uses a prefix of it.
constexpr const char HENSEL_ORDER[] = "cekainyqjrtwz";
constexpr int LETTERS_FOR_COUNT[9] = {0, 2, 6, 10, 13, 10, 6, 2, 0};

constexpr int bit_of(int neighbour) {
    return 1 << neighbour;
}
constexpr int NW = bit_of(NEIGHBOUR_NW), N = bit_of(NEIGHBOUR_N), NE = bit_of(NEIGHBOUR_NE),
              W = bit_of(NEIGHBOUR_W), E = bit_of(NEIGHBOUR_E), SW = bit_of(NEIGHBOUR_SW),
              S = bit_of(NEIGHBOUR_S), SE = bit_of(NEIGHBOUR_SE), CENTRE = bit_of(CENTRE_BIT);
constexpr int MOORE = NW | N | NE | W | E | SW | S | SE;
constexpr int HEXAGONAL = NW | N | W | E | S | SE; // the square grid sheared: NE and SW are not
constexpr int VON_NEUMANN = N | W | E | S;

// One configuration of each letter for one to four neighbours; the rest of a letter's class are
// its images under the eight transforms, and five to seven neighbours are the complements of
// three to one (5c is the complement of 3c).
struct HenselShape {
    int count;
    char letter;
    int cells;
};
constexpr HenselShape HENSEL_SHAPES[] = {
    {1, 'c', SE},                // a corner
    {1, 'e', S},                 // an edge
    {2, 'c', SW | SE},           // two corners of one side
    {2, 'e', E | S},             // two edges around a corner
    {2, 'k', E | SW},            // an edge and a corner a knight's move away
    {2, 'a', S | SE},            // an edge and a corner beside it
    {2, 'i', W | E},             // two opposite edges
    {2, 'n', NE | SW},           // two opposite corners
    {3, 'c', NE | SW | SE},      // three corners
    {3, 'e', W | E | S},         // three edges
    {3, 'k', NE | W | S},        // two edges around a corner and the corner across from it
    {3, 'a', E | S | SE},        // a corner and the two edges beside it
    {3, 'i', SW | S | SE},       // one full side
    {3, 'n', E | SW | SE},       // two corners of one side and an edge beside one of them
    {3, 'y', NE | W | SE},       // two corners of one side and the edge across from them
    {3, 'q', NE | SW | S},       // two opposite corners and an edge beside one of them
    {3, 'j', E | SW | S},        // two edges around a corner and the corner beside one of them
    {3, 'r', W | E | SE},        // two opposite edges and a corner beside one of them
    {4, 'c', NW | NE | SW | SE}, // all corners
    {4, 'e', N | W | E | S},     // all edges
    // The other eleven of four as Golly names them (the tests check every letter against it).
    {4, 'k', NE | W | S | SE},
    {4, 'a', E | SW | S | SE},
    {4, 'i', W | E | SW | SE},
    {4, 'n', NE | SW | S | SE},
    {4, 'y', NE | W | SW | SE},
    {4, 'q', NE | W | SW | S},
    {4, 'j', NE | W | E | S},
    {4, 'r', W | E | S | SE},
    {4, 't', NE | W | E | SE},
    {4, 'w', NE | E | SW | S},
    {4, 'z', NE | W | E | SW},
};

constexpr int NO_LETTER = 0xff;

struct HenselTable {
    uint8_t letter[RULE_MAP_SIZE]; // position in HENSEL_ORDER of the neighbours' configuration
};

int letter_position(char letter) {
    const char* at = std::strchr(HENSEL_ORDER, letter);
    return at && letter ? static_cast<int>(at - HENSEL_ORDER) : -1;
}

// (row, column) offsets of a neighbourhood bit, and back.
void offsets_of(int bit, int& dr, int& dc) {
    int position = 8 - bit; // 0 is NW, read row by row
    dr = position / 3 - 1;
    dc = position % 3 - 1;
}
int bit_at(int dr, int dc) {
    return 8 - ((dr + 1) * 3 + (dc + 1));
}

const HenselTable& hensel_table() {
    static const HenselTable table = [] {
        HenselTable t;
        std::memset(t.letter, NO_LETTER, sizeof t.letter);
        for (const HenselShape& shape : HENSEL_SHAPES) {
            int position = letter_position(shape.letter);
            for (int transform = 0; transform < TRANSFORM_COUNT; ++transform) {
                int image = transformed_index(transform, shape.cells);
                int complement = MOORE & ~image;
                for (int centre : {0, CENTRE}) {
                    t.letter[image | centre] = static_cast<uint8_t>(position);
                    if (shape.count < 4)
                        t.letter[complement | centre] = static_cast<uint8_t>(position);
                }
            }
        }
        // No letters for zero and eight neighbours: the only configuration is the first.
        for (int centre : {0, CENTRE}) {
            t.letter[centre] = 0;
            t.letter[MOORE | centre] = 0;
        }
        return t;
    }();
    return table;
}

int neighbour_count(int index, int neighbourhood) {
    return std::popcount(static_cast<unsigned>(index & neighbourhood));
}

uint16_t all_letters(int count) {
    return count == 0 || count == 8 ? 1
                                    : static_cast<uint16_t>((1 << LETTERS_FOR_COUNT[count]) - 1);
}

// Birth or survival by neighbour count and letter: bit j of letters[n] allows letter j with n.
struct PartLetters {
    uint16_t letters[9] = {};
};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

constexpr const char BASE64_DIGITS[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int MAP_CHARACTERS = 86; // 512 bits in sixes, without the padding

void finish_record(RuleRecord& rule) {
    rule.transforms = invariant_transforms(rule.next);
}

bool refuse_birth_on_nothing(const RuleRecord& rule, std::string& error) {
    if (!rule.next[0]) return true;
    error = "B0 rules are not supported";
    return false;
}

// A character as a message shows it.
std::string shown(char c) {
    if (c == '\t') return "\\t";
    if (c == '\r') return "\\r";
    if (c == '\n') return "\\n";
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        static const char digits[] = "0123456789abcdef";
        return std::string("\\x") + digits[(c >> 4) & 15] + digits[c & 15];
    }
    return std::string(1, c);
}

// "unexpected 'x' after "B3/S2"", with the reason when there is one: `at` indexes `text`.
std::string unexpected(std::string_view text, size_t at, const std::string& why = "") {
    std::string out = "unexpected '" + shown(text[at]) + "' ";
    out +=
        at == 0 ? std::string("at the start") : "after \"" + std::string(text.substr(0, at)) + "\"";
    if (!why.empty()) out += ": " + why;
    return out;
}

// The rule text as Golly reads it, with its spaces taken out, and where each character of it
// stands in the text the user wrote (for the messages, which quote that text).
struct RuleReader {
    std::string_view written;
    std::string chars;
    std::vector<size_t> origin;
    size_t at = 0;
};

void fill_reader(std::string_view text, RuleReader& reader) {
    reader.written = text;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        reader.origin.push_back(i);
        reader.chars += text[i];
    }
    reader.origin.push_back(text.size());
}

// The refusal of the character at `at` of the squeezed text, quoting the text as written.
std::string unexpected_at(const RuleReader& reader, size_t at, const std::string& why = "") {
    return unexpected(reader.written, reader.origin[at], why);
}

// The cells of the MAP forms of the smaller neighbourhoods, from the most significant bit of
// their index down, in the orders Golly reads them (which the tests check against Golly).
constexpr int HEXAGONAL_MAP_CELLS[] = {S, SE, W, CENTRE, E, NW, N};
constexpr int VON_NEUMANN_MAP_CELLS[] = {N, W, CENTRE, E, S};

// MAP and base64 digits: 86 of them for the Moore neighbourhood, 22 for the hexagonal one and 6
// for von Neumann's, each optionally padded with "==".
bool parse_map(std::string_view text, RuleRecord& rule, std::string& error) {
    std::string_view digits = text.substr(3);
    size_t characters = digits.size();
    if (characters >= 2 && digits.substr(characters - 2) == "==") characters -= 2;
    for (size_t i = 0; i < characters; ++i) {
        if (base64_value(digits[i]) < 0) {
            error = unexpected(text, 3 + i, "a MAP rule takes base64 characters");
            return false;
        }
    }
    if (characters != MAP_CHARACTERS && characters != 22 && characters != 6) {
        error = "a MAP rule holds the 512 transitions of the Moore neighbourhood in " +
                std::to_string(MAP_CHARACTERS) +
                " base64 characters (22 for the hexagonal neighbourhood, 6 for von Neumann's); "
                "this one has " +
                std::to_string(characters);
        return false;
    }
    const int* cells = characters == 22  ? HEXAGONAL_MAP_CELLS
                       : characters == 6 ? VON_NEUMANN_MAP_CELLS
                                         : nullptr;
    const int cell_count = characters == 22 ? 7 : characters == 6 ? 5 : 9;
    uint8_t small[RULE_MAP_SIZE] = {};
    for (size_t i = 0; i < characters; ++i) {
        int value = base64_value(digits[i]);
        for (int b = 0; b < 6; ++b) {
            int index = 6 * static_cast<int>(i) + b;
            if (index < (1 << cell_count)) small[index] = (value >> (5 - b)) & 1;
        }
    }
    rule = RuleRecord{};
    rule.family = RULE_MAP;
    for (int index = 0; index < RULE_MAP_SIZE; ++index) {
        int small_index = index;
        if (cells) {
            small_index = 0;
            for (int c = 0; c < cell_count; ++c)
                small_index = 2 * small_index + ((index & cells[c]) ? 1 : 0);
        }
        rule.next[index] = small[small_index];
    }
    finish_record(rule);
    return refuse_birth_on_nothing(rule, error);
}

// "0x" and hexadecimal digits: bit 2n of the value sets birth on n, bit 2n+1 survival on n.
bool parse_hexadecimal(std::string_view text, RuleRecord& rule, std::string& error) {
    constexpr uint32_t LIMIT = 1u << 18;
    uint32_t value = 0;
    if (text.size() == 2) {
        error = '"' + std::string(text) + "\" holds no hexadecimal digits";
        return false;
    }
    for (size_t i = 2; i < text.size(); ++i) {
        int digit = hex_value(text[i]);
        if (digit < 0) {
            error = unexpected(text, i, "a rule after 0x is hexadecimal digits");
            return false;
        }
        value = value * 16 + static_cast<uint32_t>(digit);
        if (value >= LIMIT) {
            error = '"' + std::string(text) +
                    "\" is beyond 0x3FFFF: the hexadecimal notation has a bit for birth and "
                    "one for survival on 0 to 8 neighbours";
            return false;
        }
    }
    rule = RuleRecord{};
    for (int n = 0; n <= 8; ++n) {
        rule.born[n] = (value >> (2 * n)) & 1;
        rule.survive[n] = (value >> (2 * n + 1)) & 1;
    }
    for (int index = 0; index < RULE_MAP_SIZE; ++index) {
        int n = neighbour_count(index, MOORE);
        rule.next[index] = (index & CENTRE) ? rule.survive[n] : rule.born[n];
    }
    finish_record(rule);
    return refuse_birth_on_nothing(rule, error);
}

const char* family_name(RuleFamily family) {
    return family == RULE_HEXAGONAL     ? " in hexagonal rules"
           : family == RULE_VON_NEUMANN ? " in von Neumann rules"
                                        : "";
}

int largest_count(RuleFamily family) {
    return family == RULE_HEXAGONAL ? 6 : family == RULE_VON_NEUMANN ? 4 : 8;
}

bool is_hensel_letter(char c) {
    return letter_position(c) >= 0;
}

bool is_capital_hensel_letter(char c) {
    return c >= 'A' && c <= 'Z' && is_hensel_letter(lower(c));
}

// Reads counts with optional Hensel letters ("2-a3", "23", "2ei3-y") at the reader's place,
// stopping at the first character that cannot continue them. A count comes once in a part; a
// '-' after it comes before the letters it leaves out; letters are lower case.
bool parse_part(RuleReader& r, char part, RuleFamily family, PartLetters& found,
                std::string& error) {
    const std::string& text = r.chars;
    bool seen[10] = {};
    while (r.at < text.size()) {
        char c = text[r.at];
        if (c < '0' || c > '9') {
            if (is_hensel_letter(c))
                error = std::string(1, part) + ": the letter '" + c + "' needs a count before it";
            else
                return true;
            return false;
        }
        int count = c - '0';
        std::string named = std::string(1, part) + c; // "B9" in messages
        if (count > largest_count(family)) {
            error = named + ": a neighbour count goes from 0 to " +
                    std::to_string(largest_count(family)) + family_name(family);
            return false;
        }
        if (seen[count]) {
            error = unexpected_at(r, r.at,
                                  "the count " + std::string(1, c) + " comes twice in the " +
                                      (part == 'B' ? "births" : "survivals"));
            return false;
        }
        seen[count] = true;
        ++r.at;
        bool negated = r.at < text.size() && text[r.at] == '-';
        if (negated) {
            ++r.at;
            const std::string why =
                "a '-' after a count comes before the letters it leaves out (as in B3/S23-a)";
            if (r.at == text.size()) {
                error = '"' + std::string(r.written) + "\" ends at a '-': " + why;
                return false;
            }
            if (!is_hensel_letter(text[r.at]) && !is_capital_hensel_letter(text[r.at])) {
                error = unexpected_at(r, r.at, why);
                return false;
            }
        }
        uint16_t letters = 0;
        while (r.at < text.size() &&
               (is_hensel_letter(text[r.at]) || is_capital_hensel_letter(text[r.at]))) {
            char letter = text[r.at];
            if (is_capital_hensel_letter(letter)) {
                error = unexpected_at(r, r.at, "Hensel letters are lower case");
                return false;
            }
            named += letter;
            if (family != RULE_TOTALISTIC) {
                error = named + ": letters after a count are not supported" + family_name(family);
                return false;
            }
            int position = letter_position(letter);
            if (position >= LETTERS_FOR_COUNT[count]) {
                error = named + ": " + std::to_string(count) +
                        (count == 1 ? " neighbour has" : " neighbours have") +
                        " no configuration '" + letter + "'";
                if (LETTERS_FOR_COUNT[count] == 0) {
                    error += " (the only one takes no letter)";
                } else {
                    error += " (the letters for " + std::to_string(count) + " are";
                    for (int j = 0; j < LETTERS_FOR_COUNT[count]; ++j)
                        error += std::string(" ") + HENSEL_ORDER[j];
                    error += ")";
                }
                return false;
            }
            if ((letters >> position) & 1) {
                error = unexpected_at(r, r.at,
                                      std::string("the letter ") + letter + " comes twice after " +
                                          std::to_string(count));
                return false;
            }
            letters |= static_cast<uint16_t>(1 << position);
            ++r.at;
        }
        if (r.at < text.size() && text[r.at] == '-') {
            error = named + "-: a '-' comes right after the count, before all of its letters";
            return false;
        }
        uint16_t full = all_letters(count);
        found.letters[count] = letters == 0 ? full
                               : negated    ? static_cast<uint16_t>(full & ~letters)
                                            : letters;
    }
    return true;
}

bool is_part_letter(char c) {
    return c == 'B' || c == 'b' || c == 'S' || c == 's';
}

bool is_separator(char c) {
    return c == '/' || c == ',';
}

char part_named(char c) {
    return lower(c) == 'b' ? 'B' : 'S';
}

// Birth and survival parts as Golly reads them: in either order, each named by its letter B or
// S, separated by '/' (or ',', this program's older separator) or by the second part's letter
// alone; a part left out is empty; an unnamed part is the other of a named one, and two unnamed
// parts are survivals first. Then an optional H or V. Spaces are taken out first.
bool parse_birth_survival(std::string_view text, RuleRecord& rule, std::string& error,
                          std::string& note) {
    RuleReader r;
    fill_reader(text, r);
    std::string& body = r.chars;
    RuleFamily family = RULE_TOTALISTIC;
    char last = body.empty() ? 0 : lower(body.back());
    if (last == 'h' || last == 'v') {
        family = last == 'h' ? RULE_HEXAGONAL : RULE_VON_NEUMANN;
        body.pop_back();
    }
    // Where the second part starts: at the separator, or at the second part letter.
    size_t split = 0;
    char first_named = 0, second_named = 0;
    if (!body.empty() && is_part_letter(body[0])) first_named = part_named(body[0]), split = 1;
    while (split < body.size() && !is_part_letter(body[split]) && !is_separator(body[split]))
        ++split;
    bool separated = split < body.size() && is_separator(body[split]);
    size_t second_letter = separated ? split + 1 : split;
    if (second_letter < body.size() && is_part_letter(body[second_letter]))
        second_named = part_named(body[second_letter]);
    if (first_named == 0 && second_named == 0 && !separated) {
        error = '"' + std::string(text) +
                "\" is no rule: a rule names its births with B and its survivals with S, as "
                "in B3/S23 (a hexadecimal rule starts with 0x)";
        return false;
    }
    const std::string letter_first = "a part's letter comes before its counts (as in B3/S23)";
    if (first_named != 0 && first_named == second_named) {
        error =
            std::string("the ") + (first_named == 'B' ? "birth" : "survival") + " part comes twice";
        return false;
    }
    const bool unnamed = first_named == 0 && second_named == 0;
    char first = first_named ? first_named : second_named ? (second_named == 'B' ? 'S' : 'B') : 'S';
    char second = first == 'B' ? 'S' : 'B';
    PartLetters parts[2]; // birth, survival
    r.at = first_named ? 1 : 0;
    if (!parse_part(r, first, family, parts[first == 'B' ? 0 : 1], error)) return false;
    if (r.at != split) {
        error = unexpected_at(r, r.at);
        return false;
    }
    if (first_named == 0 && second_named != 0 && !separated) {
        error = unexpected_at(r, split, letter_first);
        return false;
    }
    r.at = second_named ? second_letter + 1 : second_letter;
    if (!parse_part(r, second, family, parts[second == 'B' ? 0 : 1], error)) return false;
    if (r.at < body.size()) {
        char c = body[r.at];
        bool named_before = part_named(c) == first_named || part_named(c) == second_named;
        if (is_part_letter(c) && named_before)
            error = std::string("the ") + (part_named(c) == 'B' ? "birth" : "survival") +
                    " part comes twice";
        else
            error = unexpected_at(r, r.at, is_part_letter(c) ? letter_first : "");
        return false;
    }

    rule = RuleRecord{};
    rule.family = family;
    int neighbourhood = family == RULE_HEXAGONAL     ? HEXAGONAL
                        : family == RULE_VON_NEUMANN ? VON_NEUMANN
                                                     : MOORE;
    const HenselTable& table = hensel_table();
    bool partial = false;
    for (int n = 0; n <= 8; ++n) {
        for (int p = 0; p < 2; ++p) {
            uint16_t letters = parts[p].letters[n];
            if (letters != 0 && letters != all_letters(n)) partial = true;
            (p == 0 ? rule.born : rule.survive)[n] = letters != 0;
        }
    }
    for (int index = 0; index < RULE_MAP_SIZE; ++index) {
        int n = neighbour_count(index, neighbourhood);
        uint16_t letters = parts[(index & CENTRE) ? 1 : 0].letters[n];
        bool on = family == RULE_TOTALISTIC ? (letters >> table.letter[index]) & 1 : letters != 0;
        rule.next[index] = on ? 1 : 0;
    }
    if (partial) {
        rule.family = RULE_ISOTROPIC;
        std::memset(rule.born, 0, sizeof rule.born);
        std::memset(rule.survive, 0, sizeof rule.survive);
    }
    finish_record(rule);
    if (!refuse_birth_on_nothing(rule, error)) return false;
    // Digits alone are survivals first, as Golly and the field read them; where the other
    // reading would be another rule, say which was taken.
    if (unnamed && std::memcmp(parts[0].letters, parts[1].letters, sizeof parts[0].letters) != 0)
        note = "the rule \"" + std::string(text) +
               "\" names neither part: read survivals first, as Golly reads it, it is " +
               canonical_text(rule);
    return true;
}

bool starts_with(std::string_view text, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(text[i]) != prefix[i]) return false;
    return true;
}

void write_counts(std::string& out, const uint8_t counts[9]) {
    for (int n = 0; n <= 8; ++n)
        if (counts[n]) out += static_cast<char>('0' + n);
}

// Letters of a count as Golly writes them: in alphabetical order, as "all but" when that is
// shorter.
void write_letters(std::string& out, int n, uint16_t letters) {
    uint16_t full = all_letters(n);
    if (letters == 0) return;
    out += static_cast<char>('0' + n);
    if (letters == full) return;
    uint16_t missing = static_cast<uint16_t>(full & ~letters);
    bool negate = 1 + std::popcount(missing) < std::popcount(letters);
    if (negate) out += '-';
    uint16_t shown = negate ? missing : letters;
    for (char c = 'a'; c <= 'z'; ++c) {
        int position = letter_position(c);
        if (position >= 0 && ((shown >> position) & 1)) out += c;
    }
}

// The letters of count n whose configurations go to ON with the centre OFF (centre 0) or ON.
uint16_t letters_of(const RuleRecord& rule, int centre, int n) {
    const HenselTable& table = hensel_table();
    uint16_t letters = 0;
    for (int index = 0; index < RULE_MAP_SIZE; ++index) {
        if ((index & CENTRE) != centre || neighbour_count(index, MOORE) != n) continue;
        if (rule.next[index]) letters |= static_cast<uint16_t>(1 << table.letter[index]);
    }
    return letters;
}

} // namespace

int transformed_index(int transform, int index) {
    int out = index & CENTRE;
    for (int bit = 0; bit < 9; ++bit) {
        if (bit == CENTRE_BIT || !((index >> bit) & 1)) continue;
        int dr, dc;
        offsets_of(bit, dr, dc);
        int r = dr, c = dc;
        switch (transform & 7) {
        case 0:
            break;
        case 1:
            r = -dc, c = -dr;
            break; // forward diagonal
        case 2:
            r = -dc, c = dr;
            break; // quarter turn
        case 3:
            c = -dc;
            break; // column mirror
        case 4:
            r = -dr, c = -dc;
            break; // half turn
        case 5:
            r = dc, c = dr;
            break; // backward diagonal
        case 6:
            r = dc, c = -dr;
            break; // quarter turn the other way
        default:
            r = -dr;
            break; // row mirror
        }
        out |= 1 << bit_at(r, c);
    }
    return out;
}

uint8_t invariant_transforms(const uint8_t next[RULE_MAP_SIZE]) {
    uint8_t mask = 0;
    for (int t = 0; t < TRANSFORM_COUNT; ++t) {
        bool same = true;
        for (int index = 0; index < RULE_MAP_SIZE && same; ++index)
            same = next[transformed_index(t, index)] == next[index];
        if (same) mask |= static_cast<uint8_t>(1 << t);
    }
    return mask;
}

RuleRecord rule_from_map(const uint8_t next[RULE_MAP_SIZE]) {
    RuleRecord rule;
    rule.family = RULE_MAP;
    for (int i = 0; i < RULE_MAP_SIZE; ++i) rule.next[i] = next[i] ? 1 : 0;
    finish_record(rule);
    return rule;
}

bool parse_rule_text(std::string_view text, RuleRecord& rule, std::string& error,
                     std::string& note) {
    error.clear();
    note.clear();
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (text.empty()) {
        error = "the rule text is empty";
        return false;
    }
    // Golly's bounded grids: the box of a search and its wrapping are its own settings.
    size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        error = "the bounded-grid suffix \"" + std::string(text.substr(colon)) +
                "\" is not read here: a search's box and how it wraps are set by its rows, "
                "columns and translation";
        return false;
    }
    if (starts_with(text, "map")) return parse_map(text, rule, error);
    if (starts_with(text, "0x")) return parse_hexadecimal(text, rule, error);
    if (starts_with(text, "w")) {
        error = '"' + std::string(text) +
                "\" is a one-dimensional rule (W and Wolfram's number), which is not supported";
        return false;
    }
    return parse_birth_survival(text, rule, error, note);
}

std::string canonical_text(const RuleRecord& rule) {
    if (rule.family == RULE_MAP) {
        std::string out = "MAP";
        for (int i = 0; i < MAP_CHARACTERS; ++i) {
            int value = 0;
            for (int b = 0; b < 6; ++b) {
                int index = 6 * i + b;
                value = value * 2 + (index < RULE_MAP_SIZE ? rule.next[index] : 0);
            }
            out += BASE64_DIGITS[value];
        }
        return out;
    }
    std::string out = "B";
    if (rule.family == RULE_ISOTROPIC) {
        for (int n = 0; n <= 8; ++n) write_letters(out, n, letters_of(rule, 0, n));
        out += "/S";
        for (int n = 0; n <= 8; ++n) write_letters(out, n, letters_of(rule, CENTRE, n));
        return out;
    }
    write_counts(out, rule.born);
    out += "/S";
    write_counts(out, rule.survive);
    if (rule.family == RULE_HEXAGONAL) out += 'H';
    if (rule.family == RULE_VON_NEUMANN) out += 'V';
    return out;
}
