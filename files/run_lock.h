// SPDX-License-Identifier: MIT
// The lock a run holds beside the state file it saves to, so that one piece of a search is never
// run twice at once: which host and process hold it, since when, and when the run last saved.
// Below those lines the run notes every object it appends to its output since that save (the
// journal of committed_output.h), which is what lets the next run cut a killed run's tail.
#pragma once

#include <string>
#include <vector>

// A lock whose holder lives on another host (or whose liveness cannot be told) is taken over
// once its file has not been touched for this long; the holder touches it every
// LOCK_HEARTBEAT_SECONDS while it runs, and at every save.
constexpr long long LOCK_STALE_SECONDS = 600;
constexpr long long LOCK_HEARTBEAT_SECONDS = 30;

struct LockHolder {
    std::string host;
    std::string boot;            // the host's boot id: a process of an earlier boot is gone
    long long pid = 0;           // 0: released (the journal stays for the next run)
    long long process_start = 0; // the process's start in clock ticks since boot (pid reuse)
    long long started = 0;       // seconds since the epoch
    long long since = 0; // the start of the first of the dead holders this one took over from
    long long saved = 0; // the last save, 0 before the first
    long long stale_after = LOCK_STALE_SECONDS;
    long long touched = 0;            // the lock file's modification time
    std::vector<std::string> journal; // the lines after the holder's, in order
};

// The lock file of a state file: its name with ".lock".
std::string lock_path_for(const std::string& state_path);

// Reads a lock file; false when there is none or it is not one (error says which).
bool read_lock(const std::string& lock_path, LockHolder& holder, std::string& error);

// Whether the holder still runs: on this host (same boot), its process with its start time; on
// another, a lock touched within its stale_after. A released lock is held by nobody.
bool lock_holder_alive(const LockHolder& holder);
// "host h, process 123, since 2024-05-01 10:00:00 UTC, last save ...": who holds a lock.
std::string holder_text(const LockHolder& holder);

enum LockOutcome {
    LOCK_TAKEN,      // there was none, or a released one (previous has its journal)
    LOCK_TAKEN_OVER, // its holder was gone: previous has what it left (its journal)
    LOCK_HELD,       // a live run holds it: previous says who
    LOCK_FAILED,     // error says why
};
struct HeldLock {
    std::string path; // of the lock file; empty when none is held
    LockHolder mine;
};
// Takes the lock of a state file for this process. previous gets the lock that was there; its
// journal is carried into the new lock until the run has checked its outputs against it.
LockOutcome take_lock(const std::string& state_path, HeldLock& lock, LockHolder& previous,
                      std::string& error);
// Appends a line to the held lock's journal (not synced: a crash of the machine may lose it,
// which only makes the next run refuse to cut what it cannot prove).
void append_lock_line(HeldLock& lock, const std::string& line);
// After a save (or once the outputs are checked): the time of the save, the journal emptied.
void lock_saved(HeldLock& lock);
// Touches the lock file: the holder is alive.
void touch_lock(const HeldLock& lock);
// Gives the lock up: removed when its journal is empty, else kept released for the next run.
void release_lock(HeldLock& lock);

// Removes the temporaries a killed save of `name` left beside it: files named as
// temporary_name_for names them, made at `since` (seconds since the epoch: when the dead run
// whose lock was taken over started) or later, empty or holding the beginning of a state. Only
// the holder of the state's lock may: no save of another run is under way. The number removed.
// beginning: how the file that is saved begins (a state's version line; a list's heading).
int remove_stale_temporaries(const std::string& name, long long since,
                             const std::string& beginning = "V ");
