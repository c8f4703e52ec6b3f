// The state dump file: settings, rule, the drawn grid, every cell the search has set in the order
// it set them, and the combination of solutions. Loading rebuilds the search with the normal set-up
// and replays the recorded cells, so the search goes on exactly where it stopped.
#include "files/dump_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "engine/setup.h"
#include "engine/trail.h"

bool (*choose_save_file)(char16_t* name, int capacity) = nullptr;

namespace {

// Longest line the reader takes in; the rest of a longer line is skipped.
constexpr int LINE_CHARS = 999;
// No line the writer writes comes near this: a longer one is damage (or a device without end).
constexpr long LINE_LIMIT = 1L << 20;
// The rule is written as at most this many 8-bit characters.
constexpr size_t RULE_LINE_CHARS = RULE_CHARS - 1;

int clamp_count(int value, int limit) {
    return value < 0 ? 0 : (value > limit ? limit : value);
}

// ---------------------------------------------------------------------------------------------
// Writing

char stack_entry_mark(const Search& s, const Cell* cell) {
    if (!s.settings.combining || cell->combined == 0) return '.';
    return cell->combined == cell->state ? '=' : '!';
}

// A space, then value right-aligned in at least width characters, as printf's "%Nd" puts it.
char* put_right_aligned(char* at, int value, int width) {
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const int length = static_cast<int>(end - digits);
    *at++ = ' ';
    for (int pad = length; pad < width; ++pad) *at++ = ' ';
    std::memcpy(at, digits, static_cast<size_t>(length));
    return at + length;
}

// The generation-0 patterns a back end other than the backtracker has reported (a SAT search): a
// K line per pattern, its cells row by row four to a hexadecimal digit (the first cell is the
// high bit), continued on k lines where it is longer than a line may be.
constexpr size_t PATTERN_DIGITS_PER_LINE = 800;

void write_reported_patterns(const Search& s, FILE* out) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string digits;
    for (const std::vector<uint8_t>& pattern : s.reported_patterns) {
        digits.clear();
        for (size_t i = 0; i < pattern.size(); i += 4) {
            int nibble = 0;
            for (size_t b = 0; b < 4; ++b)
                nibble = nibble * 2 + (i + b < pattern.size() && pattern[i + b] ? 1 : 0);
            digits += DIGITS[nibble];
        }
        for (size_t at = 0; at == 0 || at < digits.size(); at += PATTERN_DIGITS_PER_LINE) {
            std::fputc(at == 0 ? 'K' : 'k', out);
            std::fputc(' ', out);
            std::fwrite(digits.data() + at, 1,
                        std::min(PATTERN_DIGITS_PER_LINE, digits.size() - at), out);
            std::fputc('\n', out);
        }
    }
}

void write_state(Search& s, FILE* out) {
    const SearchSettings& settings = s.settings;
    std::fprintf(out, "V %d\n", DUMP_VERSION);
    std::fputc('P', out);
    for (int i = 0; i < PARAM_COUNT; ++i)
        std::fprintf(out, " %d", settings.*setting_table[i].field);
    std::fputc('\n', out);

    // The rule the cells were searched under: the rule text may have been edited since.
    char16_t searched_rule[RULE_CHARS];
    rule_to_text(s.rule, searched_rule, RULE_CHARS);
    std::string rule_text = to_utf8(searched_rule);
    if (rule_text.size() > RULE_LINE_CHARS) rule_text.resize(RULE_LINE_CHARS);
    std::fprintf(out, "R %s\n", rule_text.c_str());

    // The sizes come from the settings, which a damaged file may have left out of range: the loops
    // stay inside the grids whatever they say.
    const int gens = clamp_count(settings.gen_count, MAX_GENS);
    const int rows = clamp_count(settings.row_count, MAX_ROWS);
    const int cols = clamp_count(settings.col_count, MAX_COLS);
    // A row at a time: the grid is most of a state's text, and a split writes thousands of states.
    char line[MAX_COLS * 12 + 2];
    for (int gen = 0; gen < gens; ++gen) {
        for (int row = 1; row <= rows; ++row) {
            char* end = line;
            for (int col = 1; col <= cols; ++col) {
                end = std::to_chars(end, line + sizeof line, s.initial_grid[gen][col - 1][row - 1])
                          .ptr;
                *end++ = ' ';
            }
            *end++ = '\n';
            std::fwrite(line, 1, static_cast<size_t>(end - line), out);
        }
    }

    // Without cells (no search) the stack and the combination are left out rather than read from
    // released memory.
    if (allocated_block_count(s) > 0) {
        const int entries = clamp_count(s.next_to_check, LOOKUP_SIZE);
        // As "S %3d %3d %2d %d %d %c\n" would print it, without the cost of printf per entry.
        for (int i = 0; i < entries; ++i) {
            const Cell* cell = s.setting_stack[i];
            char* end = line;
            *end++ = 'S';
            end = put_right_aligned(end, cell->row, 3);
            end = put_right_aligned(end, cell->col, 3);
            end = put_right_aligned(end, cell->gen, 2);
            end = put_right_aligned(end, cell->state == ON ? 1 : 0, 1);
            end = put_right_aligned(end, cell->chosen, 1);
            *end++ = ' ';
            *end++ = stack_entry_mark(s, cell);
            *end++ = '\n';
            std::fwrite(line, 1, static_cast<size_t>(end - line), out);
        }
        if (settings.combining) {
            for (int col = 1; col <= cols; ++col) {
                for (int row = 1; row <= rows; ++row) {
                    for (int gen = 0; gen < gens; ++gen) {
                        const Cell* cell = find_cell(s, row, col, gen);
                        if (cell->combined == 0) continue;
                        std::fprintf(out, "F %3d %3d %2d %d \n", row, col, gen,
                                     cell->combined == ON ? 1 : 0);
                    }
                }
            }
        }
    }
    write_reported_patterns(s, out);
    std::fputs("E\n", out);
}

