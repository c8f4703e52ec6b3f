// SPDX-License-Identifier: MIT
// Outputs committed with the state: a state file records, for each output the run appends
// objects to, how many bytes of it hold committed objects (W lines, "W BYTES CRC PATH"). The
// objects are synced to disk before the state that counts them is renamed into place, so a state
// and its outputs always agree up to the objects found after its save, which a run continued from
// it finds again. Every object appended is first noted in a journal (the run's lock file), which
// is what proves that a tail past the committed length is this search's own and may be cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One output as a state records it.
struct OutputRecord {
    std::string path;
    long long bytes = 0;
    uint32_t crc = 0; // CRC-32 of those bytes
};

// The W lines of the first state of a state file (none for a state written before they existed,
// or for a fresh piece). False when the file cannot be read.
bool read_output_records(const std::string& state_path, std::vector<OutputRecord>& records);

// The W line of a record, with its line feed.
std::string output_record_line(const OutputRecord& record);
// Reads a W line ("W BYTES CRC PATH"); false when it is not one.
bool parse_output_record(const char* line, OutputRecord& record);

// CRC-32 of the first `bytes` bytes of a file; false when it is shorter or unreadable.
bool file_prefix_crc(const std::string& path, long long bytes, uint32_t& crc);
// CRC-32 of bytes appended to data whose CRC-32 is crc.
uint32_t crc_extend(uint32_t crc, const char* data, size_t length);
// Ends a state's text (its lines up to and including its end line) with its checksum line, the
// seal a reader checks before it takes the state.
void append_seal(std::string& state_text);

// --- The outputs this run commits with its state ---------------------------------------------

// From now on objects appended to path are counted, journaled and committed with every save of
// state_path (the save target of --dump). start is what is committed already (its length and
// CRC). Only regular files are tracked; the standard output is not.
void track_output(const std::string& state_path, const OutputRecord& start);
// Whether saves of this state file carry the records (its save target is the tracked one).
bool commits_with(const std::string& state_path);
// The records a save writes now: every tracked output at its current end.
std::vector<OutputRecord> records_to_commit();
// Syncs every tracked output to disk; false when one cannot be synced.
bool sync_tracked_outputs();
// After the state holding records_to_commit() was renamed into place: they are committed.
void outputs_committed();
// Stops tracking (tests, and the end of a run).
void stop_tracking_outputs();

// The journal every append is noted in before its bytes are written: installed by the front end
// (the run's lock). Null: nothing is journaled.
extern void (*journal_append)(const std::string& line);
// What follows a committed save: the journal restarts empty.
extern void (*journal_committed)();

// Appends bytes to a tracked output (journaled, a failed write cut back so that no torn block
// stays), or to any other file as open_for_append does. False with error set.
bool append_object_bytes(const std::string& path, const std::string& bytes, std::string& error);

// --- The calculations a state records beside its outputs ("T CALCULATIONS", every run's) -----

// The calculations the loaded state recorded: those of the runs before this one (0: none).
void set_calculations_before(long long calculations);
// This run's calculations up to the save about to be written (noted before each save).
void note_run_calculations(long long calculations);
// What a save that commits records: the earlier runs' calculations and this one's.
long long calculations_to_record();
// The T line of the first state of a state file; -1 when it has none.
long long read_recorded_calculations(const std::string& state_path);

// --- Checking an output against its record at a load -----------------------------------------

// One journal line: an append of `length` bytes with that CRC at `offset` of path.
struct JournalEntry {
    std::string path;
    long long offset = 0;
    long long length = 0;
    uint32_t crc = 0;
};
std::string journal_line(const JournalEntry& entry);
bool parse_journal_line(const std::string& line, JournalEntry& entry);

enum OutputCheck {
    OUTPUT_MATCHES, // the file holds exactly its committed bytes
    OUTPUT_CUT,     // a tail this search wrote after the save was cut away (message says so)
    OUTPUT_REFUSED, // message says why: shorter, changed, or a tail that is not provably own
};
// Checks the output at path against its record and cuts a tail that the journal proves is this
// search's own (appends, in order from the committed length, whose whole ones match their CRC; the
// last may be torn). message gets what to show.
OutputCheck check_output(const OutputRecord& record, const std::vector<JournalEntry>& journal,
                         std::string& message);

// Cuts the output at start.path back to start, given the record `end` of the same output taken
// when a run that appended after start ended: the bytes from start to end are that run's own
// only while the file is still exactly `end` (its length and CRC). OUTPUT_CUT (message says what
// went), OUTPUT_MATCHES when the file is exactly start (nothing past it, or cut back already),
// OUTPUT_REFUSED with why (nothing changed).
OutputCheck cut_back_to_start(const OutputRecord& start, const OutputRecord& end,
                              std::string& message);

// Copies the state file `from` to `to` (replacing it as every save does) with the records as the
// W lines of its first state, sealed again; the rest of the file is kept as it is. False with
// error set; a state without its checksum line (the unsealed version) is not changed.
bool write_state_with_records(const std::string& from, const std::string& to,
                              const std::vector<OutputRecord>& records, std::string& error);
