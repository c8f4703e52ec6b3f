// SPDX-License-Identifier: MIT
#include "cli/object_log.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/run.h"
#include "control/run_control.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search_state.h"
#include "files/carried_collection.h"
#include "files/committed_output.h"
#include "files/file_paths.h"
#include "files/object_output.h"
#include "files/rle.h"

namespace {

// The log of the run that writes objects now (start_object_log). The files layer's object hooks
// are plain functions without context, so they reach the run's log through this one pointer.
ObjectLog* log_in_use = nullptr;

// The key under which an object counts as seen: what it is, or, for an incomplete or
// unclassified one, its shape up to moves, rotations and reflections.
std::string seen_key(const CapturedObject& object) {
    // The prefix sets shape keys apart from the keys of classified objects, as both go into the
    // same set.
    return object.classified ? object_key(object.info) : "shape " + shape_key(object.gen0);
}

std::string summary_line(const CapturedObject& object) {
    if (object.classified) return object_summary(object.info);
    const int unknown = unknown_count(object.gen0);
    const std::string box =
        "bbox " + std::to_string(object.gen0.width) + " x " + std::to_string(object.gen0.height);
    if (unknown > 0)
        return "incomplete object: " + std::to_string(unknown) + " unknown cells, " + box;
    return "object not classified (" + object.not_classified + "), " + box;
}

bool should_write(const CapturedObject& object) {
    const bool is_new = !log_in_use->unique || note_if_new(log_in_use->seen, seen_key(object));
    if (log_in_use->summary) {
        const std::string line = summary_line(object) + (is_new ? "" : " (seen before)");
        print_line(line.c_str());
    }
    if (!is_new) ++log_in_use->left_out;
    return is_new;
}

void written(const CapturedObject& object) {
    if (log_in_use->collect_file.empty()) return;
    log_in_use->rule = object.rule;
    const std::string label = object.classified                ? object.info.apgcode
                              : unknown_count(object.gen0) > 0 ? "incomplete object"
                                                               : "object";
    log_in_use->collected.push_back({object.gen0, label});
    carry_collected(log_in_use->collected.back(), object.rule);
}

// Whether a run saved the state (it records the calculations of its runs, a T line): a fresh
// piece has found nothing that a collection could miss.
bool state_has_run(const std::string& state_path) {
    return read_recorded_calculations(state_path) >= 0;
}

} // namespace

bool start_object_log(ObjectLog& log, const CliOptions& options) {
    log = ObjectLog{};
    log_in_use = &log;
    log.unique = options.unique;
    log.summary = options.summary;
    log.collect_file = options.collect_file;
    object_output_hooks = ObjectOutputHooks{};
    if (options.unique || options.summary || !options.collect_file.empty()) {
        object_output_hooks.should_write = should_write;
        object_output_hooks.written = written;
    }
    if (options.collect_file.empty() || options.load_file.empty()) return true;
    // A continued search's collection starts with every object collected before its state.
    CarriedCollection carried;
    std::string error;
    if (!read_carried_collection(options.load_file, carried, error)) {
        show_message("{}\n", error);
        return false;
    }
    if (!carried.recorded) {
        if (state_has_run(options.load_file))
            print_line(("quorvex-cli: note: " + options.load_file +
                        " carries no collection (it was saved by a run without --collect, or by "
                        "an earlier version): " +
                        options.collect_file + " holds the objects found from here on")
                           .c_str());
        return true;
    }
    log.rule = carried.rule;
    log.collected = std::move(carried.entries);
    for (const CollectEntry& entry : log.collected) carry_collected(entry, log.rule);
    return true;
}

void note_search_started() {
    if (log_in_use != nullptr) log_in_use->started = true;
}

int objects_left_out(const ObjectLog& log) {
    return log.left_out;
}

bool finish_object_log(ObjectLog& log) {
    if (log.unique) {
        const int offered = log.seen.offered;
        const std::string line = std::to_string(offered) +
                                 (offered == 1 ? " object, " : " objects, ") +
                                 std::to_string(distinct_count(log.seen)) + " distinct";
        print_line(line.c_str());
    }
    return write_collection(log);
}

bool write_collection_in_use() {
    return log_in_use == nullptr || write_collection(*log_in_use);
}

bool write_collection(const ObjectLog& log) {
    if (log.collect_file.empty() || !log.started) return true;
    BlockText text;
    text.name = "quorvex-cli objects";
    text.rule = log.rule;
    if (text.rule.empty()) { // no object: the rule the search ran with
        text.rule = rule_to_text(active_search().rule);
    }
    const int n = int(log.collected.size());
    text.comments.push_back(std::to_string(n) + (n == 1 ? " object" : " objects") +
                            ", each at the top left of its place on the grid");
    // Written beside its name and renamed over it, as a state file is: a run stopped while it
    // writes leaves the previous collection whole.
    std::string collection = collect_rle(log.collected, text);
    auto write = [](FILE* out, void* content) {
        const std::string& bytes = *static_cast<const std::string*>(content);
        std::fwrite(bytes.data(), 1, bytes.size(), out); // a failure stays pending in the stream
        return true;
    };
    std::string error;
    if (replace_file(log.collect_file, write, &collection, error) != REPLACE_DONE) {
        show_message("{}\n", error);
        return false;
    }
    return true;
}
