// SPDX-License-Identifier: MIT
#include "cli/output_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/report.h"
#include "files/file_paths.h"

namespace {

struct Role {
    const char* option;
    std::string name;
};

} // namespace

std::string file_role_clash(const CliOptions& options) {
    // In the order the messages name them: the later one of a pair is the one refused.
    const std::vector<Role> roles = {
        {"--output", options.output_file == "." ? std::string() : options.output_file},
        {"--dump", options.dump_file},
        {"--collect", options.collect_file},
        {"--marks", options.marks_file},
        {"--load", options.load_file},
    };
    std::vector<FileIdentity> identities;
    for (const Role& role : roles)
        identities.push_back(role.name.empty() ? FileIdentity{} : file_identity(role.name));
    // Standard output sent to a file has that file's role.
    if (options.output_file == ".") identities[0] = descriptor_identity(STDOUT_FILENO);
    for (size_t later = 1; later < roles.size(); ++later) {
        if (roles[later].name.empty()) continue;
        for (size_t earlier = 0; earlier < later; ++earlier) {
            const bool continued_in_place = roles[earlier].option == std::string("--dump") &&
                                            roles[later].option == std::string("--load");
            if (continued_in_place || !same_file(identities[earlier], identities[later])) continue;
            return std::string(roles[later].option) + " needs a file of its own, not the one of " +
                   roles[earlier].option +
                   (roles[earlier].name.empty() ? " (standard output)" : "");
        }
    }
    return "";
}

bool save_usable(const std::string& path) {
    if (path.empty()) return true;
    const std::string refusal = save_refusal(path, true);
    if (refusal.empty()) return true;
    show_message("Cannot create “{}”: {}\n", path, refusal);
    return false;
}

bool outputs_usable(const CliOptions& options) {
    if (options.output_file != ".") {
        std::string error;
        // --overwrite empties a regular file (through its links) before the first object; a FIFO
        // or a device has nothing to replace and is written as it is.
        struct stat info {};
        if (options.overwrite && stat(options.output_file.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode) && truncate(options.output_file.c_str(), 0) != 0) {
            show_message("Cannot replace “{}”: {}\n", options.output_file, std::strerror(errno));
            return false;
        }
        FILE* out = open_for_append(options.output_file, error);
        if (out == nullptr || !close_appended(out)) {
            if (out == nullptr)
                show_message("{}\n", error);
            else
                show_message("Error writing “{}”\n", options.output_file);
            return false;
        }
    }
    // The collection is replaced the way a state file is.
    return save_usable(options.dump_file) && save_usable(options.collect_file);
}
