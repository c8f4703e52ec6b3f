// SPDX-License-Identifier: MIT
// The state dump file: settings, rule, the drawn grid, every cell the search has set in the order
// it set them, and the combination of solutions. Loading rebuilds the search with the normal set-up
// and replays the recorded cells, so the search goes on exactly where it stopped.
#include "files/dump_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <zlib.h>

#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/order.h"
#include "engine/rules.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "engine/setup.h"
#include "engine/trail.h"
#include "files/carried_collection.h"
#include "files/committed_output.h"
#include "files/file_paths.h"

bool (*choose_save_file)(std::string& name) = nullptr;

namespace {

// Longest line the reader takes in; the rest of a longer line is skipped.
constexpr int LINE_CHARS = 999;
// No line the writer writes comes near this: a longer one is damage (or a device without end).
constexpr long LINE_LIMIT = 1L << 20;

int clamp_count(int value, int limit) {
    return value < 0 ? 0 : (value > limit ? limit : value);
}

// ---------------------------------------------------------------------------------------------
// Writing

char stack_entry_mark(const Search& s, const Cell* cell) {
    if (!s.own.combining || cell->combined == 0) return '.';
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

void write_reported_patterns(const Search& s, std::string& text) {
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
            text += at == 0 ? "K " : "k ";
            text.append(digits, at, std::min(PATTERN_DIGITS_PER_LINE, digits.size() - at));
            text += '\n';
        }
    }
}

} // namespace

namespace {

// The parameter line, position by position, as every version has written it: the settings by
// name (nullptr: a slot kept free). Resolved once into setting_table's entries.
constexpr const char* PARAMETER_NAMES[PARAM_COUNT] = {
    "search_result",
    "row_count",
    "col_count",
    "gen_count",
    "wrap_row_shift",
    "wrap_col_shift",
    "mirror_rows_from_col",
    "order_follows_motion",
    "back_end", // the back end searching when the state was saved (the user's choice before it)
    nullptr,
    nullptr,
    "wrap_flip_rows",
    "wrap_flip_cols",
    "wrap_quarter_turn",
    "parents_only",
    "find_subperiods",
    "near_distance",
    "max_on_gen0",
    "force_on_row",
    "force_on_col",
    "max_on_per_col",
    "max_col_width",
    "try_near_first",
    "sort_wide",
    "sort_all_gens_first",
    "sort_middle_first",
    "try_on_if_adjacent_on",
    "sort_diagonal",
    "symmetry",
    "trans_rotation",
    "trans_flip",
    "trans_x",
    "trans_y",
    "sort_knightship",
    "try_impact_first",
    "impact_window",
    "impact_threshold",
    "solutions_found",
    "combine_only",
    "combining",
    "combine_cell_count",
    "combine_cells_known",
    "combine_cells_open",
};

struct ParameterTable {
    const SettingInfo* at[PARAM_COUNT];
};

const ParameterTable& parameter_table() {
    static const ParameterTable table = [] {
        ParameterTable t{};
        for (int i = 0; i < PARAM_COUNT; ++i) {
            t.at[i] = PARAMETER_NAMES[i] != nullptr ? find_setting(PARAMETER_NAMES[i]) : nullptr;
            assert(PARAMETER_NAMES[i] == nullptr || t.at[i] != nullptr);
        }
        return t;
    }();
    return table;
}

} // namespace

const SettingInfo* parameter_setting(int position) {
    if (position < 0 || position >= PARAM_COUNT) return nullptr;
    return parameter_table().at[position];
}

int parameter_position(std::string_view name) {
    for (int i = 0; i < PARAM_COUNT; ++i)
        if (PARAMETER_NAMES[i] != nullptr && name == PARAMETER_NAMES[i]) return i;
    return -1;
}

int dump_version_for(const SearchSettings& st, const DerivedSettings& d) {
    const bool classic = st.row_count <= CLASSIC_ROWS && st.col_count <= CLASSIC_COLS &&
                         st.gen_count <= CLASSIC_GENS && st.trans_x >= -CLASSIC_SHIFT &&
                         st.trans_x <= CLASSIC_SHIFT && st.trans_y >= -CLASSIC_SHIFT &&
                         st.trans_y <= CLASSIC_SHIFT && d.wrap_row_shift >= -CLASSIC_SHIFT &&
                         d.wrap_row_shift <= CLASSIC_SHIFT && d.wrap_col_shift >= -CLASSIC_SHIFT &&
                         d.wrap_col_shift <= CLASSIC_SHIFT;
    return classic ? DUMP_VERSION : LARGE_BOX_DUMP_VERSION;
}

namespace {

// Set while a save that commits outputs writes its file (on the thread that writes it).
thread_local const std::vector<OutputRecord>* records_of_this_save = nullptr;
// Set while a save of one search that commits nothing writes its file: the lines it carries.
thread_local const std::vector<std::string>* carried_of_this_save = nullptr;

// The state's lines from its version line to its end line.
void write_state_text(Search& s, std::string& text) {
    const SearchSettings& settings = s.settings;
    text += "V " + std::to_string(dump_version_for(settings, s.derived)) + "\nP";
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const SettingInfo* setting = parameter_setting(i);
        text += ' ';
        text += std::to_string(
            setting != nullptr ? setting_value(*setting, settings, s.derived, s.own) : 0);
    }
    text += '\n';

