// SPDX-License-Identifier: MIT
#include "files/picture_output.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "engine/rule_text.h"
#include "engine/rules.h"
#include "engine/settings.h"
#include "files/file_paths.h"
#include "files/image_picture.h"
#include "files/pattern_step.h"

namespace {

// An animation shows the object's whole period. A search closed through a transform (a
// glide-reflective ship, a flipping oscillator) holds only the generations up to its image; the
// rest follow by stepping the last of them under the object's rule, and every phase is put over
// one window again, so that the object moves in the animation as it does on the plane.
std::vector<Pattern> period_phases(const CapturedObject& object) {
    const std::vector<Pattern>& found = object.generations;
    if (!object.classified || found.empty() || object.info.period <= int(found.size()))
        return found;
    RuleRecord rule;
    std::string error, note;
    if (!parse_rule_text(object.rule, rule, error, note)) return found;
    RuleMap map{};
    std::copy(std::begin(rule.next), std::end(rule.next), map.begin());
    std::vector<Pattern> phases = found;
    while (int(phases.size()) < object.info.period)
        phases.push_back(step_pattern(phases.back(), map));
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const Pattern& p : phases) {
        left = std::min(left, p.left);
        top = std::min(top, p.top);
        right = std::max(right, p.left + p.width);
        bottom = std::max(bottom, p.top + p.height);
    }
    for (Pattern& p : phases) {
        Pattern window = make_pattern(right - left, bottom - top);
        window.left = left;
        window.top = top;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                set_pattern_cell(window, x + p.left - left, y + p.top - top, pattern_cell(p, x, y));
        p = std::move(window);
    }
    return phases;
}

} // namespace

bool is_picture_format(int format) {
    return format == OUTPUT_SVG || is_binary_format(format);
}

bool is_binary_format(int format) {
    return format == OUTPUT_PNG || format == OUTPUT_GIF;
}

PictureRow picture_row(const CapturedObject& object, int format) {
    PictureRow row;
    if (object.classified)
        row.caption = object_summary(object.info);
    else
        row.caption = unknown_count(object.gen0) > 0 ? "incomplete object"
                                                     : "object (" + object.not_classified + ")";
    row.phases = format == OUTPUT_GIF ? period_phases(object) : object.generations;
    return row;
}

bool picture_document(int format, const std::vector<PictureRow>& rows, std::string& bytes,
                      std::string& error) {
    switch (format) {
    case OUTPUT_SVG:
        bytes = svg_document(rows);
        return true;
    case OUTPUT_PNG:
        return png_picture(rows, bytes, error);
    case OUTPUT_GIF:
        return gif_picture(rows, bytes, error);
    default:
        error = "not a picture format";
        return false;
    }
}

bool add_to_picture_file(PictureSheet& sheet, const std::string& file, int format,
                         const CapturedObject& object, bool fresh, std::string& error) {
    std::lock_guard guard(sheet.lock);
    if (fresh || sheet.file != file) {
        sheet.file = file;
        sheet.rows.clear();
    }
    sheet.rows.push_back(picture_row(object, format));
    std::string document;
    if (picture_document(format, sheet.rows, document, error) &&
        replace_file_with_text(file, document, error) == REPLACE_DONE)
        return true;
    sheet.rows.pop_back();
    return false;
}
