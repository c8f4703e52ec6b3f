// SPDX-License-Identifier: MIT
#include "ui/file_dialogs.h"

#include <QFileDialog>
#include <QMainWindow>

#include "engine/settings.h"
#include "ui/app_context.h"
#include "ui/remembered.h"

// Asks the user for the name of a state file to save or load. The two public functions set the
// title, the accept mode and the file mode, then pass the dialog to run_file_dialog, which adds
// filters, folder and proposed name and runs it. An accepted choice is noted as a recent file and
// written back to name; a cancelled dialog leaves name as it was. This pointer starts at the load
// dialog and can be replaced.
bool (*choose_load_file)(std::string& name) = choose_load_file_dialog;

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

// Runs the dialog; the name (UTF-8, as the engine keeps it) is proposed and gets the choice.
bool run_file_dialog(QFileDialog& dialog, std::string& name) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setNameFilters(STATE_FILTERS);
    dialog.selectNameFilter(STATE_FILTERS.first());
    // The accept mode has to be set by the caller before this point, since it decides whether a
    // suffix is added.
    if (dialog.acceptMode() == QFileDialog::AcceptSave) {
        dialog.setDefaultSuffix(suffix_of_filter(STATE_FILTERS.first()));
        // The connection is made after the first filter was selected, so the starting suffix is
        // set directly above and this handles later changes.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString& filter) {
                             dialog.setDefaultSuffix(suffix_of_filter(filter));
                         });
    }
    const QString proposed = QString::fromStdString(name);
    if (const QString folder = last_folder(); !folder.isEmpty()) dialog.setDirectory(folder);
    if (!proposed.isEmpty()) dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const QString chosen = dialog.selectedFiles().first();
    if (chosen.isEmpty()) return false;
    add_recent_file(RECENT_STATE, chosen);
    name = chosen.toStdString();
    return true;
}

} // namespace

bool choose_save_file_dialog(std::string& name) {
    QFileDialog dialog(app ? app->frame_window : nullptr, QStringLiteral("Save state"));
    dialog.setObjectName(QStringLiteral("save_state_dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A double negative: with the option off, the dialog asks before an existing file is
    // overwritten.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    return run_file_dialog(dialog, name);
}

bool choose_load_file_dialog(std::string& name) {
    QFileDialog dialog(app ? app->frame_window : nullptr, QStringLiteral("Load state"));
    dialog.setObjectName(QStringLiteral("load_state_dialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run_file_dialog(dialog, name);
}
