// SPDX-License-Identifier: MIT
// What the window remembers from one run to the next (QSettings): its geometry and dock layout,
// the zoom, the last folder of a file dialog, the recent state and pattern files, and the values
// the settings dialogs were last given.
#pragma once

#include <QString>
#include <QStringList>

class QMenu;

// The file the remembered values live in; empty (the default) is the user's own QSettings place
// (organisation and program "Quorvex"). Tests give one of their own before the window exists.
void set_remembered_file(const QString& path);
// The file name in use (for a test to see it is its own).
QString remembered_file_name();

// Window geometry, dock layout and zoom: restored before the frame shows, saved when it closes.
void restore_window_layout();
void save_window_layout();
// The settings the user edits (every one the dialogs set, by the names of the settings table,
// and the rule and file names). A remembered value out of its range is left at its default.
void restore_search_settings();
void remember_search_settings();

// The fields of a dialog that sets no search setting (Search spaceships), by key ("ships/width"):
// the text last given, or `fallback` when none was.
QString remembered_text(const QString& key, const QString& fallback);
void remember_text(const QString& key, const QString& value);

// The folder the file dialogs open in: that of the last file chosen (or dropped).
QString last_folder();
void remember_folder_of(const QString& file);

enum RecentKind : int { RECENT_STATE, RECENT_PATTERN };
constexpr int RECENT_FILES = 8;
// The recent files of a kind, the newest first; add_recent_file puts one first (once).
QStringList recent_files(RecentKind kind);
void add_recent_file(RecentKind kind, const QString& path);
void forget_recent_files();
// Fills File > Recent (each time it opens): the state files, a separator, the pattern files;
// open(kind, path) runs when one is chosen.
void fill_recent_menu(QMenu* menu, void (*open)(RecentKind kind, const QString& path));
