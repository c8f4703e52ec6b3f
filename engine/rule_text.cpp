#include "engine/rule_text.h"

#include <bit>
#include <cstring>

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

bool parse_map(std::string_view digits, RuleRecord& rule, std::string& error) {
    while (!digits.empty() && digits.back() == '=') digits.remove_suffix(1);
    if (digits.size() != MAP_CHARACTERS) {
        error = "a MAP rule holds the 512 transitions of the Moore neighbourhood in " +
                std::to_string(MAP_CHARACTERS) + " base64 characters; this one has " +
                std::to_string(digits.size());
        return false;
    }
    rule = RuleRecord{};
    rule.family = RULE_MAP;
    for (int i = 0; i < MAP_CHARACTERS; ++i) {
        int value = base64_value(digits[static_cast<size_t>(i)]);
        if (value < 0) {
            error = std::string("MAP: '") + digits[static_cast<size_t>(i)] +
                    "' is not a base64 character";
            return false;
        }
        for (int b = 0; b < 6; ++b) {
            int index = 6 * i + b;
            if (index < RULE_MAP_SIZE) rule.next[index] = (value >> (5 - b)) & 1;
        }
    }
    finish_record(rule);
    return refuse_birth_on_nothing(rule, error);
}

// The notation this program has always read: bit 2n sets birth on n, bit 2n+1 survival on n;
// the value keeps only its last 32 bits.
void parse_hexadecimal(std::string_view digits, RuleRecord& rule) {
    uint32_t value = 0;
    for (char c : digits) value = value * 16 + static_cast<uint32_t>(hex_value(c));
    rule = RuleRecord{};
    for (int n = 0; n <= 8; ++n) {
        rule.born[n] = (value >> (2 * n)) & 1;
        rule.survive[n] = (value >> (2 * n + 1)) & 1;
    }
}

const char* family_name(RuleFamily family) {
    return family == RULE_HEXAGONAL     ? " in hexagonal rules"
           : family == RULE_VON_NEUMANN ? " in von Neumann rules"
                                        : "";
}

int largest_count(RuleFamily family) {
    return family == RULE_HEXAGONAL ? 6 : family == RULE_VON_NEUMANN ? 4 : 8;
}

// Reads counts with optional Hensel letters ("2-a3", "23", "2ei3-y") from `text` at `at`,
// stopping at the first character that cannot continue them.
bool parse_part(std::string_view text, size_t& at, char part, RuleFamily family, PartLetters& found,
                std::string& error) {
    while (at < text.size()) {
        char c = text[at];
        if (c < '0' || c > '9') {
            if (letter_position(lower(c)) >= 0)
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
        ++at;
        bool negated = at < text.size() && text[at] == '-';
        if (negated) ++at;
        uint16_t letters = 0;
        while (at < text.size() && letter_position(lower(text[at])) >= 0) {
            char letter = lower(text[at]);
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
            letters |= static_cast<uint16_t>(1 << position);
            ++at;
        }
        if (at < text.size() && text[at] == '-') {
            error = named + "-: a '-' comes right after the count, before all of its letters";
            return false;
        }
        uint16_t full = all_letters(count);
        if (letters == 0) // "3" and "3-" both mean every configuration of three
            letters = full;
        else if (negated)
            letters = static_cast<uint16_t>(full & ~letters);
        found.letters[count] |= letters;
    }
    return true;
}

bool is_part_letter(char c) {
    return c == 'B' || c == 'b' || c == 'S' || c == 's';
}

bool is_separator(char c) {
    return c == '/' || c == ',' || c == '_';
}

std::string unexpected(std::string_view text, size_t at) {
    return "unexpected '" + std::string(1, text[at]) + "' after \"" +
           std::string(text.substr(0, at)) + "\"";
}

char part_named(char c) {
    return lower(c) == 'b' ? 'B' : 'S';
}

// The letter that names the second part, or 0: what follows the first part's counts, letters
// and separator.
char second_part_letter(std::string_view body, size_t at) {
    while (at < body.size() && !is_part_letter(body[at]) && !is_separator(body[at])) ++at;
    if (at < body.size() && is_separator(body[at])) ++at;
    return at < body.size() && is_part_letter(body[at]) ? part_named(body[at]) : 0;
}

// Birth and survival parts in either order, with or without the letters B and S, separated by
// '/', ',' or '_' (or by the second part's letter alone), then an optional H or V.
bool parse_birth_survival(std::string_view text, RuleRecord& rule, std::string& error,
                          std::string& note) {
    RuleFamily family = RULE_TOTALISTIC;
    std::string_view body = text;
    char last = lower(body.back());
    if (last == 'h' || last == 'v') {
        family = last == 'h' ? RULE_HEXAGONAL : RULE_VON_NEUMANN;
        body.remove_suffix(1);
    }
    PartLetters parts[2]; // birth, survival
    size_t at = 0;
    char first = 0;
    if (at < body.size() && is_part_letter(body[at])) first = part_named(body[at++]);
    char second_named = second_part_letter(body, at);
    if (first == 0) first = second_named == 'B' ? 'S' : 'B';
    if (!parse_part(body, at, first, family, parts[first == 'B' ? 0 : 1], error)) return false;
    bool separated = at < body.size() && is_separator(body[at]);
    if (separated) ++at;
    char second = first == 'B' ? 'S' : 'B';
    if (at < body.size() && is_part_letter(body[at])) {
        if (part_named(body[at]) == first) {
            error =
                std::string("the ") + (first == 'B' ? "birth" : "survival") + " part comes twice";
            return false;
        }
        ++at;
    } else if (!separated) {
        if (at < body.size())
            error = unexpected(body, at);
        else
            error = std::string("the ") + (second == 'B' ? "birth" : "survival") +
                    " part is missing (write the rule as in B3/S23)";
        return false;
    }
    if (!parse_part(body, at, second, family, parts[second == 'B' ? 0 : 1], error)) return false;
    if (at < body.size()) {
        error = unexpected(body, at);
        return false;
    }
    // Read the other way round, a text of digits alone would be another rule unless both parts
    // are the same.
    bool unnamed = !is_part_letter(body.front()) && second_named == 0 &&
                   std::memcmp(parts[0].letters, parts[1].letters, sizeof parts[0].letters) != 0;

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
    // Files and users of this program write births first without the letters; Golly would read
    // such a text the other way round, so say how it was taken.
    if (unnamed)
        note = "the rule \"" + std::string(text) + "\" is read with the births first, as " +
               canonical_text(rule);
    return true;
}

bool starts_with_map(std::string_view text) {
    return text.size() >= 3 && lower(text[0]) == 'm' && lower(text[1]) == 'a' &&
           lower(text[2]) == 'p';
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
    if (starts_with_map(text)) return parse_map(text.substr(3), rule, error);
    bool hexadecimal = true;
    for (char c : text) hexadecimal = hexadecimal && hex_value(c) >= 0;
    if (hexadecimal) {
        RuleRecord read;
        parse_hexadecimal(text, read);
        std::string counts = "B";
        write_counts(counts, read.born);
        counts += "/S";
        write_counts(counts, read.survive);
        std::string ignored;
        if (parse_birth_survival(counts, rule, error, ignored)) return true;
        error =
            "\"" + std::string(text) + "\" read as a hexadecimal rule is " + counts + ": " + error;
        return false;
    }
    return parse_birth_survival(text, rule, error, note);
}

std::string canonical_text(const RuleRecord& rule) {
    std::string out;
    if (rule.family == RULE_MAP) {
        out = "MAP";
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
    out = "B";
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
