// SPDX-License-Identifier: MIT
// Building a search from the settings and the drawn grid (or from a state file), the record the
// window and the command-line tool search, and the observer through which the engine's search loop
// reaches the view and the files.
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "control/error_report.h"
#include "control/portfolio.h"
#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "files/dump_file.h"
#include "files/object_output.h"
#include "sat/sat_finder.h"

namespace {

// The record of the window's (or the command-line tool's) search. Replaced only while no search
// thread runs: by a load that succeeded.
std::unique_ptr<Search> active;

} // namespace

void ControlObserver::show_cells(Search&) {
    ::show_cells();
}

void ControlObserver::periodic_save(Search& s) {
    report_error_value(write_dump(s, s.settings.dump_file_name));
}

void ControlObserver::partial_result(Search& s) {
    write_object_reported(s, s.settings.output_file_name);
}

Search& active_search() {
    if (!active) active = make_search();
    return *active;
}

// A state file becomes the search only when it loads completely: it is read into a fresh record
// that replaces the active one on success, so a damaged file changes nothing.
Error load_search(const std::string& file_name) {
    std::unique_ptr<Search> fresh = make_search();
    Search& s = *fresh;
    s.settings = settings;
    s.derived = derive_settings(s.settings);
    if (!parse_rule(s, s.settings.rule_string))
        return make_error(ERROR_RULE, "Cannot set Life rules!");
    clear_search_state(s);
    s.calc_count = -1;
    update_title(s);
    objects_written = 0;
    // The previous search's cells go before the new ones are built, so memory never grows.
    release_cells(active_search());
    bool unsealed = false;
    if (Error error = read_dump(s, file_name, &unsealed); error.failed()) return error;
    if (unsealed) show_message("{}", unsealed_note(file_name));
    set_status("State loaded from “{}”\n", file_name);
    if (Error error = install_back_end(s); error.failed()) return error;
    s.observer = active_search().observer;
    active = std::move(fresh);
    // The loaded settings and grid are what the user sees and edits from now on.
    Search& now = *active;
    settings = now.settings;
    const SearchSettings& st = now.settings;
    grow_grid(view_grid, st.gen_count, st.col_count, st.row_count, GRID_UNKNOWN);
    copy_grid_area(view_grid, now.initial_grid, st.gen_count, st.col_count, st.row_count);
    return Error{};
}

void observe_active_search(RunObserver* observer) {
    active_search().observer = observer;
}

Error prepare_search(bool load) {
    // Refused as the window's other refusals are, with an "Error" box.
    if (search_state != SEARCH_NONE)
        return make_error(ERROR_SETTINGS, "A search is already running");
    // A search that completed without results may still be ending; the cells are ours only
    // after it has been joined, and its restored grid is what the new search starts from.
    wait_for_search_end();
    if (load) {
        // The window repaints after it has shown what a failed load returns.
        if (Error error = load_search(settings.state_file_name); error.failed()) return error;
    } else {
        objects_written = 0;
        if (Error error = prepare_search_record(active_search(), settings, view_grid);
            error.failed())
            return error;
        if (Error error = install_back_end(active_search()); error.failed()) {
            release_cells(active_search());
            return error;
        }
    }
    search_state = SEARCH_PAUSED;
    show_cells();
    return Error{};
}

Error install_back_end(Search& s) {
    if (s.own.back_end == ENGINE_BACKTRACK) return Error{};
    const std::string refusal = sat_refusal(s);
    if (!refusal.empty()) {
        const char* engine =
            s.own.back_end == ENGINE_PORTFOLIO ? "the portfolio" : "the SAT back end";
        return make_error(ERROR_SETTINGS,
                          fmt::format("Cannot search with {}: {}", engine, refusal));
    }
    if (s.own.back_end == ENGINE_PORTFOLIO)
        install_portfolio_finder(s);
    else
        install_sat_finder(s);
    return Error{};
}

Error save_search_state(const std::string& file_name) {
    Search& s = active_search();
    if (search_state != SEARCH_RUNNING) adopt_run_settings(s, settings);
    return write_dump(s, file_name);
}

Error save_search_state() {
    Search& s = active_search();
    if (search_state != SEARCH_RUNNING) adopt_run_settings(s, settings);
    return write_dump_chosen(s);
}
