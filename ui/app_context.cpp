// SPDX-License-Identifier: MIT
#include "ui/app_context.h"

AppContext* app = nullptr;

void create_app_context() {
    if (!app) app = new AppContext{};
}

void free_app_context() {
    // Deleting a null pointer is harmless, so this may run twice.
    delete app;
    app = nullptr;
}