// ---------------------------------------------------------------------------------------------
// Reading

struct LineReader {
    FILE* in;
    bool too_long; // a line ran past LINE_LIMIT: the reader stops there
    char line[LINE_CHARS + 1];
};

// Reads one line, its line break included when it fits. An overlong line keeps its first
// LINE_CHARS characters and the rest of it is skipped, so every read consumes exactly one line of
// the file. At the end of the file (or on a read error, or past LINE_LIMIT) the line is empty and
// the result false.
bool read_line(LineReader& reader) {
    int length = 0;
    long consumed = 0;
    int ch = 0;
    reader.line[0] = 0;
    if (reader.too_long) return false;
    while ((ch = std::fgetc(reader.in)) != EOF) {
        if (length < LINE_CHARS) reader.line[length++] = static_cast<char>(ch);
        if (ch == '\n') break;
        if (++consumed > LINE_LIMIT) {
            reader.too_long = true;
            reader.line[0] = 0;
            return false;
        }
    }
    reader.line[length] = 0;
    return ch != EOF || length > 0;
}

// The leading integer of a grid piece: white space, an optional sign, digits; no digits give 0.
// Values beyond the int range saturate.
int leading_integer(const char* piece) {
    while (*piece == ' ' || (*piece >= '\t' && *piece <= '\r')) ++piece;
    bool negative = false;
    if (*piece == '+' || *piece == '-') negative = *piece++ == '-';
    long long value = 0;
    for (; *piece >= '0' && *piece <= '9'; ++piece) {
        if (value < 1LL << 32) value = value * 10 + (*piece - '0');
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

// One grid line into the record's initial_grid: pieces separated by spaces give columns 1, 2, ...;
// columns past the last piece become frozen. Marks no part of the program knows become free cells,
// so that the view and every later reader of the grids only ever see the five known marks.
template <typename Take> void read_grid_values(const char* line, int cols, Take take) {
    const char* pos = line;
    for (int col = 1; col <= cols; ++col) {
        while (*pos == ' ') ++pos;
        int value = GRID_FROZEN;
        if (*pos != 0) {
            value = leading_integer(pos);
            while (*pos != 0 && *pos != ' ') ++pos;
        }
        if (value < GRID_OFF || value > GRID_FROZEN) value = GRID_UNKNOWN;
        take(col, value);
    }
}

void read_grid_line(Search& s, const char* line, int gen, int row) {
    read_grid_values(line, s.settings.col_count,
                     [&](int col, int value) { s.initial_grid[gen][col - 1][row - 1] = value; });
}

void remove_line_break(char* line) {
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[--length] = 0;
    if (length > 0 && line[length - 1] == '\r') line[--length] = 0;
}

bool in_search_area(const SearchSettings& st, int row, int col, int gen) {
    return row >= 1 && row <= st.row_count && col >= 1 && col <= st.col_count && gen >= 0 &&
           gen < st.gen_count;
}

// A recorded setting. A position outside the lookup range is dead space: OFF succeeds without a
// record, ON contradicts, exactly as for the cells find_cell would create there.
bool replay_setting(Search& s, int row, int col, int gen, uint8_t state, bool chosen) {
    if (!in_lookup_range(s, row, col, gen)) return state == OFF;
    return set_cell(s, find_cell(s, row, col, gen), state, chosen);
}

// The engine-state fields of the parameter line. The set-up clears search_result and the
// preparation pass must run as it did at Prepare, without a combination; both are put back once
// the recorded cells are in place.
struct EngineState {
    int search_result;
    int solutions_found;
    int combining;
    int combine_cell_count;
    int combine_cells_known;
    int combine_cells_open;
};

EngineState engine_state_of_settings(const SearchSettings& settings) {
    return EngineState{settings.search_result,       settings.solutions_found,
                       settings.combining,           settings.combine_cell_count,
                       settings.combine_cells_known, settings.combine_cells_open};
}

void restore_engine_state(SearchSettings& settings, const EngineState& state) {
    settings.search_result = state.search_result;
    settings.solutions_found = state.solutions_found;
    settings.combining = state.combining;
    settings.combine_cell_count = state.combine_cell_count;
    settings.combine_cells_known = state.combine_cells_known;
    settings.combine_cells_open = state.combine_cells_open;
}

// The first parameter outside the range of its setting; nullptr when all are in range. The sizes
// and shifts have passed the set-up's own check before this runs.
const SettingInfo* parameter_out_of_range(const SearchSettings& settings) {
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const SettingInfo& param = setting_table[i];
        if (!setting_in_range(param, settings.*param.field)) return &param;
    }
    return nullptr;
}

// An object recorded as pending goes to the object tests (and, if it passes them, to the output)
// once the search runs: it must be a whole object, no cell of the area unknown, that evolves by
// the rule. The other tests (forced row, distance, subperiod) may still turn it down, as they may
// turn down any object the search loop finds; a file saved between the two is sound.
bool pending_object_sound(Search& s) {
    const SearchSettings& settings = s.settings;
    for (int gen = 0; gen < settings.gen_count; ++gen)
        for (int col = 1; col <= settings.col_count; ++col)
            for (int row = 1; row <= settings.row_count; ++row)
                if (find_cell(s, row, col, gen)->state == UNK) return false;
    return verify_object(s);
}

// Reads the K and k lines of write_reported_patterns from the current line on; false after a
// message when one is not a pattern of this search's size.
bool read_reported_patterns(Search& s, LineReader& reader) {
    const size_t cells =
        static_cast<size_t>(s.settings.row_count) * static_cast<size_t>(s.settings.col_count);
    while (reader.line[0] == 'K') {
        std::string digits;
        do {
            const char* text = reader.line + 1;
            if (*text == ' ') ++text;
            size_t length = std::strlen(text);
            if (length > 0 && text[length - 1] == '\n') --length;
            digits.append(text, length);
            read_line(reader);
        } while (reader.line[0] == 'k');
        bool sound = digits.size() == (cells + 3) / 4;
        std::vector<uint8_t> pattern(cells);
        for (size_t i = 0; i < digits.size() && sound; ++i) {
            const char ch = digits[i];
            const int nibble = ch >= '0' && ch <= '9'   ? ch - '0'
                               : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                                        : -1;
            sound = nibble >= 0;
            for (size_t b = 0; b < 4 && sound; ++b)
                if (4 * i + b < cells) pattern[4 * i + b] = (nibble >> (3 - b)) & 1;
        }
        if (!sound) {
            show_message(u"A pattern line of the state file is damaged\n");
            return false;
        }
        s.reported_patterns.push_back(std::move(pattern));
    }
    return true;
}

// Reads the recorded cells, the object pending and the combination, from the first S line to
// the end line, into the record as the load has set it up; false after the message.
bool load_trail(Search& s, LineReader& reader, const EngineState& recorded) {
    SearchSettings& settings = s.settings;
    // The search makes a choice only once everything the cells before it imply is set: backing up
    // to that choice keeps those cells and relies on them being complete, and stepwise
    // propagation never looks back at them. The trail is replayed the same way, its implications
    // completed before each choice. A file the search wrote already holds them, so its trail comes
    // back unchanged; in a damaged one (an implied cell moved past a choice) they are set where
    // the search would have set them, so that every state the search reaches from it is sound
    // and the dumps it writes load.
    read_line(reader);
    while (reader.line[0] == 'S') {
        const char* pos = reader.line + 1;
        const int row = parse_int(pos);
        const int col = parse_int(pos);
        const int gen = parse_int(pos);
        const uint8_t state = parse_int(pos) == 1 ? ON : OFF;
        const bool chosen = parse_int(pos) == 1;
        if (chosen && !propagate(s)) {
            show_message(u"Inconsistent cell status\n");
            return false;
        }
        if (!replay_setting(s, row, col, gen, state, chosen)) {
            show_message(u"Inconsistently setting cell at r%d c%d g%d \n", row, col, gen);
            return false;
        }
        read_line(reader);
    }
    if (!propagate(s)) {
        show_message(u"Inconsistent cell status\n");
        return false;
    }
    restore_engine_state(settings, recorded);
    if (settings.search_result == RESULT_FOUND && !pending_object_sound(s)) {
        show_message(u"The object pending in the state file is not a complete object\n");
        return false;
    }

    while (reader.line[0] == 'F') {
        const char* pos = reader.line + 1;
        const int row = parse_int(pos);
        const int col = parse_int(pos);
        const int gen = parse_int(pos);
        const uint8_t combined = parse_int(pos) == 1 ? ON : OFF;
        // The combination covers the search area only; other positions are ignored.
        if (in_search_area(settings, row, col, gen))
            find_cell(s, row, col, gen)->combined = combined;
        read_line(reader);
    }

    if (!read_reported_patterns(s, reader)) return false;
    if (reader.line[0] != 'E') {
        show_message(u"Missing end of file line in state file\n");
        return false;
    }
    return true;
}

// Reads the state into the record after the file was opened; false after the message. base, when
// given, gets where the trail's replay began.
bool load_state(Search& s, LineReader& reader, const char16_t* name, TrailBase* base) {
    SearchSettings& settings = s.settings;
    if (!read_line(reader) || reader.line[0] != 'V') {
        show_message(u"Missing version line in file “%s”\n", name);
        return false;
    }
    const char* pos = reader.line + 1;
    const int version = parse_int(pos);
    if (version != DUMP_VERSION) {
        show_message(u"Incorrect version of the dump file: expected %d, found %d", DUMP_VERSION,
                     version);
        return false;
    }

    if (!read_line(reader) || reader.line[0] != 'P') {
        show_message(u"Missing parameter line in state file\n");
        return false;
    }
    pos = reader.line + 1;
    for (int i = 0; i < PARAM_COUNT; ++i) settings.*setting_table[i].field = parse_int(pos);
    const EngineState recorded = engine_state_of_settings(settings);

    if (!set_up_search(s)) return false;
    if (const SettingInfo* bad = parameter_out_of_range(settings)) {
        std::u16string name_text = from_utf8(bad->name);
        show_message(u"Parameter %s out of range in state file\n", name_text.c_str());
        return false;
    }

    if (!read_line(reader) || reader.line[0] != 'R') {
        show_message(u"Missing rule line in state file\n");
        return false;
    }
    remove_line_break(reader.line);
    pos = reader.line + 1;
    while (*pos == ' ' || *pos == '\t') ++pos;
    std::string error, note;
    if (!parse_rule(s, from_utf8(pos).c_str(), error, note)) {
        show_message(u"Bad Life rules in state file\n%s\n", from_utf8(error).c_str());
        return false;
    }
    // A file may ask for a symmetry or a transform the rule does not have (written by hand, or by
    // a program that did not check).
    std::u16string refusal = symmetry_refusal(s.rule, settings.symmetry);
    if (refusal.empty())
        refusal = transform_refusal(s.rule, settings.trans_rotation, settings.trans_flip);
    if (!refusal.empty()) {
        show_message(u"%s", refusal.c_str());
        return false;
    }
    build_rule_tables(s);
    // The set-up chose whether cells keep their transition bases before the file's rule was known
    // (the rule line follows the parameters); choose again for the rule the search runs under.
    prepare_transition_bases(s);

    for (int gen = 0; gen < settings.gen_count; ++gen) {
        for (int row = 1; row <= settings.row_count; ++row) {
            read_line(reader);
            read_grid_line(s, reader.line, gen, row);
        }
    }

    // Without a combination, as at Prepare: its cut (nothing left open) would otherwise refuse
    // the grid's fixed cells and the recorded ones.
    settings.combining = 0;
    if (!apply_initial_grid(s)) return false;
    build_search_order(s);

    if (base != nullptr) *base = TrailBase{s.setting_top, s.next_to_check, s.search_position};
    return load_trail(s, reader, recorded);
}

// Makes the rename itself durable: the folder's entry is what a crash would otherwise lose.
void sync_folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Opens a regular file for reading. Devices and FIFOs are refused before anything is read from
// them (the open does not wait for a FIFO's writer); not_regular tells why nullptr came back.
FILE* open_regular_file(const char* path, bool& not_regular) {
    not_regular = false;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        not_regular = true;
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* in = fdopen(fd, "r");
    if (in == nullptr) close(fd);
    return in;
}

// The checks that end reading a state: a line that ran too long, a read error, a failed close.
// Closes the file; the result is whether the state loaded, after the message when it did not.
bool finish_reading(FILE* in, const LineReader& reader, bool loaded, const char16_t* file_name) {
    if (loaded && reader.too_long) {
        show_message(u"Line too long in state file “%s”\n", file_name);
        loaded = false;
    }
    const bool read_failed = std::ferror(in) != 0;
    if ((std::fclose(in) != 0 || read_failed) && loaded) {
        show_message(u"Error reading “%s”\n", file_name);
        loaded = false;
    }
    return loaded;
}

} // namespace

