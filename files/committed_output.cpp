// SPDX-License-Identifier: MIT
#include "files/committed_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "files/carried_collection.h"
#include "files/file_paths.h"

// Keeps append-only output files in step with the saved states of a search. Each tracked output
// has the length and CRC-32 it has reached; records_to_commit hands these out for a save,
// sync_tracked_outputs forces the files to disk, and outputs_committed passes the news on to the
// journal hook. append_object_bytes notes each tracked append in the journal before writing it, so
// that check_output can later tell whether bytes past the recorded length belong to the search and
// may be cut off. The tracked list is shared between threads under tracked_mutex.
void (*journal_append)(const std::string& line) = nullptr;
void (*journal_committed)() = nullptr;

namespace {

struct TrackedOutput {
    std::string path;
    OutputRecord committed;
    OutputRecord now; // what the next save commits
};

// Objects are appended one at a time, but from any thread of a threaded run.
std::mutex tracked_mutex;
std::string tracked_state; // save target of the state the outputs commit with
std::vector<TrackedOutput> tracked;

// The pointer goes into the vector and holds only until an entry is added or the list is cleared,
// so callers keep tracked_mutex locked while they use it.
TrackedOutput* find_tracked(const std::string& path) {
    for (TrackedOutput& t : tracked)
        if (t.path == path) return &t;
    return nullptr;
}

// Skips blanks, takes a decimal number and leaves pos just behind it: “ 120 9f” gives 120 with pos
// on the second blank. from_chars accepts a minus sign, hence the test for negative values; a
// number too large for the type fails through ec.
bool read_number(const char*& pos, long long& value) {
    while (*pos == ' ') ++pos;
    const char* end = pos + std::strlen(pos);
    const auto [next, ec] = std::from_chars(pos, end, value);
    if (ec != std::errc() || next == pos || value < 0) return false;
    pos = next;
    return true;
}

bool read_hex(const char*& pos, uint32_t& value) {
    while (*pos == ' ') ++pos;
    const char* end = pos + std::strlen(pos);
    const auto [next, ec] = std::from_chars(pos, end, value, 16);
    // Exactly eight digits, as hex writes them, so a CRC that was cut short is refused and not
    // read as a smaller number.
    if (ec != std::errc() || next != pos + 8) return false;
    pos = next;
    return true;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on from
// where it stopped. On false part of the data may already be in the file; append_object_bytes cuts
// it back for that reason.
bool write_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// Continues a CRC-32: running it over A and then over B gives the CRC of A and B joined. A null
// data pointer gives zlib's starting value.
uint32_t crc_extend(uint32_t crc, const char* data, size_t length) {
    return static_cast<uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(data), length));
}

// The seal covers all the text in front of it, so it has to be added last, after every line it is
// to protect.
void append_seal(std::string& state_text) {
    const uint32_t crc =
        crc_extend(crc_extend(0, nullptr, 0), state_text.data(), state_text.size());
    state_text += "C " + hex(crc) + "\n";
}

std::string output_record_line(const OutputRecord& record) {
    return "W " + std::to_string(record.bytes) + " " + hex(record.crc) + " " + record.path + "\n";
}

bool parse_output_record(const char* line, OutputRecord& record) {
    if (line[0] != 'W' || line[1] != ' ') return false;
    const char* pos = line + 1;
    if (!read_number(pos, record.bytes) || !read_hex(pos, record.crc) || *pos != ' ') return false;
    // The path is the rest of the line, so blanks inside it survive: “W 120 0000abcd my out.rle”
    // names “my out.rle”.
    record.path = pos + 1;
    while (!record.path.empty() && (record.path.back() == '\n' || record.path.back() == '\r'))
        record.path.pop_back();
    return !record.path.empty();
}

