// SPDX-License-Identifier: MIT
#include "files/svg_picture.h"

#include <algorithm>
#include <cstdio>

namespace {

// An ink as SVG writes a colour, "#0000ff".
struct InkText {
    // Seven characters such as "#c0c0c0" and the terminating null fill the array exactly.
    char text[8];
};
InkText ink_text(PictureInk ink) {
    const PictureColour& c = PICTURE_COLOURS[ink];
    InkText out;
    std::snprintf(out.text, sizeof out.text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return out;
}
// The four texts are made once at start-up from a constexpr table, so they don't depend on the
// order in which other sources initialise their globals.
const InkText COLOUR_ON = ink_text(INK_ON);
const InkText COLOUR_OFF = ink_text(INK_OFF);
const InkText COLOUR_UNKNOWN = ink_text(INK_UNKNOWN);
const InkText COLOUR_FRAME = ink_text(INK_FRAME);

// Works byte by byte, for element content or a double-quoted attribute; an apostrophe passes
// unchanged.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise compare
        // as negative and turn into spaces.
        default:
            // Control characters are not allowed in XML 1.0 at all.
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

std::string number(int n) {
    return std::to_string(n);
}

// A null cls leaves the class attribute out. cls is written unescaped, so it must hold no markup
// characters.
std::string rect(int x, int y, int w, int h, const InkText& ink, const char* cls) {
    const char* fill = ink.text;
    std::string out = "<rect";
    if (cls != nullptr) out += std::string(" class=\"") + cls + '"';
    return out + " x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(w) +
           "\" height=\"" + number(h) + "\" fill=\"" + fill + "\"/>";
}

// A caption's width, taken generously (sans-serif digits and letters at 12 pixels are narrower
// than 7), so that it is not cut at the picture's edge.
constexpr int CAPTION_CHARACTER = 7;

// Two phases 3 cells wide need 10 + 40 + 40 = 90 pixels, but a 20-character caption needs 20 + 140
// = 160 and wins. The caption is measured in bytes, so multi-byte UTF-8 only makes the row wider.
int row_width(const PictureRow& row) {
    int width = PICTURE_MARGIN;
    for (const Pattern& p : row.phases) width += p.width * PICTURE_CELL + PICTURE_MARGIN;
    return std::max(width, 2 * PICTURE_MARGIN + CAPTION_CHARACTER * int(row.caption.size()));
}

// The tallest phase decides: 3 cells give 16 + 30 + 10 = 56 pixels. A row without phases still
// gets 26.
int row_height(const PictureRow& row) {
    int cells = 0;
    for (const Pattern& p : row.phases) cells = std::max(cells, p.height);
    return PICTURE_CAPTION + cells * PICTURE_CELL + PICTURE_MARGIN;
}

// One phase at (x, y): the frame's colour under the whole box, each cell its colour inside a
// one-pixel frame line.
std::string phase_group(const Pattern& p, int x, int y, int index) {
    std::string out = "<g class=\"phase\" data-generation=\"" + number(index) + "\">";
    // The extra pixel closes the frame at the right and bottom: 3 cells take 31 pixels, with lines
    // showing at offsets 0, 10, 20 and 30 between the 9-pixel cells.
    out +=
        rect(x, y, p.width * PICTURE_CELL + 1, p.height * PICTURE_CELL + 1, COLOUR_FRAME, nullptr);
    for (int r = 0; r < p.height; ++r) {
        for (int c = 0; c < p.width; ++c) {
            const uint8_t v = pattern_cell(p, c, r);
            const InkText& fill = v == PAT_ON    ? COLOUR_ON
                                  : v == PAT_OFF ? COLOUR_OFF
                                                 : COLOUR_UNKNOWN;
            const char* cls = v == PAT_ON ? "on" : v == PAT_OFF ? nullptr : "unknown";
            out += rect(x + c * PICTURE_CELL + 1, y + r * PICTURE_CELL + 1, PICTURE_CELL - 1,
                        PICTURE_CELL - 1, fill, cls);
        }
    }
    return out + "</g>\n";
}

} // namespace

std::string svg_document(const std::vector<PictureRow>& rows) {
    // The root element states the size, so all rows are measured before any is drawn. No rows give
    // an empty 20 by 10 picture.
    int width = 2 * PICTURE_MARGIN, height = PICTURE_MARGIN;
    for (const PictureRow& row : rows) {
        width = std::max(width, row_width(row));
        height += row_height(row);
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      number(width) + "\" height=\"" + number(height) + "\" viewBox=\"0 0 " +
                      number(width) + ' ' + number(height) + "\">\n";
    // SVG paints in document order, so the background must come first.
    out += rect(0, 0, width, height, COLOUR_OFF, nullptr) + '\n';
    int y = PICTURE_MARGIN;
    for (const PictureRow& row : rows) {
        out += "<g class=\"object\">\n<title>" + escaped(row.caption) + "</title>\n";
        // The y of a text is its baseline; 12 pixels down leaves 4 of the caption's 16 for
        // descenders.
        out += "<text x=\"" + number(PICTURE_MARGIN) + "\" y=\"" + number(y + 12) +
               "\" font-family=\"sans-serif\" font-size=\"12\">" + escaped(row.caption) +
               "</text>\n";
        int x = PICTURE_MARGIN;
        for (size_t g = 0; g < row.phases.size(); ++g) {
            out += phase_group(row.phases[g], x, y + PICTURE_CAPTION, int(g));
            // Must advance as row_width adds up, or phases would run past the measured width.
            x += row.phases[g].width * PICTURE_CELL + PICTURE_MARGIN;
        }
        out += "</g>\n";
        y += row_height(row);
    }
    return out + "</svg>\n";
}
