// SPDX-License-Identifier: MIT
// Appending found objects to the output file: the smallest window over every generation that holds
// all cells that are not OFF, one character per cell, each object closed by two "." lines; or the
// same window as patterns, classified and written in the field's formats.
#include "files/object_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "engine/cell.h"
#include "engine/rules.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "files/committed_output.h"
#include "files/file_paths.h"
#include "files/picture_output.h"
#include "files/rle.h"

int objects_written = 0;
ObjectOutputHooks object_output_hooks;

namespace {

struct ObjectWindow {
    int top;
    int bottom;
    int left;
    int right;
};

// Rows and columns of the cells that are not OFF in any generation. When every cell is OFF the
// window is the border corner (0, 0), which is always OFF, so the object is a single ".".
ObjectWindow object_window(Search& s) {
    const SearchSettings& settings = s.settings;
    ObjectWindow window{settings.row_count + 1, 0, settings.col_count + 1, 0};
    for (int gen = 0; gen < settings.gen_count; ++gen) {
        for (int row = 1; row <= settings.row_count; ++row) {
            for (int col = 1; col <= settings.col_count; ++col) {
                if (find_cell(s, row, col, gen)->state == OFF) continue;
                if (row < window.top) window.top = row;
                if (row > window.bottom) window.bottom = row;
                if (col < window.left) window.left = col;
                if (col > window.right) window.right = col;
            }
        }
    }
    if (window.bottom == 0) return ObjectWindow{0, 0, 0, 0};
    return window;
}

// The character of a cell, or 0 for a state no cell may have.
char cell_character(const Cell* cell) {
    switch (cell->state) {
    case ON:
        return '*';
    case OFF:
        return '.';
    case UNK:
        return cell->excluded ? 'X' : '?';
    default:
        return 0;
    }
}

// Writes the rows of the window; the error when a cell has an impossible state.
Error write_rows(Search& s, FILE* out, const ObjectWindow& window) {
    const int gens_written = s.settings.save_all_generations ? s.settings.gen_count : 1;
    for (int row = window.top; row <= window.bottom; ++row) {
        for (int gen = 0; gen < gens_written; ++gen) {
            if (gen > 0) std::fputs(" ... ", out);
            for (int col = window.left; col <= window.right; ++col) {
                const char ch = cell_character(find_cell(s, row, col, gen));
                if (ch == 0) return make_error(ERROR_CELL_STATE, "Bad cell state");
                std::fputc(ch, out);
            }
        }
        std::fputc('\n', out);
    }
    std::fputs(".\n.\n", out);
    return Error{};
}

// The object in this program's own text format, written cell by cell as the cells are read.
Error write_text_object(Search& s, const std::string& name, bool to_standard_output) {
    FILE* out = stdout;
    // A file gets the object in one append (see append_object_bytes): drawn in memory first.
    char* drawn = nullptr;
    size_t drawn_size = 0;
    if (!to_standard_output) {
        out = open_memstream(&drawn, &drawn_size);
        if (out == nullptr) return make_error(ERROR_MEMORY, "Out of memory\n");
    }

    const ObjectWindow window = object_window(s);
    if (to_standard_output) std::fputs("#\n", out);
    Error complete = write_rows(s, out, window);
    if (to_standard_output) {
        // A closed or full standard output fails as a file does.
        const bool flushed = std::fflush(out) == 0 && std::ferror(out) == 0;
        if (complete.failed()) return complete;
        if (!flushed)
            return make_error(ERROR_FILE_WRITE,
                              fmt::format("Error writing “{}”\n", "standard output"));
    } else {
        std::fclose(out);
        const std::string text(drawn, drawn_size);
        std::free(drawn);
        if (complete.failed()) return complete;
        std::string error;
        if (!append_object_bytes(name, text, error))
            return make_error(ERROR_FILE_WRITE, error + "\n");
    }
    return Error{};
}

// The engine's rule as a next-state map: the record's map has the pattern stepper's index, so
// every family is classified as it was searched.
RuleMap rule_map_of(const RuleRecord& rule) {
    RuleMap map{};
    std::copy(std::begin(rule.next), std::end(rule.next), map.begin());
    return map;
}

// What the search asked for, which bounds how far the object is stepped.
ObjectHints search_hints(const SearchSettings& settings) {
    ObjectHints hints;
    hints.period = settings.gen_count;
    hints.transform = Orientation(settings.trans_rotation + 4 * settings.trans_flip);
    return hints;
}

// The name and comment lines of a block: its apgcode and what it is, or why it is not known.
BlockText block_text(const CapturedObject& object) {
    BlockText text;
    text.rule = object.rule;
    if (object.classified) {
        text.name = object.info.apgcode;
        text.comments = object_comments(object.info);
        // An apgcode names an object within its rule's census.
        text.comments.push_back("apgcode namespace: " + object.census_rule);
    } else if (unknown_count(object.gen0) > 0) {
        text.name = "incomplete object"; // the block says how many cells are unknown
    } else {
        text.name = "object";
        text.comments.push_back("not classified: " + object.not_classified);
    }
    return text;
}

// Writes the text; the error when the file cannot be written.
Error append_text(const std::string& name, bool to_standard_output, const std::string& text) {
    if (!to_standard_output) {
        std::string error;
        if (append_object_bytes(name, text, error)) return Error{};
        return make_error(ERROR_FILE_WRITE, error + "\n");
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        return make_error(ERROR_FILE_WRITE, fmt::format("Error writing “{}”\n", "standard output"));
    return Error{};
}

// The picture of an output file holds every object written to it since the search was prepared
// or loaded (picture_output.h).
PictureSheet picture_sheet;

Error write_picture(const std::string& name, bool to_standard_output, const CapturedObject& object,
                    int format) {
    std::string bytes, error;
    const bool drawn =
        to_standard_output
            ? picture_document(format, {picture_row(object, format)}, bytes, error)
            : add_to_picture_file(picture_sheet, name, format, object, objects_written == 0, error);
    if (!drawn) return make_error(ERROR_FILE_WRITE, error + "\n");
    if (to_standard_output) return append_text(name, true, bytes);
    return Error{};
}

} // namespace

Error capture_object(Search& s, CapturedObject& object) {
    return capture_object(s, object, s.settings.output_format == OUTPUT_JSONL);
}

void find_islands(CapturedObject& object, const RuleMap& rule) {
    object.islands.clear();
    if (object.classified) object.islands = island_apgcodes(object.gen0, rule, object.info);
}

std::string object_rle(const CapturedObject& object) {
    BlockText bare;
    bare.rule = object.rule;
    return rle_text(object.gen0, bare);
}

Error capture_object(Search& s, CapturedObject& object, bool with_islands) {
    const SearchSettings& settings = s.settings;
    object = CapturedObject{};
    const ObjectWindow window = object_window(s);
    const int width = window.right - window.left + 1;
    const int height = window.bottom - window.top + 1;
    for (int gen = 0; gen < settings.gen_count; ++gen) {
        Pattern p = make_pattern(width, height);
        p.left = window.left;
        p.top = window.top;
        for (int row = window.top; row <= window.bottom; ++row) {
            for (int col = window.left; col <= window.right; ++col) {
                const Cell* cell = find_cell(s, row, col, gen);
                if (cell->state != ON && cell->state != OFF && cell->state != UNK)
                    return make_error(ERROR_CELL_STATE, "Bad cell state");
                const uint8_t value = cell->state == ON    ? PAT_ON
                                      : cell->state == OFF ? PAT_OFF
                                                           : PAT_UNKNOWN;
                set_pattern_cell(p, col - window.left, row - window.top, value);
            }
        }
        object.generations.push_back(std::move(p));
    }
    object.gen0 = trimmed(object.generations[0]);
    object.rule = rule_to_text(s.rule);
    object.census_rule = rule_census_name(s.rule);
    const RuleMap map = rule_map_of(s.rule);
    object.classified = classify_object(object.gen0, map, search_hints(settings), object.info,
                                        object.not_classified);
    // Only JSON lines name the islands; the split costs more than the rest of a capture.
    if (with_islands) find_islands(object, map);
    return Error{};
}

std::string object_text(const CapturedObject& object, int format, bool all_generations) {
    if (is_picture_format(format)) {
        std::string bytes, error;
        return picture_document(format, {picture_row(object, format)}, bytes, error) ? bytes : "";
    }
    const BlockText text = block_text(object);
    if (format == OUTPUT_JSONL) {
        JsonlExtras extras;
        if (object.classified) extras.census_rule = object.census_rule;
        if (!object.classified && unknown_count(object.gen0) == 0)
            extras.not_classified = object.not_classified;
        extras.islands = object.islands;
        if (all_generations) {
            BlockText bare;
            bare.rule = object.rule;
            for (const Pattern& generation : object.generations)
                extras.generations.push_back(rle_text(generation, bare));
        }
        return jsonl_line(object.gen0, text, object.classified ? &object.info : nullptr, extras);
    }
    const auto block = [format](const Pattern& p, const BlockText& t) {
        return format == OUTPUT_CELLS ? cells_text(p, t) : rle_text(p, t);
    };
    if (!all_generations) return block(object.gen0, text);
    // Every generation a block of its own over the same window, so that each one stands alone
    // and the blocks line up as the phases do.
    std::string out;
    const int gens = int(object.generations.size());
    for (int g = 0; g < gens; ++g) {
        BlockText phase = text;
        phase.name += ", generation " + std::to_string(g) + " of " + std::to_string(gens);
        out += block(object.generations[g], phase);
    }
    return out;
}

Error write_object(Search& s, const std::string& name) {
    const SearchSettings& settings = s.settings;
    if (!settings.save_objects && settings.partial_results_interval == 0) return Error{};
    if (name.empty()) return Error{};

    const bool to_standard_output = name == ".";
    // The text format needs no classification, and the window's output pays for none.
    const bool hooked = object_output_hooks.should_write || object_output_hooks.written;
    const bool as_text = settings.output_format == OUTPUT_TEXT;
    CapturedObject object;
    if (!as_text || hooked) {
        if (Error bad = capture_object(s, object); bad.failed()) return bad;
        if (object_output_hooks.should_write && !object_output_hooks.should_write(object))
            return Error{};
    }
    Error written = as_text ? write_text_object(s, name, to_standard_output)
                    : is_picture_format(settings.output_format)
                        ? write_picture(name, to_standard_output, object, settings.output_format)
                        : append_text(name, to_standard_output,
                                      object_text(object, settings.output_format,
                                                  settings.save_all_generations != 0));
    if (written.failed()) return written;
    if (object_output_hooks.written) object_output_hooks.written(object);
    ++objects_written;
    return Error{};
}
