// SPDX-License-Identifier: MIT
#include "files/picture_output.h"

#include "engine/settings.h"
#include "files/file_paths.h"
#include "files/image_picture.h"

bool is_picture_format(int format) {
    return format == OUTPUT_SVG || is_binary_format(format);
}

bool is_binary_format(int format) {
    return format == OUTPUT_PNG || format == OUTPUT_GIF;
}

PictureRow picture_row(const CapturedObject& object) {
    PictureRow row;
    if (object.classified)
        row.caption = object_summary(object.info);
    else
        row.caption = unknown_count(object.gen0) > 0 ? "incomplete object"
                                                     : "object (" + object.not_classified + ")";
    row.phases = object.generations;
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
    sheet.rows.push_back(picture_row(object));
    std::string document;
    if (picture_document(format, sheet.rows, document, error) &&
        replace_file_with_text(file, document, error) == REPLACE_DONE)
        return true;
    sheet.rows.pop_back();
    return false;
}
