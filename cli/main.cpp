// SPDX-License-Identifier: MIT
// quorvex-cli: the search without a window, for long runs on servers and for scripts.
#include <cstdio>
#include <string>

#include "cli/exactly_once.h"
#include "cli/options.h"
#include "cli/pieces_report.h"
#include "cli/run.h"
#include "cli/ships_mode.h"
#include "cli/split_rest.h"
#include "control/run_control.h"
#include "engine/settings.h"

int main(int argc, char** argv) {
    // The run's own state, for the whole of main: its reports may come up to the last line.
    CliRun run;
    if (argc > 1 && std::string(argv[1]) == "ships") return run_ships_mode(run, argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--status") return run_status_mode(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--merge") return run_merge_mode(argc, argv);
    CliOptions options;
    std::string text;
    switch (parse_command_line(argc, argv, options, text)) {
    case PARSE_USAGE_ERROR:
        std::fprintf(stderr, "quorvex-cli: %s\n%s", text.c_str(), usage_text());
        return EXIT_USAGE;
    case PARSE_INFORMATION:
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? EXIT_DONE : EXIT_FAILED;
    case PARSE_OK:
        break;
    }
    reset_settings_to_defaults();
    if (options.split_rest != 0) install_hand_on_signal();
    int status = begin_guarded_run(run.guard, options);
    if (status < 0) status = check_hand_on(options);
    if (status < 0) {
        status = run_cli(run, options);
        // A piece run in rounds hands on what is left when its time is up.
        if (status == EXIT_DONE && options.split_rest != 0 && run.ended_at_time_limit)
            status = split_rest(run, options);
    }
    end_guarded_run(run.guard);
    use_search_runner(nullptr); // the run's runner goes with the run
    // A signal ends the program with its own status, whatever it interrupted (a save, an open).
    const int signal_number = *stop_signal();
    return signal_number != 0 ? 128 + signal_number : status;
}