    // The rule the cells were searched under: the rule text may have been edited since.
    text += "R " + rule_to_text(s.rule) + "\n";

    // The sizes come from the settings, which a damaged file may have left out of range: the loops
    // stay inside the grids whatever they say.
    const int gens = clamp_count(settings.gen_count, s.initial_grid.gens);
    const int rows = clamp_count(settings.row_count, s.initial_grid.rows);
    const int cols = clamp_count(settings.col_count, s.initial_grid.cols);
    // A row at a time: the grid is most of a state's text, and a split writes thousands of states.
    // A row of a classic box fits on the stack; a wider one takes a buffer of its size.
    char small_line[CLASSIC_COLS * 12 + 2];
    std::vector<char> wide_line;
    if (cols > CLASSIC_COLS) wide_line.resize(size_t(cols) * 12 + 2);
    char* const line = cols > CLASSIC_COLS ? wide_line.data() : small_line;
    const size_t line_size = cols > CLASSIC_COLS ? wide_line.size() : sizeof small_line;
    for (int gen = 0; gen < gens; ++gen) {
        for (int row = 1; row <= rows; ++row) {
            char* end = line;
            for (int col = 1; col <= cols; ++col) {
                end =
                    std::to_chars(end, line + line_size, s.initial_grid[gen][col - 1][row - 1]).ptr;
                *end++ = ' ';
            }
            *end++ = '\n';
            text.append(line, static_cast<size_t>(end - line));
        }
    }

    // Without cells (no search) the stack and the combination are left out rather than read from
    // released memory.
    if (allocated_block_count(s) > 0) {
        const int entries = clamp_count(s.next_to_check, s.sized_positions);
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
            text.append(line, static_cast<size_t>(end - line));
        }
        if (s.own.combining) {
            for (int col = 1; col <= cols; ++col) {
                for (int row = 1; row <= rows; ++row) {
                    for (int gen = 0; gen < gens; ++gen) {
                        const Cell* cell = find_cell(s, row, col, gen);
                        if (cell->combined == 0) continue;
                        std::snprintf(line, line_size, "F %3d %3d %2d %d \n", row, col, gen,
                                      cell->combined == ON ? 1 : 0);
                        text += line;
                    }
                }
            }
        }
    }
    write_reported_patterns(s, text);
    // The outputs committed with this save, in the first state of the file only.
    if (records_of_this_save != nullptr) {
        text += "T " + std::to_string(calculations_to_record()) + "\n";
        for (const OutputRecord& record : *records_of_this_save) text += output_record_line(record);
        text += collection_lines_to_commit();
        records_of_this_save = nullptr;
    } else if (carried_of_this_save != nullptr) {
        // A save that commits nothing (the window's) keeps what the loaded state recorded.
        for (const std::string& line : *carried_of_this_save) text += line + "\n";
    }
    carried_of_this_save = nullptr;
    text += "E\n";
}

// The CRC-32 of lines as the reader sees them: each without its line break, then a line feed.
// The writer's lines end in a line feed alone, so for them it is the CRC of the bytes.
uLong line_checksum(uLong crc, const char* line, size_t length) {
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(line), length);
    return crc32_z(crc, reinterpret_cast<const Bytef*>("\n"), 1);
}

// A state, sealed: its checksum line follows its end line, so that a damaged copy is refused
// rather than continued as another search, and states copied one after another stay sealed.
void write_state(Search& s, FILE* out) {
    std::string text;
    text.reserve(4096);
    write_state_text(s, text);
    append_seal(text);
    std::fwrite(text.data(), 1, text.size(), out);
}

// ---------------------------------------------------------------------------------------------
// Reading

struct LineReader {
    FILE* in;
    std::string_view name; // of the file, for the messages
    bool too_long;         // a line ran past LINE_LIMIT: the reader stops there
    bool overlong;         // the line read is longer than capacity (it is cut)
    int number;            // of the line read, or of the line that is missing at the end
    int length;            // of the line, without its line break
    // What went wrong with the state being read: the readers below return false and leave the
    // reason here, for the public functions to return (the first failure ends every read).
    mutable Error error;
    // Longest line taken in: LINE_CHARS, or WIDE_LINE_CHARS once the version line says the state
    // is of a box wider than earlier versions allowed (see widen_for_version).
    int capacity;
    std::vector<char> storage;
    char* line;
};

// A grid row of the widest box the settings allow, two characters a mark.
constexpr int WIDE_LINE_CHARS = 2 * MAX_COLS + 16;