bool write_state_file(const char16_t* file_name, bool (*write)(FILE* out, void* context),
                      void* context) {
    const std::string target = to_utf8(file_name);
    if (target.empty() || target.back() == '/') {
        show_message(u"Cannot create “%s”\n", file_name);
        return false;
    }

    // The state goes to a new file of its own beside the target (created exclusively, so neither a
    // planted link nor another run's save is written through), which replaces the old file only
    // once it is complete and on disk: a crash or a full disk while writing never costs the
    // previous dump, and two runs saving to one name each publish a whole file.
    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        show_message(u"Cannot create “%s”\n", file_name);
        return false;
    }
    // mkstemp makes the file private: a replaced state keeps its permissions, a new one gets
    // those of an ordinary file.
    struct stat previous {};
    fchmod(fd, stat(target.c_str(), &previous) == 0 ? (previous.st_mode & 07777) : 0644);
    FILE* out = fdopen(fd, "w");
    if (out == nullptr) {
        close(fd);
        unlink(temporary.c_str());
        show_message(u"Cannot create “%s”\n", file_name);
        return false;
    }
    if (!write(out, context)) {
        std::fclose(out);
        unlink(temporary.c_str());
        return false;
    }
    bool written = std::fflush(out) == 0 && std::ferror(out) == 0 && fsync(fd) == 0;
    if (std::fclose(out) != 0) written = false;
    if (written && std::rename(temporary.c_str(), target.c_str()) != 0) written = false;
    if (!written) {
        unlink(temporary.c_str());
        show_message(u"Error writing “%s”\n", file_name);
        return false;
    }
    sync_folder_of(target);
    return true;
}

