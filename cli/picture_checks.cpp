// SPDX-License-Identifier: MIT
#include "cli/picture_checks.h"

#include <unistd.h>

#include "engine/settings.h"
#include "files/picture_output.h"

namespace {

// Looks up picture formats by name in one small table, which serves the --format names, the
// extensions of output files and the refusal to send a binary picture to a terminal.
struct PictureName {
    const char* name;
    int format;
};
const PictureName PICTURE_NAMES[] = {{"svg", OUTPUT_SVG}, {"png", OUTPUT_PNG}, {"gif", OUTPUT_GIF}};

} // namespace

int picture_format_named(const std::string& name) {
    // The match is exact, so "PNG" gives -1.
    for (const PictureName& p : PICTURE_NAMES)
        if (name == p.name) return p.format;
    return -1;
}

int picture_format_of_file(const std::string& file) {
    const size_t dot = file.rfind('.');
    const size_t slash = file.rfind('/');
    // A dot before the last slash belongs to a folder: "runs.v2/out" has its dot at 4 and its
    // slash at 7, so it has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return -1;
    return picture_format_named(file.substr(dot + 1));
}

std::string binary_to_terminal_refusal(int format, const std::string& output) {
    if (!is_binary_format(format) || output != "." || isatty(STDOUT_FILENO) == 0) return "";
    for (const PictureName& p : PICTURE_NAMES)
        if (p.format == format)
            return std::string("--format ") + p.name +
                   " writes a binary image, which a terminal cannot show: give --output FILE "
                   "or send standard output to a file or a program";
    return "";
}