// Lets the reader take the long grid rows of a state of the version that holds large boxes.
void widen_for_version(LineReader& reader, int version) {
    if (version != LARGE_BOX_DUMP_VERSION || reader.capacity >= WIDE_LINE_CHARS) return;
    reader.storage.resize(WIDE_LINE_CHARS + 1);
    reader.line = reader.storage.data();
    reader.capacity = WIDE_LINE_CHARS;
}

std::unique_ptr<LineReader> line_reader(FILE* in, std::string_view name, int first_line) {
    auto reader = std::make_unique<LineReader>();
    reader->in = in;
    reader->name = name;
    reader->too_long = false;
    reader->overlong = false;
    reader->number = first_line - 1;
    reader->length = 0;
    reader->capacity = LINE_CHARS;
    reader->storage.assign(LINE_CHARS + 1, 0);
    reader->line = reader->storage.data();
    return reader;
}

// Reads one line without its line break (a line feed, or a carriage return and a line feed). An
// overlong line keeps its first capacity characters, is marked overlong and the rest of it is
// skipped, so every read consumes exactly one line of the file; past LINE_LIMIT nothing more of
// the file is read (too_long). A zero byte becomes 0x01, which no line may hold, so that nothing
// after it goes unread. At the end of the file (or on a read error) the line is empty and the
// result false.
bool read_line(LineReader& reader) {
    int length = 0;
    long consumed = 0;
    int ch = 0;
    bool any = false;
    reader.line[0] = 0;
    reader.length = 0;
    reader.overlong = false;
    ++reader.number;
    if (reader.too_long) return false;
    while ((ch = std::fgetc(reader.in)) != EOF) {
        any = true;
        if (ch == '\n') break;
        if (length < reader.capacity)
            reader.line[length++] = ch == 0 ? '\x01' : static_cast<char>(ch);
        else
            reader.overlong = true;
        if (++consumed > LINE_LIMIT) {
            reader.too_long = true;
            reader.overlong = true;
            break;
        }
    }
    if (length > 0 && reader.line[length - 1] == '\r') --length;
    reader.line[length] = 0;
    reader.length = length;
    return any;
}

// Keeps the reason the state is refused (the first one only); always false.
bool fail(const LineReader& reader, ErrorCode code, std::string message) {
    if (reader.error.ok()) reader.error = make_error(code, std::move(message));
    return false;
}
// The same for the result of an engine step (set-up, marks), false when it failed.
bool fail_on(const LineReader& reader, Error step) {
    if (step.ok()) return true;
    if (reader.error.ok()) reader.error = std::move(step);
    return false;
}

// Refuses the state at the line just read, naming it; always false.
bool refuse_line(const LineReader& reader, std::string_view what) {
    return fail(reader, ERROR_FILE_READ,
                fmt::format("State file “{}”, line {}: {}\n", reader.name, reader.number, what));
}

// The numbers of a line, one after another, each standing apart from what is around it.
struct Fields {
    const char* pos;
    const char* end;
    bool at_start; // the first number may stand at the start (a grid row has no kind letter)
};

Fields fields_after_kind(const LineReader& reader) {
    return Fields{reader.line + 1, reader.line + reader.length, false};
}

bool skip_blanks(Fields& f) {
    const char* from = f.pos;
    while (f.pos < f.end && (*f.pos == ' ' || *f.pos == '\t')) ++f.pos;
    return f.pos > from;
}

// The next whole number (digits, a minus sign before them), within the int range.
bool next_number(Fields& f, int& value) {
    if (!skip_blanks(f) && !f.at_start) return false;
    f.at_start = false;
    const auto [after, error] = std::from_chars(f.pos, f.end, value);
    if (error != std::errc() || after == f.pos) return false;
    if (after < f.end && *after != ' ' && *after != '\t') return false;
    f.pos = after;
    return true;
}

bool at_line_end(Fields& f) {
    skip_blanks(f);
    return f.pos == f.end;
}

// Reads exactly `count` numbers and nothing after them.
bool read_numbers(const LineReader& reader, int* values, int count) {
    Fields f = fields_after_kind(reader);
    for (int i = 0; i < count; ++i)
        if (!next_number(f, values[i])) return false;
    return at_line_end(f);
}

// The marks of one grid row into take(col, mark): exactly `cols` marks, each one of the five the
// program knows, and nothing else. False with the reason naming the line in the reader's error
// (none when quiet: the caller only compares).
template <typename Take>
bool read_grid_values(const LineReader& reader, int cols, bool quiet, Take take) {
    Fields f{reader.line, reader.line + reader.length, true};
    for (int col = 1; col <= cols; ++col) {
        int value = 0;
        if (!next_number(f, value)) {
            if (quiet) return false;
            if (at_line_end(f)) {
                const std::string what = "the grid row holds " + std::to_string(col - 1) +
                                         " marks, " + std::to_string(cols) + " expected";
                return refuse_line(reader, what.c_str());
            }
            return refuse_line(reader, "a grid row holds marks 0 to 4 separated by spaces");
        }
        if (value < GRID_OFF || value > GRID_FROZEN) {
            if (quiet) return false;
            const std::string what = std::to_string(value) + " is not a cell mark (0 to 4)";
            return refuse_line(reader, what.c_str());
        }
        take(col, value);
    }
    if (at_line_end(f)) return true;
    if (quiet) return false;
    const std::string what = "the grid row holds more than " + std::to_string(cols) + " marks";
    return refuse_line(reader, what.c_str());
}

