// SPDX-License-Identifier: MIT
#include "ui/file_dialogs.h"

#include <QFileDialog>
#include <QMainWindow>

#include "engine/settings.h"
#include "ui/app_context.h"
#include "ui/remembered.h"

bool (*choose_load_file)(char16_t* name, int capacity) = choose_load_file_dialog;

namespace {

const QStringList STATE_FILTERS = {QStringLiteral("QRV Dump Files (*.qrd)"),
                                   QStringLiteral("Text Files (*.txt)"),
                                   QStringLiteral("All files (*)")};

// The suffix a name without one gets: the chosen filter's, none for "All files".
QString suffix_of_filter(const QString& filter) {
    if (filter.contains(QStringLiteral("*.qrd"))) return QStringLiteral("qrd");
    if (filter.contains(QStringLiteral("*.txt"))) return QStringLiteral("txt");
    return QString();
}

// Runs the dialog; a chosen name that does not fit the buffer counts as cancelled rather than
// being cut into the name of some other file.
bool run_file_dialog(QFileDialog& dialog, char16_t* name, int capacity) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setNameFilters(STATE_FILTERS);
    dialog.selectNameFilter(STATE_FILTERS.first());
    if (dialog.acceptMode() == QFileDialog::AcceptSave) {
        dialog.setDefaultSuffix(suffix_of_filter(STATE_FILTERS.first()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString& filter) {
                             dialog.setDefaultSuffix(suffix_of_filter(filter));
                         });
    }
    const QString proposed = QString::fromUtf16(name);
    if (const QString folder = last_folder(); !folder.isEmpty()) dialog.setDirectory(folder);
    if (!proposed.isEmpty()) dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const QString chosen = dialog.selectedFiles().first();
    if (chosen.isEmpty() || chosen.size() >= capacity) return false;
    add_recent_file(RECENT_STATE, chosen);
    copy_text(name, capacity, reinterpret_cast<const char16_t*>(chosen.utf16()));
    return true;
}

} // namespace

bool choose_save_file_dialog(char16_t* name, int capacity) {
    QFileDialog dialog(app ? app->frame_window : nullptr, QStringLiteral("Save state"));
    dialog.setObjectName(QStringLiteral("save_state_dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    return run_file_dialog(dialog, name, capacity);
}

bool choose_load_file_dialog(char16_t* name, int capacity) {
    QFileDialog dialog(app ? app->frame_window : nullptr, QStringLiteral("Load state"));
    dialog.setObjectName(QStringLiteral("load_state_dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run_file_dialog(dialog, name, capacity);
}
