// SPDX-License-Identifier: MIT
#include "files/run_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "files/file_paths.h"

namespace {

constexpr const char* LOCK_HEADING = "quorvex-lock 1";

std::string this_host() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "unknown";
    return name;
}

std::string this_boot() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id.empty() ? "unknown" : id;
}

// Field 22 of /proc/PID/stat: when the process started, in clock ticks since boot; 0 when the
// process is not there.
long long process_start_of(long long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) return std::atoll(field.c_str());
    return 0;
}

std::string lock_text(const LockHolder& h) {
    std::string text = std::string(LOCK_HEADING) + "\nhost " + h.host + "\nboot " + h.boot +
                       "\npid " + std::to_string(h.pid) + " " + std::to_string(h.process_start) +
                       "\nstarted " + std::to_string(h.started) + "\nsaved " +
                       std::to_string(h.saved) + "\nstale " + std::to_string(h.stale_after) +
                       "\nsince " + std::to_string(h.since) + "\n";
    for (const std::string& line : h.journal) text += line + "\n";
    return text;
}

bool write_all(int fd, const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// A short name of this process's own beside the lock, for a lock being written or moved aside.
std::string new_lock_name(const std::string& lock_path) {
    const size_t slash = lock_path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : lock_path.substr(0, slash + 1);
    return folder + ".quorvex-lock-" + this_host() + "-" + std::to_string(getpid());
}

// Writes the lock's text to a file of its own and renames it over the lock (a reader never sees
// half a lock), then holds the new file open to append the journal to.
bool rewrite_lock(HeldLock& lock) {
    const std::string temporary = new_lock_name(lock.path);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = write_all(fd, lock_text(lock.mine));
    close(fd);
    if (!written || rename(temporary.c_str(), lock.path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string time_text(long long seconds) {
    if (seconds == 0) return "never";
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

} // namespace

std::string lock_path_for(const std::string& state_path) {
    // As a save's temporary is named: shortened where the name would be too long.
    std::string name = temporary_name_for(save_target(state_path));
    name.resize(name.size() - 7);
    return name + ".lock";
}

bool read_lock(const std::string& lock_path, LockHolder& holder, std::string& error) {
    holder = LockHolder{};
    std::ifstream in(lock_path);
    if (!in) {
        error = "there is no lock";
        return false;
    }
    std::string line;
    if (!std::getline(in, line) || line != LOCK_HEADING) {
        error = "“" + lock_path + "” is not a lock file";
        return false;
    }
    bool body = true;
    while (std::getline(in, line)) {
        if (body) {
            std::istringstream f(line);
            std::string key;
            f >> key;
            if (key == "host") {
                f >> holder.host;
                continue;
            }
            if (key == "boot") {
                f >> holder.boot;
                continue;
            }
            if (key == "pid") {
                f >> holder.pid >> holder.process_start;
                continue;
            }
            if (key == "started") {
                f >> holder.started;
                continue;
            }
            if (key == "saved") {
                f >> holder.saved;
                continue;
            }
            if (key == "stale") {
                f >> holder.stale_after;
                continue;
            }
            if (key == "since") {
                f >> holder.since;
                continue;
            }
            body = false;
        }
        if (!line.empty()) holder.journal.push_back(line);
    }
    struct stat info {};
    if (stat(lock_path.c_str(), &info) == 0) holder.touched = info.st_mtime;
    return true;
}

bool lock_holder_alive(const LockHolder& holder) {
    if (holder.pid == 0) return false;
    if (holder.host == this_host() && holder.boot == this_boot()) {
        if (kill(static_cast<pid_t>(holder.pid), 0) != 0 && errno == ESRCH) return false;
        const long long start = process_start_of(holder.pid);
        // A process of that number that started at another time is another process.
        return start == 0 || holder.process_start == 0 || start == holder.process_start;
    }
    return std::time(nullptr) - holder.touched <= holder.stale_after;
}

std::string holder_text(const LockHolder& holder) {
    return "host " + holder.host + ", process " + std::to_string(holder.pid) + ", since " +
           time_text(holder.started) + ", last save " + time_text(holder.saved);
}

LockOutcome take_lock(const std::string& state_path, HeldLock& lock, LockHolder& previous,
                      std::string& error) {
    lock = HeldLock{};
    previous = LockHolder{};
    const std::string path = lock_path_for(state_path);
    LockHolder mine;
    mine.host = this_host();
    mine.boot = this_boot();
    mine.pid = getpid();
    mine.process_start = process_start_of(mine.pid);
    mine.started = std::time(nullptr);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Written whole beside it and linked into place, which fails when a lock is there: a
        // lock is never seen half written, whenever its writer is killed.
        mine.journal = previous.journal;
        const std::string temporary = new_lock_name(path);
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "cannot create the lock “" + path + "”: " + std::strerror(errno);
            return LOCK_FAILED;
        }
        const bool written = write_all(fd, lock_text(mine));
        close(fd);
        const int linked = written ? link(temporary.c_str(), path.c_str()) : -1;
        const int link_error = errno;
        unlink(temporary.c_str());
        if (!written) {
            error = "cannot write the lock “" + path + "”";
            return LOCK_FAILED;
        }
        if (linked == 0) {
            lock.path = path;
            lock.mine = mine;
            return LOCK_TAKEN;
        }
        if (link_error != EEXIST) {
            error = "cannot create the lock “" + path + "”: " + std::strerror(link_error);
            return LOCK_FAILED;
        }
        struct stat before {};
        if (stat(path.c_str(), &before) != 0) continue; // gone meanwhile: try again
        std::string why;
        if (!read_lock(path, previous, why)) {
            // Half a lock cannot come from rewrite_lock; a file that is no lock is left alone.
            error = why;
            return LOCK_FAILED;
        }
        if (lock_holder_alive(previous)) return LOCK_HELD;
        // The holder is gone: a lock of this run's own, carrying the journal the holder left,
        // is renamed over it in one step, so that a kill at any moment leaves a lock with that
        // journal in place. The stale lock must still be the one judged (a run that took it
        // meanwhile holds it), and the lock afterwards must be this one (of two runs that both
        // found it stale, the later rename wins and the earlier run sees it and stands back).
        mine.journal = previous.journal;
        mine.since = previous.since != 0 ? previous.since : previous.started;
        const std::string replacement = new_lock_name(path);
        const int out = open(replacement.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) {
            error = "cannot create the lock “" + path + "”: " + std::strerror(errno);
            return LOCK_FAILED;
        }
        const bool whole = write_all(out, lock_text(mine));
        close(out);
        struct stat now {};
        if (!whole || stat(path.c_str(), &now) != 0 || now.st_ino != before.st_ino ||
            rename(replacement.c_str(), path.c_str()) != 0) {
            unlink(replacement.c_str());
            continue;
        }
        LockHolder after;
        if (!read_lock(path, after, why) || after.pid != mine.pid || after.host != mine.host ||
            after.started != mine.started)
            return LOCK_HELD;
        lock.path = path;
        lock.mine = mine;
        return previous.pid == 0 ? LOCK_TAKEN : LOCK_TAKEN_OVER;
    }
    error = "the lock “" + path + "” keeps changing: another run takes it";
    return LOCK_FAILED;
}

void append_lock_line(HeldLock& lock, const std::string& line) {
    if (lock.path.empty()) return;
    lock.mine.journal.push_back(line);
    const int fd = open(lock.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    write_all(fd, line + "\n");
    close(fd);
}

void lock_saved(HeldLock& lock) {
    if (lock.path.empty()) return;
    lock.mine.saved = std::time(nullptr);
    lock.mine.journal.clear();
    rewrite_lock(lock);
}

void touch_lock(const HeldLock& lock) {
    if (!lock.path.empty()) utimensat(AT_FDCWD, lock.path.c_str(), nullptr, 0);
}

void release_lock(HeldLock& lock) {
    if (lock.path.empty()) return;
    if (lock.mine.journal.empty()) {
        unlink(lock.path.c_str());
    } else {
        lock.mine.pid = 0;
        rewrite_lock(lock);
    }
    lock = HeldLock{};
}

int remove_stale_temporaries(const std::string& name, long long since,
                             const std::string& beginning) {
    const std::string target = save_target(name);
    const std::string pattern = temporary_name_for(target);
    const size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash);
    const std::string base = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    const std::string stem = base.substr(0, base.size() - 6); // "name." without "XXXXXX"
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (dirent* entry = readdir(dir)) {
        const std::string file = entry->d_name;
        if (file.size() != stem.size() + 6 || file.compare(0, stem.size(), stem) != 0) continue;
        bool random = true;
        for (size_t i = stem.size(); i < file.size(); ++i)
            random = random && std::isalnum(static_cast<unsigned char>(file[i])) != 0;
        if (!random) continue;
        const std::string path = folder + "/" + file;
        struct stat info {};
        // Made while the dead run ran: an older file of that name is someone's.
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_mtime + 1 < since)
            continue;
        // What a killed save leaves: nothing yet, or the beginning of what it writes.
        std::string start(beginning.size(), '\0');
        if (FILE* in = std::fopen(path.c_str(), "r")) {
            const size_t n = std::fread(start.data(), 1, start.size(), in);
            std::fclose(in);
            if (n > 0 && start.compare(0, n, beginning, 0, n) != 0) continue;
        }
        if (unlink(path.c_str()) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}