bool read_grid_line(Search& s, const LineReader& reader, int gen, int row) {
    return read_grid_values(reader, s.settings.col_count, false, [&](int col, int value) {
        s.initial_grid[gen][col - 1][row - 1] = value;
    });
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

// Puts the numbers of a parameter line into the settings and the search's state they stand for.
void read_parameters(const int (&parameters)[PARAM_COUNT], SearchSettings& settings,
                     DerivedSettings& derived, SearchOwnState& own) {
    for (int i = 0; i < PARAM_COUNT; ++i)
        if (const SettingInfo* param = parameter_setting(i))
            setting_place(*param, settings, derived, own) = parameters[i];
}

// The search's state a parameter line holds, from one record of it into another. A load keeps
// what its file recorded: the set-up clears the result, and the preparation pass must run as it
// did at Prepare, without a combination; both are put back once the recorded cells are in place.
void restore_recorded_state(SearchOwnState& own, const SearchOwnState& recorded) {
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const SettingInfo* param = parameter_setting(i);
        if (param != nullptr && param->own != nullptr) own.*param->own = recorded.*param->own;
    }
}

// The first parameter outside the range of its setting; nullptr when all are in range. The sizes
// and shifts have passed the set-up's own check before this runs.
const SettingInfo* parameter_out_of_range(const SearchSettings& settings,
                                          const DerivedSettings& derived,
                                          const SearchOwnState& own) {
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const SettingInfo* param = parameter_setting(i);
        if (param != nullptr &&
            !setting_in_range(*param, setting_value(*param, settings, derived, own)))
            return param;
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
            bool sound = reader.length > 2 && reader.line[1] == ' ';
            for (int i = 2; i < reader.length && sound; ++i) {
                const char ch = reader.line[i];
                sound = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
            }
            if (!sound) return refuse_line(reader, "a pattern line holds hexadecimal digits");
            digits.append(reader.line + 2, static_cast<size_t>(reader.length - 2));
            read_line(reader);
        } while (reader.line[0] == 'k');
        if (digits.size() != (cells + 3) / 4) {
            // The pattern ended on the line before the one just read.
            --reader.number;
            return refuse_line(reader, "a pattern does not have the size of the search area");
        }
        std::vector<uint8_t> pattern(cells);
        for (size_t i = 0; i < digits.size(); ++i) {
            const char ch = digits[i];
            const int nibble = ch <= '9' ? ch - '0' : ch - 'a' + 10;
            for (size_t b = 0; b < 4; ++b)
                if (4 * i + b < cells) pattern[4 * i + b] = (nibble >> (3 - b)) & 1;
        }
        s.reported_patterns.push_back(std::move(pattern));
    }
    return true;
}

