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
#include "files/file_paths.h"
#include "files/object_output.h"
#include "files/rle.h"

namespace {

struct ObjectLog {
    bool unique = false;
    bool summary = false;
    std::string collect_file;
    SeenSet seen;
    int left_out = 0;
    std::vector<CollectEntry> collected;
    std::string rule; // of the objects, for the collection's header
};

ObjectLog object_log;

// The key under which an object counts as seen: what it is, or, for an incomplete or
// unclassified one, its shape up to moves, rotations and reflections.
std::string seen_key(const CapturedObject& object) {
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
    const bool is_new = !object_log.unique || note_if_new(object_log.seen, seen_key(object));
    if (object_log.summary) {
        const std::string line = summary_line(object) + (is_new ? "" : " (seen before)");
        print_line(line.c_str());
    }
    if (!is_new) ++object_log.left_out;
    return is_new;
}

void written(const CapturedObject& object) {
    if (object_log.collect_file.empty()) return;
    object_log.rule = object.rule;
    const std::string label = object.classified                ? object.info.apgcode
                              : unknown_count(object.gen0) > 0 ? "incomplete object"
                                                               : "object";
    object_log.collected.push_back({object.gen0, label});
}

} // namespace

void start_object_log(const CliOptions& options) {
    object_log = ObjectLog{};
    object_log.unique = options.unique;
    object_log.summary = options.summary;
    object_log.collect_file = options.collect_file;
    object_output_hooks = ObjectOutputHooks{};
    if (options.unique || options.summary || !options.collect_file.empty()) {
        object_output_hooks.should_write = should_write;
        object_output_hooks.written = written;
    }
}

int objects_left_out() {
    return object_log.left_out;
}

bool finish_object_log() {
    if (object_log.unique) {
        const int offered = object_log.seen.offered;
        const std::string line = std::to_string(offered) +
                                 (offered == 1 ? " object, " : " objects, ") +
                                 std::to_string(distinct_count(object_log.seen)) + " distinct";
        print_line(line.c_str());
    }
    if (object_log.collect_file.empty()) return true;
    BlockText text;
    text.name = "quorvex-cli objects";
    text.rule = object_log.rule;
    if (text.rule.empty()) { // no object: the rule the search ran with
        text.rule = rule_to_text(active_search().rule);
    }
    const int n = int(object_log.collected.size());
    text.comments.push_back(std::to_string(n) + (n == 1 ? " object" : " objects") +
                            ", each at the top left of its place on the grid");
    // Written beside its name and renamed over it, as a state file is: a run stopped while it
    // writes leaves the previous collection whole.
    std::string collection = collect_rle(object_log.collected, text);
    auto write = [](FILE* out, void* content) {
        const std::string& bytes = *static_cast<const std::string*>(content);
        std::fwrite(bytes.data(), 1, bytes.size(), out); // a failure stays pending in the stream
        return true;
    };
    std::string error;
    if (replace_file(object_log.collect_file, write, &collection, error) != REPLACE_DONE) {
        show_message("{}\n", error);
        return false;
    }
    return true;
}