bool write_dump(Search& s, const char16_t* file_name) {
    if (file_name == nullptr) {
        if (choose_save_file == nullptr) return false;
        if (!choose_save_file(settings.state_file_name, STATE_FILE_CHARS)) return false;
        file_name = settings.state_file_name;
    }
    auto write_one = [](FILE* out, void* search) {
        write_state(*static_cast<Search*>(search), out);
        return true;
    };
    return write_state_file(file_name, write_one, &s);
}

bool read_dump(Search& s, const char16_t* file_name) {
    const char16_t* name = file_name;
    bool not_regular = false;
    FILE* in = open_regular_file(to_utf8(name).c_str(), not_regular);
    if (in == nullptr) {
        if (not_regular)
            show_message(u"“%s” is not a regular file\n", name);
        else
            show_message(u"Cannot open state file “%s”\n", name);
        return false;
    }

    // The line buffer is a kilobyte: kept off the stack of the thread that loads.
    auto reader_block = std::make_unique<LineReader>();
    LineReader& reader = *reader_block;
    reader.in = in;
    reader.too_long = false;
    bool loaded = load_state(s, reader, name, nullptr);
    if (loaded && reader.too_long) {
        show_message(u"Line too long in state file “%s”\n", name);
        loaded = false;
    }
    if (loaded && read_line(reader) && reader.line[0] == 'V') {
        show_message(u"“%s” holds several pieces of a search: continue it with quorvex-cli --load "
                     u"and any --threads\n",
                     name);
        loaded = false;
    }
    if (loaded && std::ferror(in) != 0) {
        show_message(u"Error reading “%s”\n", name);
        loaded = false;
    }
    if (std::fclose(in) != 0 && loaded) {
        show_message(u"Error reading “%s”\n", name);
        loaded = false;
    }
    if (!loaded) {
        release_cells(s);
        return false;
    }
    set_status(u"State loaded from “%s”\n", name);
    return true;
}

