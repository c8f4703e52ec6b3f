// SPDX-License-Identifier: MIT
// State files of the ship search: three lines of text (what it is, the rule, the question) and
// the record's nodes, level, links, ships met and counts in binary, little-endian, sealed by a
// CRC-32 of everything before it. The set of states and the queued states are not written: they
// are rebuilt from the nodes on loading.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <zlib.h>

#include "engine/report.h"
#include "engine/rule_text.h"
#include "files/committed_output.h"
#include "files/dump_file.h"
#include "ships/ship_record.h"

namespace {

// Version 2 adds the front or back rows given and which piece of a split the search is;
// version 1 files are whole searches without either. Version 3 is version 2 with the outputs
// committed with the state after the question line (W lines, files/committed_output.h): written
// only by a save that commits them, so that other states stay version 2 byte for byte and builds
// that know no records refuse a state that has them by its first line.
constexpr const char* STATE_HEADER = "Quorvex ship search state 2\n";
// All three headers are 28 bytes long and differ only in the digit before the line end.
// is_ship_state_file and search_from_bytes rely on this, using the length of STATE_HEADER for
// every version.
constexpr const char* STATE_HEADER_1 = "Quorvex ship search state 1\n";
constexpr const char* STATE_HEADER_3 = "Quorvex ship search state 3\n";

// Appends integers lowest byte first whatever the byte order of the machine, so uint16_t 0x0102
// becomes the bytes 02 01. Negative numbers go out in two's complement: int32_t -1 is four bytes
// of ff, which Reader turns back into -1.
struct Writer {
    std::string bytes;
    template <typename T> void put(T value) {
        unsigned char raw[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            raw[i] = (unsigned char)((uint64_t)value >> (8 * i) & 0xff);
        bytes.append(reinterpret_cast<const char*>(raw), sizeof(T));
    }
};

// Reads what Writer wrote, between `at` and `end`. A failure sticks: `at` jumps to `end`, so later
// reads fail too and give zero, and a caller can read a run of fields and test `failed` once. It
// holds only a reference, so the bytes must outlive it.
struct Reader {
    const std::string& bytes;
    size_t at = 0;
    size_t end = 0;
    bool failed = false;
    template <typename T> T get() {
        // The subtraction is unsigned, so it relies on `at` never passing `end`. Code that moves
        // `at` by hand must check with fits() first.
        if (end - at < sizeof(T)) {
            failed = true;
            at = end;
            return T{};
        }
        uint64_t value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= uint64_t((unsigned char)bytes[at + i]) << (8 * i);
        at += sizeof(T);
        return T(value);
    }
    // A count of items of `size` bytes each that the rest of the file can hold.
    bool fits(uint64_t count, size_t size) const { return count <= (end - at) / size; }
};

// The words and their order must match the sscanf format in search_from_bytes. The longest line,
// with every int at 11 characters and the memory limit at 20, is 168 characters, so the buffer
// does not cut it.
std::string question_line(const ShipQuestion& q) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "question shift %d period %d width %d symmetry %d glide %d every %d length %d "
                  "memory %lld\n",
                  q.shift, q.period, q.width, int(q.symmetry), int(q.glide), int(q.every_ship),
                  q.max_length, q.memory_limit);
    return line;
}

// The callback write_state hands to write_state_file; `context` is the std::string holding the
// whole file. A short write counts as a failure.
bool write_bytes(FILE* out, void* context) {
    const std::string& bytes = *static_cast<const std::string*>(context);
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

// Reads one text line at `at`; false when there is no line end.
bool read_line(const std::string& bytes, size_t& at, size_t end, std::string& line) {
    const size_t newline = bytes.find('\n', at);
    // A line end at or past `end` does not count, so a checksum byte that happens to be 0a is not
    // taken for one. On failure `at` and `line` keep their values.
    if (newline == std::string::npos || newline >= end) return false;
    line = bytes.substr(at, newline - at);
    at = newline + 1;
    return true;
}

} // namespace