// Reads the recorded cells, the object pending and the combination, from the first S line to
// the end line, into the record as the load has set it up; false with the reason in the
// reader's error.
bool load_trail(Search& s, LineReader& reader, const SearchOwnState& recorded) {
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
        // "S row col gen state chosen mark"; the mark repeats what the combination says.
        int v[5] = {};
        Fields f = fields_after_kind(reader);
        bool sound = true;
        for (int i = 0; i < 5 && sound; ++i) sound = next_number(f, v[i]);
        sound = sound && skip_blanks(f) && f.pos < f.end &&
                (*f.pos == '.' || *f.pos == '=' || *f.pos == '!');
        if (sound) ++f.pos;
        if (!sound || !at_line_end(f))
            return refuse_line(reader, "a recorded cell reads S ROW COL GEN STATE CHOSEN MARK");
        if (v[3] != 0 && v[3] != 1)
            return refuse_line(reader, "the state of a recorded cell is 0 or 1");
        if (v[4] != 0 && v[4] != 1)
            return refuse_line(reader, "the choice flag of a recorded cell is 0 or 1");
        const int row = v[0], col = v[1], gen = v[2];
        const uint8_t state = v[3] == 1 ? ON : OFF;
        const bool chosen = v[4] == 1;
        if (chosen && !propagate(s)) {
            return fail(reader, ERROR_FILE_READ, "Inconsistent cell status\n");
        }
        if (!replay_setting(s, row, col, gen, state, chosen)) {
            return fail(
                reader, ERROR_FILE_READ,
                fmt::format("Inconsistently setting cell at r{} c{} g{} \n", row, col, gen));
        }
        read_line(reader);
    }
    if (!propagate(s)) {
        return fail(reader, ERROR_FILE_READ, "Inconsistent cell status\n");
    }
    restore_recorded_state(s.own, recorded);
    if (s.own.search_result == RESULT_FOUND && !pending_object_sound(s)) {
        return fail(reader, ERROR_FILE_READ,
                    "The object pending in the state file is not a complete object\n");
    }

    while (reader.line[0] == 'F') {
        int v[4] = {};
        if (!read_numbers(reader, v, 4))
            return refuse_line(reader, "a combination line reads F ROW COL GEN STATE");
        if (v[3] != 0 && v[3] != 1)
            return refuse_line(reader, "the state of a combination cell is 0 or 1");
        if (!s.own.combining)
            return refuse_line(reader, "a combination line in a search that does not combine");
        if (!in_search_area(settings, v[0], v[1], v[2]))
            return refuse_line(reader, "a combination cell outside the search area");
        find_cell(s, v[0], v[1], v[2])->combined = v[3] == 1 ? ON : OFF;
        read_line(reader);
    }

    if (!read_reported_patterns(s, reader)) return false;
    // The committed outputs and the pieces handed on to are the front end's; the search has no
    // use for them, but keeps them for a save that commits nothing.
    s.carried_lines.clear();
    while (reader.line[0] == 'W' || reader.line[0] == 'H' || reader.line[0] == 'T' ||
           reader.line[0] == 'O' || reader.line[0] == 'G' || reader.line[0] == 'L' ||
           reader.line[0] == 'g') {
        // O, G, L, g: the collection of a run with --collect (files/carried_collection.h), read by
        // the front end from the file itself. Not carried by a save that commits nothing: that
        // save's run collected nothing, so the collection would no longer be the search's.
        if (reader.line[0] == 'O' || reader.line[0] == 'G' || reader.line[0] == 'L' ||
            reader.line[0] == 'g') {
            if (reader.length < 2 || reader.line[1] != ' ')
                return refuse_line(
                    reader, "a collection line reads O COUNT RULE, G LABEL, L LABEL or g RLE");
            read_line(reader);
            continue;
        }
        OutputRecord record;
        // T: the calculations of every run of the search up to this save.
        if (reader.line[0] == 'T' && (reader.length < 3 || reader.line[1] != ' '))
            return refuse_line(reader, "a calculations line reads T CALCULATIONS");
        if (reader.line[0] == 'W' && !parse_output_record(reader.line, record))
            return refuse_line(reader, "an output record reads W BYTES CRC PATH");
        // H: a piece this state handed on what it had left to (--split-rest).
        if (reader.line[0] == 'H' && reader.length < 3)
            return refuse_line(reader, "a handed-on piece reads H PATH");
        s.carried_lines.emplace_back(reader.line, reader.length);
        read_line(reader);
    }
    if (reader.length == 0 && reader.line[0] == 0 && std::feof(reader.in)) {
        return fail(reader, ERROR_FILE_READ, "Missing end of file line in state file\n");
    }
    if (reader.length != 1 || reader.line[0] != 'E')
        return refuse_line(reader, "expected a recorded cell, a combination, a pattern or the "
                                   "end line E");
    return true;
}

// The version of a version line, or -1 when the line is not one.
// A version that holds large boxes widens the reader for their grid rows.
int version_of(LineReader& reader) {
    int version = -1;
    if (reader.line[0] != 'V' || !read_numbers(reader, &version, 1)) return -1;
    widen_for_version(reader, version);
    return version;
}

