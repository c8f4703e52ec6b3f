// Building a search from the settings and the drawn grid (or from a state file), and the hooks
// through which the engine's search loop reaches the view and the files.
#include "control/run_control.h"

#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search.h"
#include "engine/settings.h"
#include "engine/setup.h"
#include "files/dump_file.h"
#include "files/object_output.h"

namespace {

void write_periodic_dump() {
    write_dump(settings.dump_file_name);
}
void write_partial_result() {
    write_object(settings.output_file_name);
}

// Everything a new search starts from zero.
void clear_per_search_state() {
    clear_search_state();
    objects_written = 0;
    calc_count = -1;
    update_title();
}

} // namespace

void install_control_hooks() {
    search_hooks.show_cells = show_cells;
    search_hooks.periodic_dump = write_periodic_dump;
    search_hooks.write_partial = write_partial_result;
}

bool prepare_search(bool load) {
    if (search_state != SEARCH_NONE) {
        show_error(u"A search is already running");
        return false;
    }
    // A search that completed without results may still be ending; the cells are ours only
    // after it has been joined, and its restored grid is what the new search starts from.
    wait_for_search_end();
    if (!parse_rule(settings.rule_string)) {
        show_error(u"Cannot set Life rules!");
        return false;
    }
    derive_wrap_settings();
    clear_per_search_state();
    if (load) {
        bool loaded = read_dump();
        invalidate_view(true);
        if (!loaded) return false;
    } else {
        if (!set_up_search()) return false;
        if (!apply_initial_grid()) {
            release_cells();
            return false;
        }
        build_search_order();
        mark_decided_grid_found();
    }
    search_state = SEARCH_PAUSED;
    show_cells();
    return true;
}