bool read_output_records(const std::string& state_path, std::vector<OutputRecord>& records) {
    records.clear();
    struct stat info {};
    if (stat(state_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    FILE* in = std::fopen(state_path.c_str(), "r");
    if (in == nullptr) return false;
    char line[8192];
    bool first = true;
    while (std::fgets(line, sizeof line, in) != nullptr) {
        // The file's own first line may begin with V, so only a later V ends the scan.
        if (!first && line[0] == 'V') break; // the first state only
        first = false;
        if (line[0] == 'E' && (line[1] == '\n' || line[1] == '\r' || line[1] == 0)) break;
        OutputRecord record;
        if (line[0] == 'W' && parse_output_record(line, record)) records.push_back(record);
    }
    const bool read = std::ferror(in) == 0;
    std::fclose(in);
    return read;
}

namespace {

std::atomic<long long> calculations_before{0};
std::atomic<long long> run_calculations{0};

} // namespace

void set_calculations_before(long long calculations) {
    calculations_before = std::max(calculations, 0LL);
    run_calculations = 0;
}

// Replaces the run's figure and does not add to it: with 1000 calculations before, notes of 50 and
// then 80 give 1080 to record.
void note_run_calculations(long long calculations) {
    run_calculations = calculations;
}

long long calculations_to_record() {
    return calculations_before + run_calculations;
}

// Gives -1 when the file cannot be opened or its first state has no T line, which keeps both apart
// from a recorded 0.
long long read_recorded_calculations(const std::string& state_path) {
    FILE* in = std::fopen(state_path.c_str(), "r");
    if (in == nullptr) return -1;
    char line[8192];
    long long calculations = -1;
    bool first = true;
    while (std::fgets(line, sizeof line, in) != nullptr) {
        if (!first && line[0] == 'V') break; // the first state only
        first = false;
        if (line[0] == 'E' && (line[1] == '\n' || line[1] == '\r' || line[1] == 0)) break;
        const char* pos = line + 1;
        long long value = 0;
        if (line[0] == 'T' && line[1] == ' ' && read_number(pos, value)) calculations = value;
    }
    std::fclose(in);
    return calculations;
}

namespace {

// CRC-32 of `length` bytes of a file from offset; false when the file ends before them.
bool region_crc(const std::string& path, long long offset, long long length, uint32_t& crc) {
    crc = crc_extend(0, nullptr, 0);
    // An empty region succeeds without opening the file, so a record of 0 bytes also fits an
    // output that does not exist yet.
    if (length == 0) return true;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    static thread_local char block[1 << 16];
    long long left = length, at = offset;
    while (left > 0) {
        const ssize_t n =
            pread(fd, block, static_cast<size_t>(std::min<long long>(left, sizeof block)), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        crc = crc_extend(crc, block, static_cast<size_t>(n));
        left -= n;
        at += n;
    }
    close(fd);
    return left == 0;
}

} // namespace

bool file_prefix_crc(const std::string& path, long long bytes, uint32_t& crc) {
    return region_crc(path, 0, bytes, crc);
}

// The next append compares the file's real size with start.bytes, so start must describe the file
// as it is now. Tracking a path again replaces its numbers instead of adding a second entry. There
// is one tracked_state for the whole list: the latest call sets it for all outputs.
void track_output(const std::string& state_path, const OutputRecord& start) {
    std::lock_guard lock(tracked_mutex);
    tracked_state = save_target(state_path);
    if (TrackedOutput* t = find_tracked(start.path)) {
        t->committed = t->now = start;
        return;
    }
    tracked.push_back({start.path, start, start});
}

bool commits_with(const std::string& state_path) {
    {
        // The inner block releases tracked_mutex before carries_collection takes its own, so the
        // two locks are not held together here.
        std::lock_guard lock(tracked_mutex);
        if (!tracked.empty() && save_target(state_path) == tracked_state) return true;
    }
    // A run that collects with no output of its own to commit still carries its collection.
    return carries_collection(state_path);
}

std::vector<OutputRecord> records_to_commit() {
    std::lock_guard lock(tracked_mutex);
    std::vector<OutputRecord> records;
    for (const TrackedOutput& t : tracked) records.push_back(t.now);
    return records;
}

bool sync_tracked_outputs() {
    std::lock_guard lock(tracked_mutex);
    bool synced = true;
    for (const TrackedOutput& t : tracked) {
        // An output with nothing written yet may not exist, and failing to open it would make the
        // whole sync fail.
        if (t.now.bytes == 0) continue;
        const int fd = open(t.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0) synced = false;
        if (fd >= 0) close(fd);
    }
    return synced;
}

void outputs_committed() {
    {
        std::lock_guard lock(tracked_mutex);
        for (TrackedOutput& t : tracked) t.committed = t.now;
    }
    // Called after the lock is released, so the hook itself may use functions that take
    // tracked_mutex.
    if (journal_committed != nullptr) journal_committed();
}

void stop_tracking_outputs() {
    std::lock_guard lock(tracked_mutex);
    tracked.clear();
    tracked_state.clear();
}

// Unlike output_record_line this adds no line feed, and parse_journal_line strips none: one left
// on the line would become part of the path.
std::string journal_line(const JournalEntry& entry) {
    return "A " + std::to_string(entry.offset) + " " + std::to_string(entry.length) + " " +
           hex(entry.crc) + " " + entry.path;
}

bool parse_journal_line(const std::string& line, JournalEntry& entry) {
    if (line.size() < 2 || line[0] != 'A' || line[1] != ' ') return false;
    const char* pos = line.c_str() + 1;
    if (!read_number(pos, entry.offset) || !read_number(pos, entry.length) ||
        !read_hex(pos, entry.crc) || *pos != ' ')
        return false;
    entry.path = pos + 1;
    return !entry.path.empty();
}

// For a tracked output four steps run under one lock: the size is compared with what this run last
// knew, the append is journalled, the bytes are written, and length and CRC move on. An untracked
// path gets a plain append without a journal line.
bool append_object_bytes(const std::string& path, const std::string& bytes, std::string& error) {
    std::unique_lock lock(tracked_mutex);
    TrackedOutput* t = find_tracked(path);
    if (t == nullptr) {
        lock.unlock();
        FILE* out = open_for_append(path, error);
        if (out == nullptr) return false;
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        const bool flushed = std::fflush(out) == 0 && std::ferror(out) == 0;
        if (!close_appended(out) || !flushed) {
            error = "Error writing “" + path + "”";
            return false;
        }
        return true;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "Cannot create “" + path + "”: " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    const long long offset = fstat(fd, &info) == 0 ? info.st_size : -1;
    if (offset != t->now.bytes) {
        // Something else wrote to the output since this run's last object: appending after it
        // would make the journal prove nothing, so the run stops here.
        close(fd);
        error = "“" + path + "” changed under this run (" + std::to_string(offset) +
                " bytes where it had written " + std::to_string(t->now.bytes) +
                "): another run or program writes to it (each run that saves its state needs an "
                "--output of its own)";
        return false;
    }
    const uint32_t crc = crc_extend(crc_extend(0, nullptr, 0), bytes.data(), bytes.size());
    // Noted before the write: a run killed in between leaves a journal line with too few bytes
    // behind it, which check_output can accept, whereas bytes written first would have nothing to
    // prove them. The hook runs with tracked_mutex held, so it must not call functions that lock
    // it.
    if (journal_append != nullptr)
        journal_append(journal_line({path, offset, static_cast<long long>(bytes.size()), crc}));
    if (!write_all(fd, bytes.data(), bytes.size())) {
        // Kept because ftruncate and close may change errno before the message is made.
        const int code = errno;
        // No torn block stays behind (a full disk): the object is kept pending instead.
        if (ftruncate(fd, offset) != 0) t->now.bytes = -1;
        close(fd);
        error = "Error writing “" + path + "”: " + std::strerror(code);
        return false;
    }
    close(fd);
    t->now.bytes = offset + static_cast<long long>(bytes.size());
    // The CRC runs on from the earlier one, so the record covers the file from its first byte
    // without reading it again.
    t->now.crc = crc_extend(t->now.crc, bytes.data(), bytes.size());
    return true;
}

OutputCheck check_output(const OutputRecord& record, const std::vector<JournalEntry>& journal,
                         std::string& message) {
    struct stat info {};
    // A file that cannot be examined counts as empty: it fits a record of 0 bytes and is too short
    // for any other.
    const long long size = stat(record.path.c_str(), &info) == 0 ? info.st_size : 0;
    const std::string committed = std::to_string(record.bytes) + " bytes";
    if (size < record.bytes) {
        message = "“" + record.path + "” holds " + std::to_string(size) +
                  " bytes, shorter than the " + committed +
                  " its state records: objects written before the last save are missing "
                  "(give the output as it was, or another --output)";
        return OUTPUT_REFUSED;
    }
    uint32_t crc = 0;
    if (!file_prefix_crc(record.path, record.bytes, crc) || crc != record.crc) {
        message = "“" + record.path + "”: its first " + committed +
                  ", which its state records as committed objects, were changed since the save";
        return OUTPUT_REFUSED;
    }
    if (size == record.bytes) return OUTPUT_MATCHES;

    // The tail is this search's own when the journal's appends to this output cover it, one after
    // the other from the committed length; each whole one must hold the bytes it noted.
    long long at = record.bytes;
    bool covered = false;
    // With 100 bytes committed and a file of 180, an entry 60+40 is skipped because it ends at
    // 100; 100+50 is checked and moves at to 150; 150+50 reaches 200, past the end of the file,
    // and the tail is covered.
    for (const JournalEntry& entry : journal) {
        if (entry.path != record.path || entry.offset + entry.length <= record.bytes) continue;
        // The entries must join without a gap or overlap; one that starts elsewhere ends the
        // proof.
        if (entry.offset != at) break;
        const long long end = entry.offset + entry.length;
        // An entry that reaches past the end of the file is an append that was cut short; its CRC
        // covers bytes that are not there and cannot be compared.
        if (end <= size) {
            uint32_t bytes_crc = 0;
            if (!region_crc(record.path, entry.offset, entry.length, bytes_crc) ||
                bytes_crc != entry.crc)
                break;
        }
        at = end;
        if (at >= size) {
            covered = true;
            break;
        }
    }
    const std::string tail = std::to_string(size - record.bytes) + " bytes";
    if (!covered) {
        message = "“" + record.path + "” holds " + tail + " after the " + committed +
                  " its state records, and nothing proves that this search wrote them (its "
                  "run's lock and journal are not here): they are left as they are; move them "
                  "away, or cut the file to " +
                  committed + " if they are this search's";
        return OUTPUT_REFUSED;
    }
    if (truncate(record.path.c_str(), record.bytes) != 0) {
        message = "“" + record.path + "”: cannot cut it back to its committed " + committed + ": " +
                  std::strerror(errno);
        return OUTPUT_REFUSED;
    }
    message = "“" + record.path + "”: cut the " + tail + " written after the last save (" +
              committed + " kept); those objects are found again";
    return OUTPUT_CUT;
}

// Cuts only a file that is exactly as the earlier run left it and whose beginning still matches
// start. With start at 100 and end at 250 bytes, 250 matching bytes are cut to 100, 100 bytes
// matching start count as done, and 260 are refused.
OutputCheck cut_back_to_start(const OutputRecord& start, const OutputRecord& end,
                              std::string& message) {
    struct stat info {};
    const long long size = stat(start.path.c_str(), &info) == 0 ? info.st_size : 0;
    const std::string ended = std::to_string(end.bytes) + " bytes";
    uint32_t crc = 0;
    // Cut back already (a run stopped between the cut and its next record): nothing to cut.
    if (size == start.bytes && file_prefix_crc(start.path, start.bytes, crc) && crc == start.crc)
        return OUTPUT_MATCHES;
    if (size != end.bytes || !file_prefix_crc(start.path, end.bytes, crc) || crc != end.crc) {
        message = "“" + start.path + "” holds " + std::to_string(size) +
                  " bytes that are not the " + ended +
                  " it held when the earlier run ended (it was changed or appended to since): "
                  "nothing proves which of its objects are that run's own";
        return OUTPUT_REFUSED;
    }
    // truncate can also lengthen a file, so a start beyond the end is refused before it gets that
    // far.
    if (start.bytes > end.bytes || !file_prefix_crc(start.path, start.bytes, crc) ||
        crc != start.crc) {
        message = "“" + start.path + "”: its first " + std::to_string(start.bytes) +
                  " bytes are not those recorded where the earlier run began";
        return OUTPUT_REFUSED;
    }
    if (size == start.bytes) return OUTPUT_MATCHES;
    if (truncate(start.path.c_str(), start.bytes) != 0) {
        message = "“" + start.path + "”: cannot cut it back to " + std::to_string(start.bytes) +
                  " bytes: " + std::strerror(errno);
        return OUTPUT_REFUSED;
    }
    message = "“" + start.path + "”: cut back to " + std::to_string(start.bytes) +
              " bytes, where the earlier run began (" + std::to_string(size - start.bytes) +
              " bytes of its objects went; they are found again)";
    return OUTPUT_CUT;
}

bool write_state_with_records(const std::string& from, const std::string& to,
                              const std::vector<OutputRecord>& records, std::string& error) {
    struct stat info {};
    FILE* in = stat(from.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                   ? std::fopen(from.c_str(), "r")
                   : nullptr;
    if (in == nullptr) {
        error = "Cannot open state file “" + from + "”";
        return false;
    }
    std::string text, line;
    char buffer[8192];
    std::vector<std::string> lines;
    while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
        // fgets hands over a line longer than the buffer in pieces; they are joined until the line
        // feed arrives.
        line += buffer;
        if (line.back() != '\n') continue;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line + "\n");
    std::fclose(in);
    // The first state, its W lines replaced, and its seal made again over its lines as the
    // reader takes them (without CR, ended by a line feed).
    size_t end = 0;
    while (end < lines.size() && lines[end] != "E\n" && lines[end] != "E\r\n") ++end;
    // The first test also makes sure that there is a line after E before it is looked at.
    if (end + 1 >= lines.size() || lines[end + 1].compare(0, 2, "C ") != 0) {
        error = "“" + from + "” has no sealed state to record the output in";
        return false;
    }
    std::string resealed;
    auto add = [&](std::string l) {
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        resealed += l + '\n';
    };
    for (size_t i = 0; i < end; ++i)
        if (lines[i].compare(0, 2, "W ") != 0) add(lines[i]);
    for (const OutputRecord& record : records) add(output_record_line(record));
    add("E\n");
    append_seal(resealed);
    // end is the E line and end + 1 the old seal, so copying goes on at end + 2; later states keep
    // their own lines and seals.
    for (size_t i = end + 2; i < lines.size(); ++i) resealed += lines[i];
    return replace_file_with_text(to, resealed, error) == REPLACE_DONE;
}
