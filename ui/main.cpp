// SPDX-License-Identifier: MIT
// The window program: start-up, the event loop, and an orderly end.
#include <QApplication>

#include "ui/frame_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (!create_main_windows()) {
        destroy_main_windows();
        return 1;
    }
    const int exit_code = application.exec();
    destroy_main_windows();
    return exit_code;
}
