// quorvex-cli: the search without a window, for long runs on servers and for scripts.
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "cli/run.h"
#include "engine/settings.h"

int main(int argc, char** argv) {
    CliOptions options;
    std::string error;
    if (parse_command_line(argc, argv, options, error) != PARSE_OK) {
        std::fprintf(stderr, "quorvex-cli: %s\n%s", error.c_str(), usage_text());
        return EXIT_USAGE;
    }
    if (options.help) {
        std::fputs(usage_text(), stdout);
        return EXIT_DONE;
    }
    reset_settings_to_defaults();
    return run_cli(options);
}