// Reads the state into the record after the file was opened; false with the reason in the
// reader's error. base, when given, gets where the trail's replay began.
bool load_state(Search& s, LineReader& reader, TrailBase* base) {
    SearchSettings& settings = s.settings;
    const std::string_view name = reader.name;
    if (!read_line(reader) || reader.line[0] != 'V') {
        return fail(reader, ERROR_FILE_READ,
                    fmt::format("Missing version line in file “{}”\n", name));
    }
    const int version = version_of(reader);
    if (version < 0) return refuse_line(reader, "the version line holds one number");
    if (version != DUMP_VERSION && version != UNSEALED_DUMP_VERSION &&
        version != LARGE_BOX_DUMP_VERSION) {
        return fail(reader, ERROR_FILE_READ,
                    fmt::format("Incorrect version of the dump file: expected {}, found {}",
                                DUMP_VERSION, version));
    }

    if (!read_line(reader) || reader.line[0] != 'P') {
        return fail(reader, ERROR_FILE_READ, "Missing parameter line in state file\n");
    }
    int parameters[PARAM_COUNT] = {};
    if (!read_numbers(reader, parameters, PARAM_COUNT)) {
        const std::string what =
            "the parameter line holds " + std::to_string(PARAM_COUNT) + " whole numbers";
        return refuse_line(reader, what.c_str());
    }
    read_parameters(parameters, settings, s.derived, s.own);
    const SearchOwnState recorded = s.own;

    if (!fail_on(reader, set_up_search(s))) return false;
    if (const SettingInfo* bad = parameter_out_of_range(settings, s.derived, s.own)) {
        return fail(reader, ERROR_FILE_READ,
                    fmt::format("Parameter {} out of range in state file\n", bad->name));
    }

    if (!read_line(reader) || reader.line[0] != 'R') {
        return fail(reader, ERROR_FILE_READ, "Missing rule line in state file\n");
    }
    const char* pos = reader.line + 1;
    while (*pos == ' ' || *pos == '\t') ++pos;
    std::string error, note;
    if (!parse_rule(s, pos, error, note)) {
        return fail(reader, ERROR_FILE_READ,
                    fmt::format("Bad Life rules in state file\n{}\n", error));
    }
    // A file may ask for a symmetry or a transform the rule does not have (written by hand, or by
    // a program that did not check).
    std::string refusal = symmetry_refusal(s.rule, settings.symmetry);
    if (refusal.empty())
        refusal = transform_refusal(s.rule, settings.trans_rotation, settings.trans_flip);
    if (!refusal.empty()) return fail(reader, ERROR_FILE_READ, refusal);
    build_rule_tables(s);
    // The set-up chose whether cells keep their transition bases before the file's rule was known
    // (the rule line follows the parameters); choose again for the rule the search runs under.
    prepare_transition_bases(s);

    resize_grid(s.initial_grid, settings.gen_count, settings.col_count, settings.row_count,
                GRID_UNKNOWN);
    for (int gen = 0; gen < settings.gen_count; ++gen) {
        for (int row = 1; row <= settings.row_count; ++row) {
            if (!read_line(reader)) return refuse_line(reader, "the file ends inside the grid");
            if (!read_grid_line(s, reader, gen, row)) return false;
        }
    }

    // Without a combination, as at Prepare: its cut (nothing left open) would otherwise refuse
    // the grid's fixed cells and the recorded ones.
    s.own.combining = 0;
    if (!fail_on(reader, apply_initial_grid(s))) return false;
    build_search_order(s);

    if (base != nullptr) *base = TrailBase{s.setting_top, s.next_to_check, s.search_position};
    return load_trail(s, reader, recorded);
}

enum SealCheck {
    SEAL_SOUND,   // the checksum matches
    SEAL_ABSENT,  // a state of the unsealed version
    SEAL_UNREAD,  // no whole state to check: left to the loader, which says what is missing
    SEAL_DAMAGED, // the reason is in the reader's error
};

// Checks the seal of the state that starts at the reader's place before anything of it is used:
// the lines from its version line to its end line against the checksum line after them. The
// reader is put back where it was. SEAL_DAMAGED leaves the reason in the reader's error.
SealCheck check_seal(LineReader& reader) {
    const long start = std::ftell(reader.in);
    const int start_number = reader.number;
    uLong crc = crc32_z(0L, Z_NULL, 0);
    int version = -1;
    SealCheck outcome = SEAL_UNREAD;
    while (read_line(reader)) {
        if (reader.overlong) {
            const std::string what =
                "the line is longer than " + std::to_string(reader.capacity) + " characters";
            refuse_line(reader, what);
            outcome = SEAL_DAMAGED;
            break;
        }
        if (reader.number == start_number + 1) {
            version = version_of(reader);
            if (version < 0) break;
        } else if (reader.line[0] == 'V') {
            break;
        }
        crc = line_checksum(crc, reader.line, static_cast<size_t>(reader.length));
        if (reader.length == 1 && reader.line[0] == 'E') {
            outcome = SEAL_SOUND;
            break;
        }
    }
    if (outcome == SEAL_SOUND) {
        const int end_line = reader.number;
        read_line(reader);
        unsigned long recorded = 0;
        if (reader.line[0] == 'C') {
            const char* digits = reader.line + 2;
            const bool readable = reader.length == 10 && reader.line[1] == ' ' &&
                                  std::all_of(digits, digits + 8, [](char ch) {
                                      return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
                                  });
            if (readable) std::from_chars(digits, digits + 8, recorded, 16);
            if (!readable || recorded != crc) {
                fail(reader, ERROR_FILE_READ,
                     fmt::format("“{}” is damaged: the checksum on line {} does not match the "
                                 "state above it\n",
                                 reader.name, reader.number));
                outcome = SEAL_DAMAGED;
            }
        } else if (version == UNSEALED_DUMP_VERSION) {
            outcome = SEAL_ABSENT;
        } else {
            fail(reader, ERROR_FILE_READ,
                 fmt::format("“{}” is damaged: the state ends on line {} without its checksum "
                             "line\n",
                             reader.name, end_line));
            outcome = SEAL_DAMAGED;
        }
    }
    std::clearerr(reader.in);
    // The reader cannot go back: damaged, without more to say than the failed read.
    if (std::fseek(reader.in, start, SEEK_SET) != 0) {
        fail(reader, ERROR_FILE_READ, "");
        outcome = SEAL_DAMAGED;
    }
    reader.number = start_number;
    reader.too_long = false;
    return outcome;
}

enum StateEnd { STATE_LAST, STATE_ANOTHER_FOLLOWS, STATE_JUNK };