namespace {

// The whole state file's bytes, with the records of the outputs it commits (none: version 2).
std::string state_bytes(const ShipSearch& s, const std::string& rule_text,
                        const std::vector<OutputRecord>& records = {}) {
    // The order of the writes below is the file format. search_from_bytes reads the fields back in
    // the same order and with the same widths, so a change here needs the same change there, and a
    // new version if older files are still to load.
    Writer w;
    w.bytes = records.empty() ? STATE_HEADER : STATE_HEADER_3;
    w.bytes += "rule " + rule_text + "\n";
    w.bytes += question_line(s.q);
    for (const OutputRecord& record : records) w.bytes += output_record_line(record);
    for (uint8_t v : s.q.rule) w.put<uint8_t>(v);
    // Each list carries its own count, so an empty one is just four zero bytes.
    for (const std::vector<uint64_t>* given : {&s.q.front, &s.q.back}) {
        w.put<uint32_t>(uint32_t(given->size()));
        for (uint64_t row : *given) w.put<uint64_t>(row);
    }
    // The four sizes come before the lists themselves, so that the loader can hold each against
    // the bytes that remain before it reads that list.
    w.put<uint64_t>(s.rows.size());
    w.put<uint64_t>(s.other_parents.size());
    w.put<uint64_t>(s.ship_ends.size());
    w.put<uint64_t>(s.seen.keys.size());
    w.put<uint32_t>(s.level_begin);
    w.put<uint32_t>(s.level_end);
    w.put<uint32_t>(s.cursor);
    w.put<int32_t>(s.depth);
    w.put<int64_t>(s.kept);
    w.put<int32_t>(s.deepen_rows);
    w.put<int64_t>(s.progress.ships);
    w.put<int64_t>(s.progress.extended);
    w.put<int32_t>(s.progress.deepenings);
    w.put<int64_t>(s.progress.peak_memory);
    w.put<uint8_t>(s.progress.length_limited);
    w.put<uint8_t>(s.finished);
    w.put<uint8_t>(s.final_outcome);
    w.put<int32_t>(s.seen.offered);
    w.put<int32_t>(s.piece);
    w.put<int32_t>(s.pieces);
    for (size_t v = 0; v < s.rows.size(); ++v) w.put<uint64_t>(s.rows[v]);
    // Parents and phases have no counts of their own: the loader expects one parent per row, and
    // one phase per row only with glide. `phases` must therefore be empty in a search without
    // glide, or all that follows would be read out of place.
    for (uint32_t parent : s.parents) w.put<uint32_t>(parent);
    for (uint8_t phase : s.phases) w.put<uint8_t>(phase);
    for (auto [node, from] : s.other_parents) {
        w.put<uint32_t>(node);
        w.put<uint32_t>(from);
    }
    for (uint32_t end : s.ship_ends) w.put<uint32_t>(end);
    // Each key is preceded by its length rather than ended by a mark, so it may contain any byte.
    for (const std::string& key : s.seen.keys) {
        w.put<uint32_t>(uint32_t(key.size()));
        w.bytes += key;
    }
    // This has to be the last write: the checksum covers every byte before it, the text lines
    // included, and the loader looks for it in the last four bytes.
    w.put<uint32_t>(
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(w.bytes.data()), uInt(w.bytes.size()))));
    return w.bytes;
}

// `bytes` is not const because its address travels as a plain void* context; write_bytes only
// reads it.
bool write_state(std::string& bytes, const std::string& path, std::string& error) {
    if (const Error failed = write_state_file(path, write_bytes, &bytes); failed.failed()) {
        // The reason first, as the tool shows every failed save, then what the search lost.
        if (!failed.message.empty()) show_message("{}", failed.message);
        error = "cannot write the state to \"" + path + "\"";
        return false;
    }
    return true;
}

// Declared ahead because save_ship_pieces loads through it, while the definition stands further
// down in the same unnamed namespace.
ShipSearch* search_from_bytes(const std::string& bytes, const std::string& path,
                              ShipObserver observer, std::string& rule_text, std::string& error);

} // namespace