// --- Pieces: a multi-piece state file holds ordinary states one after another, each from its
// V line to its E line.

void write_dump_text(Search& s, FILE* out) {
    write_state(s, out);
}

bool read_dump_at(Search& s, const char16_t* file_name, long offset, TrailBase* base) {
    bool not_regular = false;
    FILE* in = open_regular_file(to_utf8(file_name).c_str(), not_regular);
    if (in == nullptr) {
        if (not_regular)
            show_message(u"“%s” is not a regular file\n", file_name);
        else
            show_message(u"Cannot open state file “%s”\n", file_name);
        return false;
    }
    auto reader = std::make_unique<LineReader>();
    reader->in = in;
    reader->too_long = false;
    bool loaded = std::fseek(in, offset, SEEK_SET) == 0 && load_state(s, *reader, file_name, base);
    loaded = finish_reading(in, *reader, loaded, file_name);
    if (!loaded) release_cells(s);
    return loaded;
}

namespace {

// Reads the version, parameter, rule and grid lines of a state and tells whether they are the
// record's (the result and the objects found apart); the parameters read go to read.
bool same_search_heading(Search& s, LineReader& reader, SearchSettings& read) {
    if (!read_line(reader) || reader.line[0] != 'V') return false;
    const char* pos = reader.line + 1;
    if (parse_int(pos) != DUMP_VERSION) return false;
    if (!read_line(reader) || reader.line[0] != 'P') return false;
    pos = reader.line + 1;
    read = s.settings;
    for (int i = 0; i < PARAM_COUNT; ++i) read.*setting_table[i].field = parse_int(pos);
    SearchSettings compared = read;
    restore_engine_state(compared, engine_state_of_settings(s.settings));
    for (int i = 0; i < PARAM_COUNT; ++i)
        if (compared.*setting_table[i].field != s.settings.*setting_table[i].field) return false;

    if (!read_line(reader) || reader.line[0] != 'R') return false;
    remove_line_break(reader.line);
    pos = reader.line + 1;
    while (*pos == ' ' || *pos == '\t') ++pos;
    char16_t rule[RULE_CHARS];
    rule_to_text(s.rule, rule, RULE_CHARS);
    std::string rule_text = to_utf8(rule);
    if (rule_text.size() > RULE_LINE_CHARS) rule_text.resize(RULE_LINE_CHARS);
    if (rule_text != pos) return false;

    bool same = true;
    for (int gen = 0; gen < s.settings.gen_count; ++gen) {
        for (int row = 1; row <= s.settings.row_count; ++row) {
            read_line(reader);
            read_grid_values(reader.line, s.settings.col_count, [&](int col, int value) {
                same = same && s.initial_grid[gen][col - 1][row - 1] == value;
            });
        }
    }
    return same && !reader.too_long;
}

} // namespace

ReadAgain read_dump_again_at(Search& s, const char16_t* file_name, long offset,
                             const TrailBase& base) {
    if (base.entries < 0 || s.settings.combining != 0) return READ_AGAIN_OTHER_SEARCH;
    bool not_regular = false;
    FILE* in = open_regular_file(to_utf8(file_name).c_str(), not_regular);
    if (in == nullptr) return READ_AGAIN_OTHER_SEARCH;
    auto reader = std::make_unique<LineReader>();
    reader->in = in;
    reader->too_long = false;
    SearchSettings read{};
    if (std::fseek(in, offset, SEEK_SET) != 0 || !same_search_heading(s, *reader, read) ||
        read.combining != 0) {
        std::fclose(in);
        return READ_AGAIN_OTHER_SEARCH;
    }
    // The record as its own load left it just before it replayed its trail.
    undo_trail_to(s, base.entries);
    s.next_to_check = base.checked;
    s.search_position = base.position;
    s.settings.combining = 0;
    bool loaded = load_trail(s, *reader, engine_state_of_settings(read));
    loaded = finish_reading(in, *reader, loaded, file_name);
    if (!loaded) {
        release_cells(s);
        return READ_AGAIN_FAILED;
    }
    return READ_AGAIN_DONE;
}
