// SPDX-License-Identifier: MIT
#include "ui/remembered.h"

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>

#include <memory>
#include <string>

#include "engine/report.h"
#include "engine/rules.h"
#include "engine/settings.h"
#include "ui/app_context.h"
#include "ui/grid_view.h"
#include "ui/history.h"

namespace {

// Empty selects the platform's usual place for settings; a name selects an INI file. It is read
// when the store is opened, so a change takes effect only after the store is reset.
QString settings_file;
// One object for the run: it keeps what is set and writes it out now and then (and at close),
// not on every command.
std::unique_ptr<QSettings> store;

QSettings* open_settings() {
    if (!store) {
        if (settings_file.isEmpty())
            store =
                std::make_unique<QSettings>(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"));
        else
            store = std::make_unique<QSettings>(settings_file, QSettings::IniFormat);
    }
    return store.get();
}

const char* recent_key(RecentKind kind) {
    return kind == RECENT_STATE ? "recent/states" : "recent/patterns";
}

// A missing key leaves text as it was, so the caller's value serves as the default. A stored empty
// text does replace it.
void restore_text(QSettings& q, const char* key, std::string& text) {
    const QVariant v = q.value(QString::fromUtf8(key));
    if (!v.isValid()) return;
    text = v.toString().toStdString();
}

} // namespace

// Writes what is pending to the old file before letting it go; the new one is opened at the next
// use.
void set_remembered_file(const QString& path) {
    if (store) store->sync();
    store.reset();
    settings_file = path;
}

QString remembered_file_name() {
    return open_settings()->fileName();
}

// The docks must exist with their object names by now, since restoreState finds them by name. Keys
// not yet stored leave the window as it was built.
void restore_window_layout() {
    QSettings* q = open_settings();
    QMainWindow* frame = app->frame_window;
    if (q->contains(QStringLiteral("window/geometry")))
        frame->restoreGeometry(q->value(QStringLiteral("window/geometry")).toByteArray());
    if (q->contains(QStringLiteral("window/docks")))
        frame->restoreState(q->value(QStringLiteral("window/docks")).toByteArray());
    bool ok = false;
    const int size = q->value(QStringLiteral("window/cell_size")).toInt(&ok);
    // A missing or unreadable size leaves ok false, and one outside the limits is ignored, so the
    // present cell size stays.
    if (ok && size >= MIN_CELL_SIZE && size <= MAX_CELL_SIZE) set_cell_size(size, 0, 0);
}

void save_window_layout() {
    QSettings* q = open_settings();
    q->setValue(QStringLiteral("window/geometry"), app->frame_window->saveGeometry());
    q->setValue(QStringLiteral("window/docks"), app->frame_window->saveState());
    q->setValue(QStringLiteral("window/cell_size"), cell_size());
    q->sync();
}

// Takes each value only if it passes its own check, then mends the combination. The keys must
// match those of remember_search_settings.
void restore_search_settings() {
    QSettings* q = open_settings();
    for (int i = 0; i < SETTING_COUNT; ++i) {
        const SettingInfo& s = setting_table[i];
        if (!is_edited_setting(s)) continue;
        bool ok = false;
        const QString key = QStringLiteral("search/") + QString::fromUtf8(s.name);
        const qlonglong v = q->value(key).toLongLong(&ok);
        // The range is tested on the 64-bit value, before the cast, so a huge number in the file
        // cannot wrap into a valid int.
        if (ok && setting_in_range(s, v)) settings.*s.field = static_cast<int>(v);
    }
    // A rule text that is no rule (a file edited by hand) leaves the default.
    std::string rule = settings.rule_string;
    // Read into a copy, so that settings.rule_string changes only after the text has been read as
    // a rule.
    restore_text(*q, "search/rule", rule);
    RuleRecord record;
    std::string error, note;
    if (read_rule_text(rule, record, error, note)) settings.rule_string = rule;
    restore_text(*q, "search/output_file", settings.output_file_name);
    restore_text(*q, "search/dump_file", settings.dump_file_name);
    // Values that were each in range may still not go together.
    repair_non_square_settings();
    // Generations count from 0, so view_gen must stay below gen_count: with 3 generations a stored
    // 5 becomes 0.
    if (settings.view_gen >= settings.gen_count) settings.view_gen = 0;
}

// Only sets the values; writing them out is left to the store.
void remember_search_settings() {
    QSettings* q = open_settings();
    for (int i = 0; i < SETTING_COUNT; ++i) {
        const SettingInfo& s = setting_table[i];
        if (is_edited_setting(s))
            q->setValue(QStringLiteral("search/") + QString::fromUtf8(s.name), settings.*s.field);
    }
    q->setValue(QStringLiteral("search/rule"), QString::fromStdString(settings.rule_string));
    q->setValue(QStringLiteral("search/output_file"),
                QString::fromStdString(settings.output_file_name));
    q->setValue(QStringLiteral("search/dump_file"),
                QString::fromStdString(settings.dump_file_name));
}

QString remembered_text(const QString& key, const QString& fallback) {
    return open_settings()->value(key, fallback).toString();
}

void remember_text(const QString& key, const QString& value) {
    open_settings()->setValue(key, value);
}

QString last_folder() {
    return open_settings()->value(QStringLiteral("files/last_folder")).toString();
}

void remember_folder_of(const QString& file) {
    open_settings()->setValue(QStringLiteral("files/last_folder"), QFileInfo(file).absolutePath());
}

QStringList recent_files(RecentKind kind) {
    return open_settings()->value(QString::fromUtf8(recent_key(kind))).toStringList();
}

// The absolute path makes one file compare equal however it was named. Removing it before it is
// put in front avoids a double: with A, B, C stored, opening C gives C, A, B. Its folder becomes
// the last folder too.
void add_recent_file(RecentKind kind, const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = recent_files(kind);
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > RECENT_FILES) list.removeLast();
    open_settings()->setValue(QString::fromUtf8(recent_key(kind)), list);
    remember_folder_of(absolute);
}