// When commits_with(path) is false the list of records is empty, which makes state_bytes write
// version 2 instead of version 3.
bool save_ship_search(const ShipSearch& s, const std::string& rule_text, const std::string& path,
                      std::string& error) {
    // A run that commits its output with this state records it (the CLI's --dump); the
    // objects the records count are synced before the state is renamed into place.
    std::string bytes = state_bytes(
        s, rule_text, commits_with(path) ? records_to_commit() : std::vector<OutputRecord>{});
    return write_state(bytes, path, error);
}

// Writes one state per path, each holding its share of the search. Every piece is loaded afresh
// from the same bytes, so `s` is left as it is and no piece sees what was taken out of another.
// The first failure ends the loop, and files already written stay. With no paths it writes nothing
// and returns true.
bool save_ship_pieces(const ShipSearch& s, const std::string& rule_text,
                      const std::vector<std::string>& paths, std::string& error) {
    const std::string whole = state_bytes(s, rule_text);
    const int pieces = int(paths.size());
    for (int i = 0; i < pieces; ++i) {
        std::string piece_rule;
        ShipSearch* piece =
            search_from_bytes(whole, paths[size_t(i)], s.observer, piece_rule, error);
        if (piece == nullptr) return false;
        keep_ship_piece(*piece, i, pieces);
        // Numbered from 0, as the loader's range check expects: three paths give pieces 0, 1 and 2
        // of 3. If `s` was itself a piece, its old number is overwritten here.
        piece->piece = i;
        piece->pieces = pieces;
        std::string bytes = state_bytes(*piece, rule_text);
        // The bytes now hold all that is needed, so the piece is freed before the write; a failed
        // write can then return without leaking it.
        destroy_ship_search(piece);
        if (!write_state(bytes, paths[size_t(i)], error)) return false;
    }
    return true;
}

// Looks at the first line only, so true does not mean that the file will load. A file shorter than
// the header gives false.
bool is_ship_state_file(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    char first[64] = {};
    const size_t got = std::fread(first, 1, std::strlen(STATE_HEADER), in);
    std::fclose(in);
    return got == std::strlen(STATE_HEADER) && (std::memcmp(first, STATE_HEADER, got) == 0 ||
                                                std::memcmp(first, STATE_HEADER_1, got) == 0 ||
                                                std::memcmp(first, STATE_HEADER_3, got) == 0);
}

// Fills `records` without checking the checksum, which is left to search_from_bytes. A version 2
// or version 1 file gives true with no records. On false, `records` may still hold those read
// before the line that failed.
bool read_ship_state_records(const std::string& path, std::vector<OutputRecord>& records) {
    records.clear();
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    // The text lines come first: what it is, the rule, the question, then (version 3) the
    // records; the binary part begins with the rule's table, bytes 0 and 1, never a "W".
    char line[8192];
    bool read = std::fgets(line, sizeof line, in) != nullptr;
    const bool version_3 = read && std::strcmp(line, STATE_HEADER_3) == 0;
    // Steps over the rule line and the question line; a file that ends before both are read gives
    // false.
    for (int i = 0; read && version_3 && i < 2; ++i)
        read = std::fgets(line, sizeof line, in) != nullptr;
    while (read && version_3) {
        // Peeks at one byte to see whether another record follows. A "W" is put back because
        // parse_output_record takes the whole line; any other byte, or the end of the file, ends
        // the list without an error.
        const int next = std::fgetc(in);
        if (next != 'W') break;
        std::ungetc(next, in);
        OutputRecord record;
        // fgets keeps the line end, while read_line in search_from_bytes drops it, so
        // parse_output_record is handed lines of both forms.
        if (std::fgets(line, sizeof line, in) == nullptr || !parse_output_record(line, record)) {
            read = false;
            break;
        }
        records.push_back(record);
    }
    std::fclose(in);
    return read;
}

// Returns a search the caller owns and frees with destroy_ship_search, or null with `error` set. A
// path that stat cannot find is not refused here but falls through to fopen, whose errno gives the
// reason.
ShipSearch* load_ship_search(const std::string& path, ShipObserver observer, std::string& rule_text,
                             std::string& error) {
    // Only a regular file: a FIFO would wait for a writer, a device might never end.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        error = "cannot load \"" + path + "\": it is not a regular file";
        return nullptr;
    }
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return nullptr;
    }
    std::string bytes;
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
    // fread returns 0 both at the end and on an error, and only ferror tells them apart. It has to
    // be asked before fclose, after which the stream may not be used.
    const bool read_failed = std::ferror(in) != 0;
    std::fclose(in);
    if (read_failed) {
        error = "cannot read \"" + path + "\"";
        return nullptr;
    }
    return search_from_bytes(bytes, path, observer, rule_text, error);
}

