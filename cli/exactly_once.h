// SPDX-License-Identifier: MIT
// A run that saves its state (--dump) holds the state's lock for as long as it runs, and commits
// its output with every save: a second run of the same state is refused, and a run continued
// from the state finds again, exactly once, the objects found after the last save.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "cli/options.h"
#include "files/committed_output.h"
#include "files/run_lock.h"

// What a run that holds a lock keeps (a member of the run's CliRun).
struct GuardedRun {
    HeldLock held;
    bool save_before_first_object = false;
    // What the lock of a split's list held before this split took it: the journal that proves
    // what an unfinished split wrote.
    LockHolder split_previous;
    // The split's output as it began (after an earlier split's objects were cut away).
    OutputRecord split_began;
    // The calculations of the last split this run made (a hand-on's, for its piece's record).
    long long split_calculations = 0;
    // The holder shows it is alive by touching its lock, also while a long stretch passes
    // without a save.
    std::mutex heartbeat_mutex;
    std::condition_variable heartbeat_wake;
    bool heartbeat_stop = false;
    std::thread heartbeat;
};

// The exit status of a run refused because another live run holds the state's lock. It is
// sysexits' EX_TEMPFAIL ("try again later"): GNU parallel's --retries and a requeue run it again.
constexpr int EXIT_LOCKED = 75;

// Takes the lock, removes a killed save's temporaries, checks the output against what the state
// records (cutting a tail this search wrote after its last save) and starts committing it.
// -1 to go on with the run, else the exit status to end with (after a message).
int begin_guarded_run(GuardedRun& guard, const CliOptions& options);
// The same for the ship search (quorvex-cli ships --dump): its state files are its own
// (read_records reads their records), and a loaded state that does not record the output is
// saved with its record before the first ship is written (initial_save_wanted).
int begin_guarded_ship_run(GuardedRun& guard, const std::string& dump_file,
                           const std::string& load_file, const std::string& output_file,
                           bool (*read_records)(const std::string&, std::vector<OutputRecord>&));
// True once, when the run must save its state before it writes its first object: the state does
// not yet record the output (a fresh search; a loaded state is given its record at once).
bool initial_save_wanted(GuardedRun& guard);
// Gives the lock up and stops committing.
void end_guarded_run(GuardedRun& guard);

// --split commits its own objects with its list (PREFIX.pieces) as a run commits them with its
// state. First it takes the list's lock (a second split of the prefix at once is refused with
// EXIT_LOCKED), and resumed says whether the list is that of a split that did not finish (killed,
// or a piece not written), whose pieces may be replaced. -1 to go on, else the exit status to
// end with (after a message); end_guarded_run ends it either way.
int begin_guarded_split(GuardedRun& guard, const std::string& list, bool& resumed);
// Once the split is sure to go on: cuts the output back to where an unfinished split began (the
// tail its journal proves it wrote), marks the list as a split under way, recording the output,
// and journals the split's objects. -1 to go on, else the exit status (after a message).
int commit_split_output(GuardedRun& guard, const CliOptions& options, const std::string& list,
                        bool resumed);
// Removes what a killed save of `name` left (see remove_stale_temporaries), when this run took
// the lock over from a dead one. beginning: how the saved file begins.
void remove_temporaries_of(const GuardedRun& guard, const std::string& name,
                           const std::string& beginning = "V ");
// The split's output where this split began, for its finished list; false when the split
// commits no output.
bool split_output_began(const GuardedRun& guard, OutputRecord& began);

// The saves by wall time a run with --dump makes when --save-every is not given: a few minutes,
// whatever the machine's speed.
constexpr double DEFAULT_SAVE_EVERY_SECONDS = 300;
// Reads a duration: a number of seconds with an optional unit s, m or h ("90s", "10m", "1h",
// "2.5m"), 0 or more. False when the text is not one.
bool read_duration(const std::string& text, double& seconds);
// The seconds between saves of a run: --save-every, its default with --dump, 0 for none.
double save_every_seconds(const CliOptions& options);
