// SPDX-License-Identifier: MIT
#include "files/file_paths.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The folder part of a path with its slash ("dir/"), or "" for a name alone.
std::string folder_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string folder_to_open(const std::string& path) {
    const std::string folder = folder_part(path);
    return folder.empty() ? "." : folder;
}

// What is at a name that is not a regular file, said in a few words.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    if (S_ISFIFO(mode)) return "it is a FIFO (a named pipe)";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is not a regular file";
}

// Makes the rename itself durable: the folder's entry is what a crash would otherwise lose.
void sync_folder_of(const std::string& path) {
    const int fd = open(folder_to_open(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

std::string save_target(const std::string& name) {
    std::string path = name;
    // As many links as the system itself follows; a loop is left for stat to report.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char link[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof link) return path;
        std::string to(link, static_cast<size_t>(length));
        path = to[0] == '/' ? to : folder_part(path) + to;
    }
    return path;
}

std::string temporary_name_for(const std::string& target) {
    const std::string folder = folder_part(target);
    std::string base = target.substr(folder.size());
    constexpr size_t SUFFIX = sizeof ".XXXXXX" - 1;
    long name_max = pathconf(folder_to_open(target).c_str(), _PC_NAME_MAX);
    if (name_max <= 0) name_max = NAME_MAX;
    if (base.size() + SUFFIX > static_cast<size_t>(name_max)) {
        size_t keep = static_cast<size_t>(name_max) > SUFFIX ? size_t(name_max) - SUFFIX : 1;
        // Not inside a UTF-8 sequence: the temporary's name stays readable in a listing.
        while (keep > 1 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
        base.resize(keep);
    }
    return folder + base + ".XXXXXX";
}

std::string save_refusal(const std::string& name, bool probe) {
    if (name.empty()) return "the name is empty";
    if (name.back() == '/') return "the name ends in a slash";
    const std::string target = save_target(name);
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return kind_of(info.st_mode);
    } else if (errno != ENOENT) {
        return std::strerror(errno);
    }
    const std::string folder = folder_to_open(target);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "the folder " + folder + " does not exist";
    if (!probe)
        return access(folder.c_str(), W_OK | X_OK) == 0 ? "" : "its folder takes no new files";
    std::string temporary = temporary_name_for(target);
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return std::string("no file can be created beside it: ") + std::strerror(errno);
    close(fd);
    unlink(temporary.c_str());
    return "";
}

ReplaceOutcome replace_file(const std::string& name, bool (*write)(FILE* out, void* context),
                            void* context, std::string& error) {
    const std::string refusal = save_refusal(name, false);
    if (!refusal.empty()) {
        error = "Cannot create “" + name + "”: " + refusal;
        return REPLACE_FAILED;
    }
    // The new file is created exclusively, so neither a planted link nor another run's save is
    // written through, and two runs saving to one name each publish a whole file.
    const std::string target = save_target(name);
    std::string temporary = temporary_name_for(target);
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "Cannot create “" + name + "”: " + std::strerror(errno);
        return REPLACE_FAILED;
    }
    // mkstemp makes the file private: a replaced file keeps its permissions, a new one gets
    // those of an ordinary file.
    struct stat previous {};
    fchmod(fd, stat(target.c_str(), &previous) == 0 ? (previous.st_mode & 07777) : 0644);
    FILE* out = fdopen(fd, "w");
    if (out == nullptr) {
        close(fd);
        unlink(temporary.c_str());
        error = "Cannot create “" + name + "”";
        return REPLACE_FAILED;
    }
    if (!write(out, context)) {
        std::fclose(out);
        unlink(temporary.c_str());
        return REPLACE_NOTHING;
    }
    bool written = std::fflush(out) == 0 && std::ferror(out) == 0 && fsync(fd) == 0;
    if (std::fclose(out) != 0) written = false;
    if (written && std::rename(temporary.c_str(), target.c_str()) != 0) written = false;
    if (!written) {
        unlink(temporary.c_str());
        error = "Error writing “" + name + "”";
        return REPLACE_FAILED;
    }
    sync_folder_of(target);
    return REPLACE_DONE;
}

ReplaceOutcome replace_file_with_text(const std::string& name, const std::string& text,
                                      std::string& error) {
    auto write = [](FILE* out, void* context) {
        const std::string& t = *static_cast<const std::string*>(context);
        return std::fwrite(t.data(), 1, t.size(), out) == t.size();
    };
    return replace_file(name, write, const_cast<std::string*>(&text), error);
}

namespace {

// The FIFOs the program writes to, held open once opened (searches on several threads write
// objects one at a time, but to be safe to call from any of them this is locked).
struct HeldOutput {
    std::string name;
    FILE* out;
};
std::mutex held_mutex;
std::vector<HeldOutput> held_outputs;

} // namespace

FILE* open_for_append(const std::string& name, std::string& error) {
    std::lock_guard lock(held_mutex);
    for (const HeldOutput& held : held_outputs)
        if (held.name == name) return held.out;
    const int fd = open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        struct stat info {};
        error = "Cannot create “" + name + "”";
        if (errno == ENXIO && stat(name.c_str(), &info) == 0)
            error += S_ISFIFO(info.st_mode) ? ": it is a FIFO (a named pipe) with no reader"
                                            : std::string(": ") + kind_of(info.st_mode);
        return nullptr;
    }
    // Only the open must not wait: writes wait for a slow reader as they should.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* out = fdopen(fd, "a");
    if (out == nullptr) {
        close(fd);
        error = "Cannot create “" + name + "”";
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) held_outputs.push_back({name, out});
    return out;
}

bool close_appended(FILE* out) {
    {
        std::lock_guard lock(held_mutex);
        for (const HeldOutput& held : held_outputs)
            if (held.out == out) return std::fflush(out) == 0 && std::ferror(out) == 0;
    }
    const bool write_failed = std::ferror(out) != 0;
    return std::fclose(out) == 0 && !write_failed;
}

FileIdentity file_identity(const std::string& name) {
    FileIdentity identity;
    struct stat info {};
    if (stat(name.c_str(), &info) == 0) {
        identity.exists = true;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        return identity;
    }
    // Not there yet: the same place is the same folder, however it is spelt, and the same name.
    const std::string target = save_target(name);
    char* folder = realpath(folder_to_open(target).c_str(), nullptr);
    identity.place = folder == nullptr
                         ? target
                         : std::string(folder) + "/" + target.substr(folder_part(target).size());
    std::free(folder);
    return identity;
}

FileIdentity descriptor_identity(int fd) {
    FileIdentity identity;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        identity.exists = true;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
    }
    return identity;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
    if (a.exists != b.exists) return false;
    if (a.exists) return a.device == b.device && a.inode == b.inode;
    return !a.place.empty() && a.place == b.place;
}