namespace {

// Checks from the outside in: first line, checksum, text lines, rule and question, and only then
// creates a search and fills it. `rule_text` is set as soon as its line is read, so it may have
// changed even when the result is null.
ShipSearch* search_from_bytes(const std::string& bytes, const std::string& path,
                              ShipObserver observer, std::string& rule_text, std::string& error) {
    const std::string damaged = "\"" + path + "\" is not a whole ship search state: ";
    const bool version_1 = bytes.compare(0, std::strlen(STATE_HEADER_1), STATE_HEADER_1) == 0;
    const bool version_3 = bytes.compare(0, std::strlen(STATE_HEADER_3), STATE_HEADER_3) == 0;
    if (!version_1 && !version_3 &&
        bytes.compare(0, std::strlen(STATE_HEADER), STATE_HEADER) != 0) {
        error = "\"" + path + "\" is not a ship search state (its first line is not \"" +
                std::string(STATE_HEADER, std::strlen(STATE_HEADER) - 1) + "\")";
        return nullptr;
    }
    // At least 28 + 4 = 32 bytes, so that the subtraction below cannot wrap and `sealed` never
    // falls inside the header.
    if (bytes.size() < std::strlen(STATE_HEADER) + 4) {
        error = damaged + "it is cut short";
        return nullptr;
    }
    // Where the checksum begins, and the end of everything read as data. In a file of 1000 bytes
    // the checksum covers bytes 0 to 995 and is stored in 996 to 999.
    const size_t sealed = bytes.size() - 4;
    Reader tail{bytes, sealed, bytes.size()};
    const uint32_t stored_crc = tail.get<uint32_t>();
    if (stored_crc !=
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(sealed)))) {
        error = damaged + "its checksum does not match (the file is damaged or cut short)";
        return nullptr;
    }

    size_t at = std::strlen(STATE_HEADER);
    std::string rule_line, question;
    if (!read_line(bytes, at, sealed, rule_line) || rule_line.compare(0, 5, "rule ") != 0 ||
        !read_line(bytes, at, sealed, question)) {
        error = damaged + "the rule and question lines are missing";
        return nullptr;
    }
    rule_text = rule_line.substr(5);
    ShipQuestion q;
    int symmetry = 0, glide = 0, every = 0;
    char rest = 0;
    // Exactly 8 conversions means that nothing follows the last number: "memory 500" gives 8,
    // "memory 500x" gives 9 through the %c. The enum and the flags are read as ints so that their
    // ranges are checked before they are converted.
    if (std::sscanf(question.c_str(),
                    "question shift %d period %d width %d symmetry %d glide %d every %d length %d "
                    "memory %lld%c",
                    &q.shift, &q.period, &q.width, &symmetry, &glide, &every, &q.max_length,
                    &q.memory_limit, &rest) != 8 ||
        symmetry < 0 || symmetry > SHIP_GUTTER || glide < 0 || glide > 1 || every < 0 ||
        every > 1) {
        error = damaged + "the question line cannot be read: " + question;
        return nullptr;
    }
    q.symmetry = ShipSymmetry(symmetry);
    q.glide = glide != 0;
    q.every_ship = every != 0;
    // The outputs committed with the state are the front end's (read_ship_state_records).
    for (std::string record_line; version_3 && at < sealed && bytes[at] == 'W';) {
        // Parsed only to check it and to move `at` past it to the binary part; the record itself
        // is dropped.
        OutputRecord record;
        if (!read_line(bytes, at, sealed, record_line) ||
            !parse_output_record(record_line.c_str(), record)) {
            error = damaged + "an output record cannot be read: " + record_line;
            return nullptr;
        }
    }
    Reader r{bytes, at, sealed};
    for (uint8_t& v : q.rule) v = r.get<uint8_t>();
    if (!version_1)
        for (std::vector<uint64_t>* given : {&q.front, &q.back}) {
            // `failed` must be tested as well as fits(), because a failed read gives a count of 0,
            // which fits anywhere. Checking before the loop keeps a wrong count from growing the
            // list without bound.
            const uint32_t count = r.get<uint32_t>();
            if (r.failed || !r.fits(count, 8)) {
                error = damaged + "its front or back rows do not fit the file";
                return nullptr;
            }
            for (uint32_t i = 0; i < count; ++i) given->push_back(r.get<uint64_t>());
        }
    // The file holds the rule twice, as text and as the table the search used. Both must agree, so
    // a text that now parses to another table is refused rather than continued under a different
    // rule.
    RuleRecord rule;
    std::string rule_error, note;
    if (!parse_rule_text(rule_text, rule, rule_error, note) ||
        !std::equal(std::begin(rule.next), std::end(rule.next), q.rule.begin())) {
        error = damaged + "its rule \"" + rule_text + "\" is not the rule it searched";
        return nullptr;
    }
    // Has to come before create_ship_search, and before `q.width` is used as a shift count below.
    if (std::string refusal = ship_question_refusal(q); !refusal.empty()) {
        error = damaged + "its question cannot be searched: " + refusal;
        return nullptr;
    }

    ShipSearch* s = create_ship_search(q, observer);
    // From here on every failure must go through this, since it frees the half-filled search
    // before returning null.
    auto refuse = [&](const std::string& why) {
        destroy_ship_search(s);
        error = damaged + why;
        return nullptr;
    };
    // Declarators separated by commas are evaluated from left to right, so these reads follow the
    // order of the file, as do `node` and `from` below.
    const uint64_t nodes = r.get<uint64_t>(), links = r.get<uint64_t>(), ends = r.get<uint64_t>(),
                   keys = r.get<uint64_t>();
    s->level_begin = r.get<uint32_t>();
    s->level_end = r.get<uint32_t>();
    s->cursor = r.get<uint32_t>();
    s->depth = r.get<int32_t>();
    s->kept = r.get<int64_t>();
    s->deepen_rows = r.get<int32_t>();
    s->progress.ships = r.get<int64_t>();
    s->progress.extended = r.get<int64_t>();
    s->progress.deepenings = r.get<int32_t>();
    s->progress.peak_memory = r.get<int64_t>();
    s->progress.length_limited = r.get<uint8_t>() != 0;
    s->finished = r.get<uint8_t>() != 0;
    const uint8_t outcome = r.get<uint8_t>();
    s->seen.offered = r.get<int32_t>();
    // A version 1 file has no piece fields; the values create_ship_search gave them stay.
    if (!version_1) {
        s->piece = r.get<int32_t>();
        s->pieces = r.get<int32_t>();
    }
    if (r.failed || outcome > SHIPS_OUT_OF_MEMORY) return refuse("its counts are cut short");
    // With `pieces` 0 any piece number that is not negative passes; with `pieces` 3 it must be 0,
    // 1 or 2.
    if (s->pieces < 0 || s->piece < 0 || (s->pieces > 0 && s->piece >= s->pieces))
        return refuse("its piece number is out of range");
    s->final_outcome = ShipOutcome(outcome);
    // A row of 8 bytes, a parent of 4 and, with glide, a phase of 1: 1000 nodes need 12000 or
    // 13000 bytes. This is checked before the resizes, so a wrong count cannot ask for a huge
    // allocation.
    const size_t node_bytes = 8 + 4 + (q.glide ? 1 : 0);
    if (nodes <= s->root || nodes >= NO_NODE || !r.fits(nodes, node_bytes))
        return refuse("its number of nodes does not fit the file");
    // Requires root <= level_begin <= cursor <= level_end <= nodes. `level_end` is one past the
    // last node of the level, so a cursor equal to it is allowed.
    if (!(s->level_begin <= s->cursor && s->cursor <= s->level_end && s->level_end <= nodes &&
          s->level_begin >= s->root) ||
        s->depth < 0 || s->deepen_rows < 0)
        return refuse("its level is outside its nodes");
    s->rows.resize(nodes);
    s->parents.resize(nodes);
    // Rows only within the width (checked as they are read: the nodes keep only the width's
    // bits), mirrored as the symmetry asks, fronts before the nodes that extend them, the empty
    // rows in front as the search starts them.
    const uint64_t width_mask = ((uint64_t{1} << q.width) - 1) << 2;
    // For a width of 3 the mask is 7 << 2 = 28, so a row may use bits 2 to 4 only.
    for (uint64_t v = 0; v < nodes; ++v) {
        const uint64_t row = r.get<uint64_t>();
        if ((row & ~width_mask) != 0) return refuse("a row has cells outside the width");
        s->rows.set(v, row);
    }
    for (uint32_t& parent : s->parents) parent = r.get<uint32_t>();
    if (q.glide) {
        s->phases.resize(nodes);
        for (uint8_t& phase : s->phases) phase = r.get<uint8_t>();
    }
    // A second pass, because rows, parents and phases lie one list after another in the file. Up
    // to the root each row must be empty and each parent the node before, with node 0 its own
    // parent; for a root of 3 the parents are 0, 0, 1, 2. After it a parent must have a lower
    // number, so following parents always ends at node 0.
    for (uint64_t v = 0; v < nodes; ++v) {
        if (q.symmetry != SHIP_ASYMMETRIC && mirrored_row(q.width, s->rows[v]) != s->rows[v])
            return refuse("a row is not symmetric");
        if (v <= s->root ? (s->rows[v] != 0 || s->parents[v] != (v == 0 ? 0 : v - 1))
                         : s->parents[v] >= v)
            return refuse("its nodes are not in the order of the search");
        if (q.glide && s->phases[v] >= q.period) return refuse("a phase is out of range");
    }
    if (!r.fits(links, 8)) return refuse("its links do not fit the file");
    for (uint64_t i = 0; i < links; ++i) {
        const uint32_t node = r.get<uint32_t>(), from = r.get<uint32_t>();
        if (node >= nodes || from >= nodes) return refuse("a link names no node");
        s->other_parents.emplace(node, from);
    }
    if (!r.fits(ends, 4)) return refuse("its ship ends do not fit the file");
    for (uint64_t i = 0; i < ends; ++i) {
        const uint32_t end = r.get<uint32_t>();
        if (end >= nodes) return refuse("a ship end names no node");
        s->ship_ends.push_back(end);
    }
    // Each name takes at least the 4 bytes of its length, which bounds the count; the lengths
    // vary, so each is checked again in the loop.
    if (!r.fits(keys, 4)) return refuse("its ships met do not fit the file");
    for (uint64_t i = 0; i < keys; ++i) {
        const uint32_t length = r.get<uint32_t>();
        if (r.failed || !r.fits(length, 1)) return refuse("a ship's name is cut short");
        // Taken straight from the bytes and not through get(), so `at` is moved by hand; the
        // fits() check above keeps it within `end`.
        s->seen.keys.insert(bytes.substr(r.at, length));
        r.at += length;
    }
    // The lists must use up the file exactly. `failed` is tested too because a failed read leaves
    // `at` at `end`, which is `sealed`, and would pass the second test alone.
    if (r.failed || r.at != sealed) return refuse("it has bytes after its end");
    // Comes last, as it works from the nodes and lists just loaded and checked.
    rebuild_ship_index(*s);
    return s;
}

} // namespace

const ShipQuestion& ship_search_question(const ShipSearch& search) {
    return search.q;
}

// Passes no records, so the bytes are always version 2; ship_search_from_bytes turns them back
// into a search.
std::string ship_search_bytes(const ShipSearch& search, const std::string& rule_text) {
    return state_bytes(search, rule_text);
}

// `name` stands where a path would and is used only in the error messages; no file is opened.
ShipSearch* ship_search_from_bytes(const std::string& bytes, const std::string& name,
                                   ShipObserver observer, std::string& rule_text,
                                   std::string& error) {
    return search_from_bytes(bytes, name, observer, rule_text, error);
}

bool ship_search_finished(const ShipSearch& search) {
    return search.finished;
}
