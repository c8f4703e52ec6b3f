// SPDX-License-Identifier: MIT
#include "ui/clipboard.h"

#include "control/run_control.h"
#include "engine/search_state.h"
#include "files/clipboard_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

void copy_to_clipboard() {
    const std::string text =
        clipboard_text(search_state.load() != SEARCH_NONE ? &active_search().rule : nullptr);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard (no platform support) the command has no visible effect.
    if (clipboard == nullptr) return;
    clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
}
