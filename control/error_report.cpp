// SPDX-License-Identifier: MIT
#include "control/error_report.h"

#include "engine/report.h"
#include "files/object_output.h"

// Turns engine and file errors into boxes by kind, while the two wrappers pass the outcome on, so
// a failure without a message still returns false.
void report_error_value(const Error& error) {
    if (error.ok() || error.message.empty()) return;
    if (error.is_refusal())
        show_error("{}", error.message);
    else
        show_message("{}", error.message);
}

bool reported_ok(const Error& error) {
    report_error_value(error);
    return error.ok();
}

bool write_object_reported(Search& s, const std::string& file_name) {
    const int written_before = objects_written;
    const Error error = write_object(s, file_name);
    if (error.failed()) {
        report_error_value(error);
        return false;
    }
    // Success alone sets no status: the call must have changed the count, say from 2 to 3.
    if (objects_written != written_before && file_name != ".")
        set_status("“{}” written ({})", file_name, objects_written);
    return true;
}
