// Appending found objects to the output file: the smallest window over every generation that holds
// all cells that are not OFF, one character per cell, each object closed by two "." lines.
#include "files/object_output.h"

#include <cstdio>
#include <string>

#include "engine/cell.h"
#include "engine/report.h"
#include "engine/search_state.h"
#include "engine/settings.h"

int objects_written = 0;

namespace {

// The name is copied with this capacity: 259 characters and the terminator.
constexpr int OUTPUT_NAME_CHARS = 260;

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

// Writes the rows of the window; false (after the message) when a cell has an impossible state.
bool write_rows(Search& s, FILE* out, const ObjectWindow& window) {
    const int gens_written = s.settings.save_all_generations ? s.settings.gen_count : 1;
    for (int row = window.top; row <= window.bottom; ++row) {
        for (int gen = 0; gen < gens_written; ++gen) {
            if (gen > 0) std::fputs(" ... ", out);
            for (int col = window.left; col <= window.right; ++col) {
                const char ch = cell_character(find_cell(s, row, col, gen));
                if (ch == 0) {
                    show_message(u"Bad cell state");
                    return false;
                }
                std::fputc(ch, out);
            }
        }
        std::fputc('\n', out);
    }
    std::fputs(".\n.\n", out);
    return true;
}

} // namespace

bool write_object(Search& s, const char16_t* file_name) {
    if (!s.settings.save_objects && s.settings.partial_results_interval == 0) return true;
    char16_t name[OUTPUT_NAME_CHARS];
    copy_text(name, OUTPUT_NAME_CHARS, file_name ? file_name : u"");
    if (name[0] == 0) return true;

    const bool to_standard_output = name[0] == u'.' && name[1] == 0;
    FILE* out = stdout;
    if (!to_standard_output) {
        out = std::fopen(to_utf8(name).c_str(), "a");
        if (out == nullptr) {
            show_message(u"Cannot create “%s”\n", name);
            return false;
        }
    }

    const ObjectWindow window = object_window(s);
    if (to_standard_output) std::fputs("#\n", out);
    const bool complete = write_rows(s, out, window);
    if (to_standard_output) {
        // A closed or full standard output fails as a file does.
        const bool flushed = std::fflush(out) == 0 && std::ferror(out) == 0;
        if (!complete) return false;
        if (!flushed) {
            show_message(u"Error writing “%s”\n", u"standard output");
            return false;
        }
    } else {
        // A write error (a full disk, for one) stays pending in the stream until it is closed.
        const bool write_failed = std::ferror(out) != 0;
        const bool close_failed = std::fclose(out) != 0;
        if (!complete) return false;
        if (write_failed || close_failed) {
            show_message(u"Error writing “%s”\n", name);
            return false;
        }
    }

    ++objects_written;
    if (!to_standard_output) set_status(u"“%s” written (%d)", name, objects_written);
    return true;
}