// Clears both lists but leaves the last folder.
void forget_recent_files() {
    QSettings* q = open_settings();
    q->remove(QString::fromUtf8(recent_key(RECENT_STATE)));
    q->remove(QString::fromUtf8(recent_key(RECENT_PATTERN)));
}

// Rebuilds the menu from the stored lists, so it can be called each time they may have changed.
// The number runs on across both groups: after five state files the first pattern file gets 6.
void fill_recent_menu(QMenu* menu, void (*open)(RecentKind kind, const QString& path)) {
    menu->clear();
    int number = 1;
    for (RecentKind kind : {RECENT_STATE, RECENT_PATTERN}) {
        const QStringList files = recent_files(kind);
        if (files.isEmpty()) continue;
        if (!menu->isEmpty()) menu->addSeparator();
        QAction* title = menu->addAction(kind == RECENT_STATE ? QStringLiteral("State files")
                                                              : QStringLiteral("Pattern files"));
        title->setEnabled(false);
        for (const QString& path : files) {
            // The first nine get a digit as their mnemonic.
            QString shown = path;
            // A single & in a path would be taken as a mnemonic mark. Doubling comes before the
            // digit's own & is added, which must stay single.
            shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
            // The path is put in last, so a "%1" inside a file name is left alone.
            if (number <= 9) shown = QStringLiteral("&%1 %2").arg(number).arg(shown);
            ++number;
            QAction* a = menu->addAction(shown);
            a->setData(path);
            // kind and path are captured by value, because the loop variables are gone when the
            // action is chosen. The action is the context, so the connection ends with it.
            QObject::connect(a, &QAction::triggered, a, [open, kind, path] { open(kind, path); });
        }
    }
    if (menu->isEmpty()) menu->addAction(QStringLiteral("(none yet)"))->setEnabled(false);
}