// What follows a loaded state's end line: its checksum line (already checked), then the end of
// the file or another state. STATE_JUNK with the reason in the reader's error.
StateEnd after_state(LineReader& reader) {
    read_line(reader);
    if (reader.line[0] == 'C' && !reader.overlong) read_line(reader);
    if (reader.length == 0 && std::feof(reader.in) && !reader.too_long) return STATE_LAST;
    if (reader.line[0] == 'V') return STATE_ANOTHER_FOLLOWS;
    refuse_line(reader, "only another state may follow the end of a state");
    return STATE_JUNK;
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

FILE* open_state_file(const std::string& file_name, Error& error) {
    bool not_regular = false;
    FILE* in = open_regular_file(file_name.c_str(), not_regular);
    if (in == nullptr) {
        if (not_regular)
            error =
                make_error(ERROR_FILE_OPEN, fmt::format("“{}” is not a regular file\n", file_name));
        else
            error = make_error(ERROR_FILE_OPEN,
                               fmt::format("Cannot open state file “{}”\n", file_name));
    }
    return in;
}

// The checks that end reading a state: a line that ran too long, a read error, a failed close.
// Closes the file; the result is whether the state loaded, with the reason in the reader's error
// when it did not.
bool finish_reading(FILE* in, const LineReader& reader, bool loaded, std::string_view file_name) {
    if (loaded && reader.too_long)
        loaded = fail(reader, ERROR_FILE_READ,
                      fmt::format("Line too long in state file “{}”\n", file_name));
    const bool read_failed = std::ferror(in) != 0;
    if ((std::fclose(in) != 0 || read_failed) && loaded)
        loaded = fail(reader, ERROR_FILE_READ, fmt::format("Error reading “{}”\n", file_name));
    return loaded;
}

// The reason a read failed; a failure that left none (a seek the file refused) says nothing.
Error reading_error(const LineReader& reader) {
    if (reader.error.failed()) return reader.error;
    return make_error(ERROR_FILE_READ, "");
}

} // namespace

std::string unsealed_note(std::string_view file_name) {
    return fmt::format("“{}” has no checksum (an earlier version wrote it): it is read without the "
                       "check that it is undamaged\n",
                       file_name);
}

Error write_state_file(const std::string& path, bool (*write)(FILE* out, void* context),
                       void* context) {
    std::string error;
    // A state that commits outputs counts only objects that are on disk.
    const bool committing = commits_with(path);
    std::vector<OutputRecord> records;
    if (committing) {
        if (!sync_tracked_outputs())
            return make_error(ERROR_FILE_WRITE,
                              "Cannot sync the output to disk: the state is not saved\n");
        records = records_to_commit();
        records_of_this_save = &records;
    }
    const ReplaceOutcome outcome = replace_file(path, write, context, error);
    records_of_this_save = nullptr;
    switch (outcome) {
    case REPLACE_DONE:
        if (committing) outputs_committed();
        return Error{};
    case REPLACE_NOTHING:
        return make_error(ERROR_NOT_WRITTEN, "");
    case REPLACE_FAILED:
        break;
    }
    return make_error(ERROR_FILE_WRITE, error + "\n");
}

Error write_dump_chosen(Search& s) {
    if (choose_save_file == nullptr || !choose_save_file(settings.state_file_name))
        return make_error(ERROR_NOT_WRITTEN, "");
    return write_dump(s, settings.state_file_name);
}

Error write_dump(Search& s, const std::string& file_name) {
    auto write_one = [](FILE* out, void* search) {
        Search& one = *static_cast<Search*>(search);
        carried_of_this_save = &one.carried_lines;
        write_state(one, out);
        return true;
    };
    return write_state_file(file_name, write_one, &s);
}

Error read_dump(Search& s, const std::string& file_name, bool* unsealed) {
    const std::string& name = file_name;
    Error error;
    FILE* in = open_state_file(name, error);
    if (in == nullptr) return error;

    // The line buffer is a kilobyte: kept off the stack of the thread that loads.
    auto reader_block = line_reader(in, name, 1);
    LineReader& reader = *reader_block;
    const SealCheck seal = check_seal(reader);
    bool loaded = seal != SEAL_DAMAGED && load_state(s, reader, nullptr);
    if (loaded) {
        switch (after_state(reader)) {
        case STATE_LAST:
            break;
        case STATE_ANOTHER_FOLLOWS:
            loaded = fail(reader, ERROR_FILE_READ,
                          fmt::format("“{}” holds several pieces of a search: continue it with "
                                      "quorvex-cli --load and any --threads\n",
                                      name));
            break;
        case STATE_JUNK:
            loaded = false;
            break;
        }
    }
    loaded = finish_reading(in, reader, loaded, name);
    if (!loaded) {
        release_cells(s);
        return reading_error(reader);
    }
    if (unsealed != nullptr) *unsealed = seal == SEAL_ABSENT;
    return Error{};
}

// --- Pieces: a multi-piece state file holds ordinary states one after another, each from its
// V line to its checksum line.

void write_dump_text(Search& s, FILE* out) {
    write_state(s, out);
}

bool state_file_unsealed(const std::string& file_name) {
    bool not_regular = false;
    FILE* in = open_regular_file(file_name.c_str(), not_regular);
    if (in == nullptr) return false;
    auto reader = line_reader(in, file_name, 1);
    const bool unsealed = read_line(*reader) && version_of(*reader) == UNSEALED_DUMP_VERSION;
    std::fclose(in);
    return unsealed;
}

bool is_state_file(const std::string& file_name) {
    bool not_regular = false;
    FILE* in = open_regular_file(file_name.c_str(), not_regular);
    if (in == nullptr) return false;
    auto reader = line_reader(in, file_name, 1);
    const SealCheck seal = check_seal(*reader);
    std::fclose(in);
    return seal == SEAL_SOUND || seal == SEAL_ABSENT;
}

Error read_dump_at(Search& s, const std::string& file_name, long offset, TrailBase* base,
                   int first_line) {
    Error error;
    FILE* in = open_state_file(file_name, error);
    if (in == nullptr) return error;
    auto reader = line_reader(in, file_name, first_line);
    bool loaded = std::fseek(in, offset, SEEK_SET) == 0 && check_seal(*reader) != SEAL_DAMAGED &&
                  load_state(s, *reader, base) && after_state(*reader) != STATE_JUNK;
    loaded = finish_reading(in, *reader, loaded, file_name);
    if (loaded) return Error{};
    release_cells(s);
    return reading_error(*reader);
}

namespace {

// Reads the version, parameter, rule and grid lines of a state and tells whether they are the
// record's (the search's own state apart, which goes to read).
bool same_search_heading(Search& s, LineReader& reader, SearchOwnState& read) {
    if (!read_line(reader)) return false;
    const int version = version_of(reader);
    if (version != DUMP_VERSION && version != UNSEALED_DUMP_VERSION &&
        version != LARGE_BOX_DUMP_VERSION)
        return false;
    if (!read_line(reader) || reader.line[0] != 'P') return false;
    int parameters[PARAM_COUNT] = {};
    if (!read_numbers(reader, parameters, PARAM_COUNT)) return false;
    SearchSettings settings = s.settings;
    DerivedSettings derived = s.derived;
    read = s.own;
    read_parameters(parameters, settings, derived, read);
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const SettingInfo* param = parameter_setting(i);
        if (param != nullptr && param->own == nullptr &&
            setting_value(*param, settings, derived, read) !=
                setting_value(*param, s.settings, s.derived, s.own))
            return false;
    }
    // Another back end's state is another search, although the back end is the search's own.
    if (read.back_end != s.own.back_end) return false;

    if (!read_line(reader) || reader.line[0] != 'R') return false;
    const char* pos = reader.line + 1;
    while (*pos == ' ' || *pos == '\t') ++pos;
    if (rule_to_text(s.rule) != pos) return false;

    bool same = true;
    for (int gen = 0; gen < s.settings.gen_count && same; ++gen) {
        for (int row = 1; row <= s.settings.row_count && same; ++row) {
            bool same_row = true;
            const bool readable =
                read_line(reader) &&
                read_grid_values(reader, s.settings.col_count, true, [&](int col, int value) {
                    same_row = same_row && s.initial_grid[gen][col - 1][row - 1] == value;
                });
            same = readable && same_row;
        }
    }
    return same && !reader.too_long;
}

} // namespace

ReadAgain read_dump_again_at(Search& s, const std::string& file_name, long offset,
                             const TrailBase& base, int first_line, Error* error) {
    if (base.entries < 0 || s.own.combining != 0) return READ_AGAIN_OTHER_SEARCH;
    bool not_regular = false;
    FILE* in = open_regular_file(file_name.c_str(), not_regular);
    if (in == nullptr) return READ_AGAIN_OTHER_SEARCH;
    auto reader = line_reader(in, file_name, first_line);
    if (std::fseek(in, offset, SEEK_SET) != 0) {
        std::fclose(in);
        return READ_AGAIN_OTHER_SEARCH;
    }
    if (check_seal(*reader) == SEAL_DAMAGED) {
        std::fclose(in);
        release_cells(s);
        if (error != nullptr) *error = reading_error(*reader);
        return READ_AGAIN_FAILED;
    }
    SearchOwnState read{};
    if (!same_search_heading(s, *reader, read) || read.combining != 0) {
        std::fclose(in);
        return READ_AGAIN_OTHER_SEARCH;
    }
    // The record as its own load left it just before it replayed its trail.
    undo_trail_to(s, base.entries);
    s.next_to_check = base.checked;
    s.search_position = base.position;
    s.own.combining = 0;
    bool loaded = load_trail(s, *reader, read) && after_state(*reader) != STATE_JUNK;
    loaded = finish_reading(in, *reader, loaded, file_name);
    if (!loaded) {
        release_cells(s);
        if (error != nullptr) *error = reading_error(*reader);
        return READ_AGAIN_FAILED;
    }
    return READ_AGAIN_DONE;
}
