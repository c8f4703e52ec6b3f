// SPDX-License-Identifier: MIT
#include "ui/dialogs.h"

#include "control/run_control.h"
#include "engine/report.h"
#include "engine/rule_text.h"
#include "engine/rules.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "files/rle.h"
#include "ui/remembered.h"
#include "ui/ship_search_run.h"
#include "ui/view_api.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>

// The pictures live in the program's resources, which a static library only links in when
// something asks for them.
static void init_dialog_resources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(quorvex);
        return true;
    }();
    (void)done;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Building a dialog from its layout in dialog units.

// A dialog being built. Positions and sizes are given in dialog units: a quarter of the dialog
// font's average character width across, an eighth of its height down, so that the controls keep
// their proportions to the text whatever font the desktop uses. The average width is taken the
// way dialog units define it, as the mean advance of the 52 Latin letters; a font's own average
// figure is often much narrower than its running text and would crop the captions.
struct Form {
    QDialog* dialog;
    double char_width;
    int char_height;

    int px_x(int du) const { return static_cast<int>(du * char_width / 4.0 + 0.5); }
    int px_y(int du) const { return du * char_height / 8; }
    void place(QWidget* w, int x, int y, int cx, int cy) const {
        w->setGeometry(px_x(x), px_y(y), px_x(cx), px_y(cy));
    }
    // For captions: as placed, but never narrower than the caption itself, so that a font wider
    // than the layout expects still shows the whole text.
    void place_caption(QWidget* w, int x, int y, int cx, int cy) const {
        const int width = std::max(px_x(cx), w->sizeHint().width());
        w->setGeometry(px_x(x), px_y(y), width, px_y(cy));
    }
};

Form begin_form(QDialog& dialog, QWidget* owner, const char* caption, int cx, int cy) {
    init_dialog_resources();
    dialog.setParent(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowCloseButtonHint);
    dialog.setModal(true);
    dialog.setWindowTitle(QString::fromUtf8(caption));
    dialog.setSizeGripEnabled(false);
    const QFontMetricsF metrics(dialog.font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double average = metrics.horizontalAdvance(letters) / letters.size();
    Form form{&dialog, average, QFontMetrics(dialog.font()).height()};
    dialog.setFixedSize(form.px_x(cx), form.px_y(cy));
    return form;
}

// Controls that the code addresses carry their number as object name and "control_id" property;
// labels and pictures that nobody addresses get none.
void name_control(QWidget* w, int id) {
    if (id < 0) return;
    w->setObjectName(QString::number(id));
    w->setProperty("control_id", id);
}

QLabel* add_label(const Form& f, int id, const char* text, int x, int y, int cx, int cy,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
    auto* label = new QLabel(QString::fromUtf8(text), f.dialog);
    label->setAlignment(align);
    name_control(label, id);
    // Labels taller than one line wrap inside their box; one-line labels keep their text whole.
    if (cy > 10) {
        label->setWordWrap(true);
        f.place(label, x, y, cx, cy);
    } else if (align & Qt::AlignRight) {
        f.place(label, x, y, cx, cy);
    } else {
        f.place_caption(label, x, y, cx, cy);
    }
    return label;
}

QLineEdit* add_edit(const Form& f, int id, int x, int y, int cx, int cy, bool read_only = false) {
    auto* edit = new QLineEdit(f.dialog);
    edit->setReadOnly(read_only);
    if (read_only) edit->setFocusPolicy(Qt::NoFocus);
    name_control(edit, id);
    f.place(edit, x, y, cx, cy);
    return edit;
}

// A label whose mnemonic moves the focus to the edit beside it.
QLineEdit* add_labelled_edit(const Form& f, QLabel* label, int id, int x, int y, int cx, int cy) {
    QLineEdit* edit = add_edit(f, id, x, y, cx, cy);
    label->setBuddy(edit);
    return edit;
}

QCheckBox* add_check(const Form& f, int id, const char* text, int x, int y, int cx, int cy) {
    auto* box = new QCheckBox(QString::fromUtf8(text), f.dialog);
    name_control(box, id);
    f.place_caption(box, x, y, cx, cy);
    return box;
}

QRadioButton* add_radio(const Form& f, int id, const char* text, int x, int y, int cx, int cy) {
    auto* radio = new QRadioButton(QString::fromUtf8(text), f.dialog);
    name_control(radio, id);
    f.place_caption(radio, x, y, cx, cy);
    return radio;
}

QPushButton* add_button(const Form& f, int id, const char* text, int x, int y, int cx, int cy,
                        bool is_default = false) {
    auto* button = new QPushButton(QString::fromUtf8(text), f.dialog);
    button->setDefault(is_default);
    button->setAutoDefault(is_default);
    name_control(button, id);
    f.place(button, x, y, cx, cy);
    return button;
}

// The OK and Cancel pair that every dialog but About has. OK runs `store` and closes (a store
// that returns false has refused the choice and said why: the dialog stays open); Cancel, Esc and
// the close box close with nothing changed.
template <typename Store>
void add_ok_cancel(const Form& f, int x, int ok_y, int cancel_y, Store store) {
    QPushButton* ok = add_button(f, 1, "OK", x, ok_y, 50, 14, true);
    QPushButton* cancel = add_button(f, 2, "Cancel", x, cancel_y, 50, 14);
    QDialog* dialog = f.dialog;
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, store] {
        if constexpr (std::is_same_v<decltype(store()), bool>) {
            if (!store()) return;
        } else {
            store();
        }
        dialog->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

// A picture shown at its own pixel size with its top-left corner at (x, y), centred in the cell
// the layout gives it when the cell is larger.
void add_picture(const Form& f, const char* resource, int x, int y, int cx, int cy) {
    QPixmap pixmap(QString::fromUtf8(resource));
    if (pixmap.isNull()) return;
    auto* label = new QLabel(f.dialog);
    label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignCenter);
    const int w = std::max(f.px_x(cx), pixmap.width());
    const int h = std::max(f.px_y(cy), pixmap.height());
    label->setGeometry(f.px_x(x), f.px_y(y), w, h);
}

// ---------------------------------------------------------------------------------------------
// Numbers and texts in edits.

// Reads an edit into `value` within the range the settings table gives its field. Text that is
// no whole number, or a number outside the range, is refused in the words of the command-line
// tool, after the field's name: the caller leaves the dialog open and stores nothing.
bool read_setting_edit(const QLineEdit* edit, const char* name, int SearchSettings::*field,
                       int& value) {
    const SettingInfo* setting = find_setting(field);
    assert(setting != nullptr);
    std::string error;
    const QString typed = edit->text().trimmed();
    if (read_setting_value(*setting, typed.toStdString(), value, error)) return true;
    show_error("{}: {}", name, error);
    return false;
}

// Fields are checked as they are typed: one whose text would be refused turns red, its tooltip
// says why (the words OK would say), and OK stays disabled until every field can be taken. A
// field's check returns the refusal, empty when the text can be taken.
using FieldCheck = std::function<QString(const QString& typed)>;

const QColor REFUSED_FIELD(255, 200, 200);

void enable_ok_when_all_fields_taken(QWidget* dialog) {
    bool all_taken = true;
    for (const QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        if (edit->property("refused").toBool()) all_taken = false;
    if (auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("1"))) ok->setEnabled(all_taken);
}

// Returns the check, for a field whose refusal also depends on the other fields.
std::function<void()> check_as_typed(QLineEdit* edit, FieldCheck check) {
    const QPalette taken = edit->palette();
    auto recheck = [edit, check, taken] {
        const QString refusal = edit->isEnabled() ? check(edit->text()) : QString();
        edit->setProperty("refused", !refusal.isEmpty());
        edit->setToolTip(refusal);
        QPalette shown = taken;
        if (!refusal.isEmpty()) shown.setColor(QPalette::Base, REFUSED_FIELD);
        edit->setPalette(shown);
        enable_ok_when_all_fields_taken(edit->window());
    };
    QObject::connect(edit, &QLineEdit::textChanged, edit, recheck);
    recheck();
    return recheck;
}

// The check of a number field: the settings table's range, in the tool's words.
void check_setting_as_typed(QLineEdit* edit, const char* name, int SearchSettings::*field) {
    const SettingInfo* setting = find_setting(field);
    assert(setting != nullptr);
    const QString label = QString::fromUtf8(name);
    check_as_typed(edit, [setting, label](const QString& typed) {
        int value = 0;
        std::string error;
        if (read_setting_value(*setting, typed.trimmed().toStdString(), value, error))
            return QString();
        return label + QStringLiteral(": ") + QString::fromStdString(error);
    });
}

// The rule field refuses a text the rule reader cannot read, with the reader's reason.
void check_rule_as_typed(QLineEdit* edit) {
    check_as_typed(edit, [](const QString& typed) {
        RuleRecord rule;
        std::string error, note;
        if (read_rule_text(typed.toStdString(), rule, error, note)) return QString();
        return QStringLiteral("Rule: ") + QString::fromStdString(error);
    });
}

void show_unsigned(QLineEdit* edit, int value) {
    edit->setText(QString::number(static_cast<uint32_t>(value)));
}
void show_signed(QLineEdit* edit, int value) {
    edit->setText(QString::number(value));
}

// The settings keep their texts in UTF-8, whole, whatever their length.
void show_text(QLineEdit* edit, const std::string& text) {
    edit->setText(QString::fromStdString(text));
}
std::string read_text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

void show_check(QCheckBox* box, int value) {
    box->setChecked(value != 0);
}
int read_check(const QCheckBox* box) {
    return box->isChecked() ? 1 : 0;
}

// The sizes, the symmetry and the translation describe the cells a search has built; the engine
// looks cells up by the sizes and a dump file records all of them with the search's cells. While
// a search exists they are shown but cannot be changed, so that neither the running search nor a
// saved state ever disagrees with its own cells. Reset makes them editable again.
bool search_space_fixed() {
    return search_state.load() != SEARCH_NONE;
}

void show_search_space_fixed(QDialog& dialog) {
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) edit->setEnabled(false);
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) radio->setEnabled(false);
}

// A symmetry or transform the rule does not have would report patterns that are not objects: the
// choice is refused with the reason. A rule text that cannot be read is refused at Prepare.
bool rule_allows(const std::string& rule_text, int symmetry, int rotation, int flip) {
    RuleRecord rule;
    std::string error, note;
    if (!read_rule_text(rule_text, rule, error, note)) return true;
    std::string refusal = symmetry_refusal(rule, symmetry);
    if (refusal.empty()) refusal = transform_refusal(rule, rotation, flip);
    if (refusal.empty()) return true;
    show_error("{}", refusal);
    return false;
}

void warn(QWidget* owner, const char* text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QString::fromUtf8(text),
                    QMessageBox::Ok, owner);
    box.exec();
}

// ---------------------------------------------------------------------------------------------
// Pictures beside the symmetry and transform choices.

const char* const SYMMETRY_PICTURES[SYMMETRY_COUNT] = {
    ":/bitmaps/symmetry_none.png",
    ":/bitmaps/symmetry_mirror_x.png",
    ":/bitmaps/symmetry_mirror_y.png",
    ":/bitmaps/symmetry_diagonal_forward.png",
    ":/bitmaps/symmetry_diagonal_backward.png",
    ":/bitmaps/symmetry_origin.png",
    ":/bitmaps/symmetry_mirror_both.png",
    ":/bitmaps/symmetry_diagonal_both.png",
    ":/bitmaps/symmetry_rotate_90.png",
    ":/bitmaps/symmetry_eight_fold.png",
};

} // namespace

// -------------------------------------------------------------------------------------------------

void run_about_dialog(QWidget* owner) {
    QDialog dialog;
    const Form f = begin_form(dialog, owner, "About", 245, 71);
    const char* about =
        "Quorvex v0.70\r\n"
        "\r\n"
        "Searches Life-like cellular automata for oscillators, spaceships and parents by "
        "backtracking through a space of rows, columns and generations.\r\n"
        "Written and maintained by the Quorvex developers.";
    add_label(f, 1010, about, 7, 7, 171, 57);
    QPushButton* ok = add_button(f, 1, "OK", 188, 7, 50, 14, true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    const QString icon_path = QStringLiteral(":/icons/quorvex.png");
    if (QFile::exists(icon_path)) {
        auto* icon = new QLabel(&dialog);
        icon->setPixmap(
            QPixmap(icon_path).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        icon->setGeometry(f.px_x(201), f.px_y(34), std::max(f.px_x(21), 32),
                          std::max(f.px_y(20), 32));
    }
    dialog.exec();
}

void run_rows_dialog(QWidget* owner) {
    QDialog dialog;
    const Form f = begin_form(dialog, owner, "Rows and Columns", 186, 55);
    QLabel* cols_label = add_label(f, -1, "&Columns (X)", 7, 7, 38, 8);
    QLineEdit* cols = add_labelled_edit(f, cols_label, 1015, 57, 7, 40, 14);
    QLabel* rows_label = add_label(f, -1, "&Rows (Y)", 7, 24, 30, 8);
    // The rows edit shares its number with the menu command that opens the dialog.
    QLineEdit* rows = add_labelled_edit(f, rows_label, 40008, 57, 24, 40, 14);
    show_unsigned(cols, settings.col_count);
    show_unsigned(rows, settings.row_count);
    QDialog* d = &dialog;
    const bool fixed = search_space_fixed();
    if (fixed) show_search_space_fixed(dialog);
    add_ok_cancel(f, 129, 7, 24, [=] {
        if (fixed) return true;
        int col_count = 0, row_count = 0;
        if (!read_setting_edit(cols, "Columns", &SearchSettings::col_count, col_count) ||
            !read_setting_edit(rows, "Rows", &SearchSettings::row_count, row_count))
            return false;
        SearchSettings asked = settings;
        asked.col_count = col_count;
        asked.row_count = row_count;
        std::string too_large;
        if (!box_fits_memory(asked, 1, too_large)) {
            warn(d, too_large.c_str());
            return false;
        }
        settings.col_count = col_count;
        settings.row_count = row_count;
        recompute_view_centre();
        const SquareRepair repair = repair_non_square_settings();
        if (repair.symmetry_changed)
            warn(d, "Current symmetry requires that rows and columns be equal. Your symmetry "
                    "setting has been altered.");
        if (repair.rotation_changed)
            warn(d, "Current rotation setting requires that rows and columns be equal. Your "
                    "translation setting has been altered.");
        update_view_layout(true, true);
        return true;
    });
    check_setting_as_typed(cols, "Columns", &SearchSettings::col_count);
    check_setting_as_typed(rows, "Rows", &SearchSettings::row_count);
    dialog.exec();
}

void run_period_dialog(QWidget* owner) {
    QDialog dialog;
    const Form f = begin_form(dialog, owner, "Period", 186, 47);
    QLabel* prompt = add_label(f, 1030, "Static", 7, 7, 117, 15);
    prompt->setText(QStringLiteral("Enter a period from 1 to %1").arg(MAX_GENS));
    QLineEdit* period = add_edit(f, 1029, 7, 26, 40, 14);
    show_unsigned(period, settings.gen_count);
    const bool fixed = search_space_fixed();
    if (fixed) show_search_space_fixed(dialog);
    add_ok_cancel(f, 129, 7, 24, [=] {
        if (fixed) return true;
        int gen_count = 0;
        if (!read_setting_edit(period, "Period", &SearchSettings::gen_count, gen_count))
            return false;
        SearchSettings asked = settings;
        asked.gen_count = gen_count;
        std::string too_large;
        if (!box_fits_memory(asked, 1, too_large)) {
            warn(period, too_large.c_str());
            return false;
        }
        settings.gen_count = gen_count;
        fit_view_grid();
        if (settings.view_gen >= settings.gen_count) settings.view_gen = settings.gen_count - 1;
        show_generation();
        invalidate_view(false);
        return true;
    });
    check_setting_as_typed(period, "Period", &SearchSettings::gen_count);
    dialog.exec();
}

void run_symmetry_dialog(QWidget* owner) {
    struct Choice {
        int id;
        const char* text;
        int x, y, cx;
    };
    static const Choice choices[SYMMETRY_COUNT] = {
        {1000, "&None", 45, 18, 33},
        {1001, "Mirror-&X", 45, 50, 40},
        {1002, "Mirror-&Y", 45, 83, 40},
        {1003, "Diagonal-&Forward", 45, 116, 71},
        {1004, "Diagonal-&Backward", 45, 149, 78},
        {1005, "&Origin", 178, 17, 34},
        {1006, "&Mirror-Both", 178, 50, 50},
        {1007, "&Diagonal-Both", 178, 83, 61},
        {1008, "90 degree &rotational", 178, 116, 79},
        {1009, "8-fo&ld", 178, 149, 33},
    };
    QDialog dialog;
    const Form f = begin_form(dialog, owner, "Symmetry", 310, 178);
    QRadioButton* radios[SYMMETRY_COUNT];
    for (int s = 0; s < SYMMETRY_COUNT; ++s) {
        const Choice& c = choices[s];
        add_picture(f, SYMMETRY_PICTURES[s], s < 5 ? 7 : 140, 7 + 33 * (s % 5), 33, 30);
        radios[s] = add_radio(f, c.id, c.text, c.x, c.y, c.cx, 10);
    }
    if (settings.col_count != settings.row_count)
        for (int s = 0; s < SYMMETRY_COUNT; ++s)
            if (symmetry_needs_square(s)) radios[s]->setEnabled(false);
    const int shown = settings.symmetry >= 1 && settings.symmetry <= 9 ? settings.symmetry : 0;
    radios[shown]->setChecked(true);
    const bool fixed = search_space_fixed();
    if (fixed) show_search_space_fixed(dialog);
    add_ok_cancel(f, 253, 7, 24, [=] {
        if (fixed) return true;
        int chosen = settings.symmetry;
        for (int s = 0; s < SYMMETRY_COUNT; ++s)
            if (radios[s]->isChecked()) chosen = s;
        if (!rule_allows(settings.rule_string, chosen, 0, 0)) return false;
        settings.symmetry = chosen;
        invalidate_view(true);
        return true;
    });
    dialog.exec();
}

void run_translation_dialog(QWidget* owner) {
    struct Choice {
        int id;
        const char* text;
        int y, cx;
        const char* picture;
        int picture_y;
        int rotation, flip;
        const char* oscillators;
        const char* spaceships;
    };
    static const Choice choices[8] = {
        {1016, "None", 67, 33, ":/bitmaps/transform_none.png", 67, 0, 0, "Any", "Any"},
        {1019, "Rotate 90", 81, 47, ":/bitmaps/transform_rotate_90.png", 81, 1, 0, "4,8,12...",
         "None"},
        {1020, "Rotate 180", 95, 51, ":/bitmaps/transform_rotate_180.png", 95, 2, 0, "2,4,6...",
         "None"},
        {1021, "Rotate 270", 109, 51, ":/bitmaps/transform_rotate_270.png", 110, 3, 0, "4,8,12...",
         "None"},
        {1022, "Flip horizontal", 123, 59, ":/bitmaps/transform_flip_horizontal.png", 123, 0, 1,
         "2,4,6...", "2,4,6... (orthogonal)"},
        {1023, "Flip bkwd diag", 137, 61, ":/bitmaps/transform_flip_backward_diagonal.png", 137, 1,
         1, "2,4,6...", "4,6,8... (diagonal)"},
        {1024, "Flip vertical", 151, 51, ":/bitmaps/transform_flip_vertical.png", 151, 2, 1,
         "2,4,6...", "2,4,6... (orthogonal)"},
        {1025, "Flip fwd diag", 165, 55, ":/bitmaps/transform_flip_forward_diagonal.png", 166, 3, 1,
         "2,4,6...", "4,6,8... (diagonal)"},
    };
    QDialog dialog;
    const Form f = begin_form(dialog, owner, "Translation", 253, 190);
    QLabel* x_label = add_label(f, -1, "X", 7, 10, 8, 8);
    QLineEdit* shift_x = add_labelled_edit(f, x_label, 1017, 25, 7, 40, 14);
    add_label(f, -1, "cells right", 69, 10, 30, 8);
    QLabel* y_label = add_label(f, -1, "Y", 7, 29, 8, 8);
    QLineEdit* shift_y = add_labelled_edit(f, y_label, 1018, 25, 26, 40, 14);
    add_label(f, -1, "cells down", 69, 28, 34, 8);

    auto* frame = new QFrame(&dialog);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    f.place(frame, 87, 59, 159, 124);
    add_label(f, -1, "Oscillators", 95, 48, 33, 8);
    add_label(f, -1, "Spaceships", 160, 48, 38, 8);

    QRadioButton* radios[8];
    for (int k = 0; k < 8; ++k) {
        const Choice& c = choices[k];
        add_picture(f, c.picture, 7, c.picture_y, 9, 9);
        radios[k] = add_radio(f, c.id, c.text, 19, c.y, c.cx, 10);
        add_label(f, -1, c.oscillators, 95, c.y + 1, 60, 8);
        add_label(f, -1, c.spaceships, 160, c.y + 1, 82, 8);
        // A quarter turn maps rows onto columns, so it needs a square area.
        if (settings.col_count != settings.row_count && c.rotation % 2 == 1)
            radios[k]->setEnabled(false);
    }
    frame->lower();

    show_signed(shift_x, settings.trans_x);
    show_signed(shift_y, settings.trans_y);
    const int k = settings.trans_rotation + 4 * settings.trans_flip;
    // Radio k (1..7) is the button whose rotation and flip give k; anything else shows None.
    int checked = 0;
    for (int i = 0; i < 8; ++i)
        if (k >= 1 && k <= 7 && choices[i].rotation + 4 * choices[i].flip == k) checked = i;
    radios[checked]->setChecked(true);

    const bool fixed = search_space_fixed();
    if (fixed) show_search_space_fixed(dialog);
    add_ok_cancel(f, 196, 7, 24, [=] {
        if (fixed) return true;
        for (int i = 0; i < 8; ++i) {
            if (radios[i]->isChecked() &&
                !rule_allows(settings.rule_string, SYM_NONE, choices[i].rotation, choices[i].flip))
                return false;
        }
        int trans_x = 0, trans_y = 0;
        if (!read_setting_edit(shift_x, "X", &SearchSettings::trans_x, trans_x) ||
            !read_setting_edit(shift_y, "Y", &SearchSettings::trans_y, trans_y))
            return false;
        settings.trans_x = trans_x;
        settings.trans_y = trans_y;
        for (int i = 0; i < 8; ++i) {
            if (!radios[i]->isChecked()) continue;
            settings.trans_rotation = choices[i].rotation;
            settings.trans_flip = choices[i].flip;
        }
        invalidate_view(true);
        return true;
    });
    check_setting_as_typed(shift_x, "X", &SearchSettings::trans_x);
    check_setting_as_typed(shift_y, "Y", &SearchSettings::trans_y);
    dialog.exec();
}

void run_search_settings_dialog(QWidget* owner) {
    struct CheckSetting {
        int id;
        const char* text;
        int x, y, cx;
        int SearchSettings::*field;
    };
    // In the dialog's tab order, top to bottom, left column first. Filling and reading go by
    // field, so their order does not matter.
    static const CheckSetting checks[] = {
        {1039, "Also find &subperiods", 7, 138, 79, &SearchSettings::find_subperiods},
        {1040, "Find &parents only", 7, 154, 69, &SearchSettings::parents_only},
        {1070, "Combine solutions only", 7, 170, 87, &SearchSettings::combine_only},
        {1060, "Sort to try all &gens first", 185, 26, 85, &SearchSettings::sort_all_gens_first},
        {1058, "&Diagonal sort order", 185, 42, 76, &SearchSettings::sort_diagonal},
        {1074, "&Knightship sort order", 185, 58, 80, &SearchSettings::sort_knightship},
        {1059, "S&ort to find wide objects", 185, 74, 91, &SearchSettings::sort_wide},
        {1061, "Sort to try &middle columns first", 185, 90, 109,
         &SearchSettings::sort_middle_first},
        {1075, "Order follows the motion", 185, 106, 95, &SearchSettings::order_follows_motion},
        {1052, "First try cells &near ON cells in the previous column", 185, 122, 173,
         &SearchSettings::try_near_first},
        {1053, "Try ON cells first if ON in an &adjacent generation", 185, 138, 167,
         &SearchSettings::try_on_if_adjacent_on},
        {1054, "First try cells with the greatest impact", 185, 154, 131,
         &SearchSettings::try_impact_first},
        {1073, "Try ON cells first if they have greater impact", 199, 170, 153,
         &SearchSettings::impact_prefer_on},
    };
    constexpr int CHECK_COUNT = sizeof checks / sizeof checks[0];

    struct NumberSetting {
        int id;
        const char* label;
        const char* name; // in messages
        int label_x, label_y, label_cy;
        int x, y, cx;
        int SearchSettings::*field;
    };
    static const NumberSetting numbers[] = {
        {1038, "Force an ON cell in &column", "Force an ON cell in column", 7, 27, 8, 120, 24, 60,
         &SearchSettings::force_on_col},
        {1033, "Force an ON cell in &row", "Force an ON cell in row", 7, 43, 8, 120, 40, 60,
         &SearchSettings::force_on_row},
        {1044, "&Limit ON cells in generation 0 to:", "Limit ON cells in generation 0", 7, 59, 8,
         120, 56, 60, &SearchSettings::max_on_gen0},
        {1047, "Limit ON cells in each col&umn to:", "Limit ON cells in each column", 7, 75, 8, 120,
         72, 60, &SearchSettings::max_on_per_col},
        {1049, "Limit &width of each column to:", "Limit width of each column", 7, 91, 8, 120, 88,
         60, &SearchSettings::max_col_width},
        {1051, "ON cells must be with&in\r\nof ON cells in previous columns",
         "ON cells must be within", 7, 102, 19, 120, 104, 60, &SearchSettings::near_distance},
        // The impact numbers come after the check boxes, each followed by its read-only average.
        {1072, "Impact checking window", "Impact checking window", 185, 187, 8, 297, 184, 28,
         &SearchSettings::impact_window},
        {1056, "Impact checking threshold", "Impact checking threshold", 185, 203, 8, 297, 201, 28,
         &SearchSettings::impact_threshold},
    };
    constexpr int NUMBER_COUNT = sizeof numbers / sizeof numbers[0];
    constexpr int LEFT_NUMBER_COUNT = 6;

    QDialog dialog;
    const Form f = begin_form(dialog, owner, "Search settings", 365, 222);
    QLabel* rule_label =
        add_label(f, -1, "Lif&e rules:", 7, 9, 108, 8, Qt::AlignRight | Qt::AlignTop);
    QLineEdit* rule_edit = add_labelled_edit(f, rule_label, 1034, 120, 7, 60, 14);
    QPushButton* standard = add_button(f, 1041, "S&tandard life", 185, 7, 50, 14);
    // Only the edit changes; nothing is stored until OK.
    QObject::connect(standard, &QPushButton::clicked, rule_edit,
                     [rule_edit] { rule_edit->setText(QStringLiteral("B3/S23")); });

    QLineEdit* number_edits[NUMBER_COUNT];
    auto add_number = [&](int i) {
        const NumberSetting& n = numbers[i];
        QLabel* label = add_label(f, -1, n.label, n.label_x, n.label_y, 108, n.label_cy);
        number_edits[i] = add_labelled_edit(f, label, n.id, n.x, n.y, n.cx, 14);
    };
    for (int i = 0; i < LEFT_NUMBER_COUNT; ++i) add_number(i);
    QCheckBox* boxes[CHECK_COUNT];
    for (int i = 0; i < CHECK_COUNT; ++i) {
        const CheckSetting& c = checks[i];
        boxes[i] = add_check(f, c.id, c.text, c.x, c.y, c.cx, 10);
    }
    add_number(LEFT_NUMBER_COUNT);
    QLineEdit* window_avg = add_edit(f, 1063, 330, 184, 28, 14, true);
    add_number(LEFT_NUMBER_COUNT + 1);
    QLineEdit* impact_avg = add_edit(f, 1064, 330, 201, 28, 14, true);

    for (int i = 0; i < CHECK_COUNT; ++i) show_check(boxes[i], settings.*checks[i].field);
    for (int i = 0; i < NUMBER_COUNT; ++i) show_signed(number_edits[i], settings.*numbers[i].field);
    // What finds the objects, in the order of the SearchEngine values.
    QLabel* engine_label = add_label(f, -1, "Searc&h with:", 7, 189, 45, 8);
    auto* engine_choice = new QComboBox(f.dialog);
    engine_choice->addItems({QStringLiteral("Backtracking"), QStringLiteral("SAT solver"),
                             QStringLiteral("Portfolio (both at once)")});
    name_control(engine_choice, 1076);
    f.place(engine_choice, 55, 186, 110, 14);
    engine_label->setBuddy(engine_choice);
    engine_choice->setCurrentIndex(std::clamp(settings.search_engine, 0, ENGINE_COUNT - 1));

    show_signed(window_avg, active_search().own.impact_window_avg);
    show_signed(impact_avg, active_search().own.impact_avg);
    show_text(rule_edit, settings.rule_string);

    add_ok_cancel(f, 308, 7, 24, [=] {
        const std::string rule_text = read_text(rule_edit);
        if (!rule_allows(rule_text, settings.symmetry, settings.trans_rotation,
                         settings.trans_flip))
            return false;
        int values[NUMBER_COUNT];
        for (int i = 0; i < NUMBER_COUNT; ++i) {
            if (!read_setting_edit(number_edits[i], numbers[i].name, numbers[i].field, values[i]))
                return false;
        }
        for (int i = 0; i < CHECK_COUNT; ++i) settings.*checks[i].field = read_check(boxes[i]);
        for (int i = 0; i < NUMBER_COUNT; ++i) settings.*numbers[i].field = values[i];
        settings.search_engine = engine_choice->currentIndex();
        settings.rule_string = rule_text;
        // Digits alone are read survivals first, as Golly reads them: say how they were taken.
        RuleRecord rule;
        std::string error, note;
        if (read_rule_text(rule_text, rule, error, note) && !note.empty()) show_message("{}", note);
        return true;
    });
    check_rule_as_typed(rule_edit);
    for (int i = 0; i < NUMBER_COUNT; ++i)
        check_setting_as_typed(number_edits[i], numbers[i].name, numbers[i].field);
    dialog.exec();
}

void run_output_settings_dialog(QWidget* owner) {
    QDialog dialog;
    const Form f = begin_form(dialog, owner, "Output settings", 301, 124);
    QCheckBox* stop_each = add_check(f, 1071, "Stop after each calculation", 7, 10, 101, 10);
    QCheckBox* stop_object = add_check(f, 1042, "Stop when an object is found", 7, 26, 108, 10);
    QCheckBox* save_objects = add_check(f, 1043, "Save found objects to file:", 7, 42, 98, 10);
    QLineEdit* output_name = add_edit(f, 1036, 106, 40, 56, 14);
    QCheckBox* all_gens = add_check(f, 1045, "All generations", 170, 42, 62, 10);
    add_label(f, -1, "Update screen every", 7, 59, 67, 8);
    QLineEdit* screen_interval = add_edit(f, 1057, 106, 56, 56, 14);
    add_label(f, -1, "calculations", 170, 59, 38, 8);
    add_label(f, -1, "Dump to file:", 7, 75, 40, 8);
    QLineEdit* dump_name = add_edit(f, 1035, 106, 72, 56, 14);
    add_label(f, -1, "every", 170, 75, 18, 8);
    QLineEdit* dump_interval = add_edit(f, 1055, 193, 72, 56, 14);
    add_label(f, -1, "calculations", 255, 75, 38, 8);
    add_label(f, -1, "Save partial results every", 7, 91, 80, 8);
    QLineEdit* partial_interval = add_edit(f, 1062, 106, 88, 56, 14);
    add_label(f, -1, "columns", 170, 91, 27, 8);
    // The output file keeps this program's text blocks unless RLE is chosen.
    QCheckBox* as_rle = add_check(f, 1046, "Write objects as RLE", 7, 107, 120, 10);

    show_unsigned(screen_interval, settings.screen_update_interval);
    show_text(dump_name, settings.dump_file_name);
    show_unsigned(dump_interval, settings.dump_interval);
    show_check(save_objects, settings.save_objects);
    show_check(all_gens, settings.save_all_generations);
    show_check(stop_object, settings.stop_on_object);
    show_check(stop_each, settings.stop_each_calculation);
    show_text(output_name, settings.output_file_name);
    show_unsigned(partial_interval, settings.partial_results_interval);
    show_check(as_rle, settings.output_format == OUTPUT_RLE);

    add_ok_cancel(f, 243, 8, 24, [=] {
        int screen_every = 0, dump_every = 0, partial_every = 0;
        if (!read_setting_edit(screen_interval, "Update screen every",
                               &SearchSettings::screen_update_interval, screen_every) ||
            !read_setting_edit(dump_interval, "Dump to file every", &SearchSettings::dump_interval,
                               dump_every) ||
            !read_setting_edit(partial_interval, "Save partial results every",
                               &SearchSettings::partial_results_interval, partial_every))
            return false;
        settings.screen_update_interval = screen_every;
        settings.dump_interval = dump_every;
        settings.dump_file_name = read_text(dump_name);
        settings.save_objects = read_check(save_objects);
        settings.save_all_generations = read_check(all_gens);
        settings.stop_on_object = read_check(stop_object);
        settings.stop_each_calculation = read_check(stop_each);
        settings.output_file_name = read_text(output_name);
        settings.partial_results_interval = partial_every;
        settings.output_format = read_check(as_rle) ? OUTPUT_RLE : OUTPUT_TEXT;
        return true;
    });
    check_setting_as_typed(screen_interval, "Update screen every",
                           &SearchSettings::screen_update_interval);
    check_setting_as_typed(dump_interval, "Dump to file every", &SearchSettings::dump_interval);
    check_setting_as_typed(partial_interval, "Save partial results every",
                           &SearchSettings::partial_results_interval);
    dialog.exec();
}

namespace {

// The fields of the ship search's question, in the dialog's tab order.
struct ShipFields {
    QLineEdit* speed;
    QLineEdit* width;
    QComboBox* symmetry;
    QCheckBox* glide;
    QLineEdit* rule;
    QCheckBox* every;
    QLineEdit* max_length;
    QLineEdit* memory;
    QLineEdit* threads;
    QLineEdit* end_file; // a pattern file of the ship's first or last rows; empty: none
    QComboBox* end_kind; // 0: the front (first rows), 1: the back (last rows)
};

const char* const SHIP_END_CHOICES[] = {"front (its first rows)", "back (its last rows)"};

bool read_whole_number(const QLineEdit* edit, long long low, long long high, long long& value) {
    bool ok = false;
    value = edit->text().trimmed().toLongLong(&ok);
    return ok && value >= low && value <= high;
}

// A refusal and the field it is shown at.
struct FieldRefusal {
    const QWidget* field;
    QString text;
};

// Reads the fields into the request; the refusals, in the words of quorvex-cli ships, each at its
// field: every field that cannot be read at all, else the question's refusal, if any.
std::vector<FieldRefusal> read_ship_fields(const ShipFields& f, ShipRequest& request) {
    std::vector<FieldRefusal> refusals;
    auto refuse = [&refusals](const QWidget* field, const QString& text) {
        refusals.push_back({field, text});
    };
    ShipQuestion& q = request.question;
    q = ShipQuestion{};
    const std::string speed = f.speed->text().trimmed().toStdString();
    if (!read_ship_speed(speed, q.shift, q.period))
        refuse(f.speed,
               QString::fromStdString("Speed: write the speed as c/p or kc/p (c/4, 2c/5), not '" +
                                      speed + "'"));
    long long number = 0;
    if (!read_whole_number(f.width, INT_MIN, INT_MAX, number))
        refuse(f.width, QStringLiteral("Width: needs a whole number of cells"));
    q.width = int(number);
    q.symmetry = ShipSymmetry(std::clamp(f.symmetry->currentIndex(), 0, 3));
    q.glide = f.glide->isChecked();
    RuleRecord rule;
    std::string error, note;
    if (parse_rule_text(f.rule->text().trimmed().toStdString(), rule, error, note)) {
        std::copy(std::begin(rule.next), std::end(rule.next), q.rule.begin());
        request.rule_text = canonical_text(rule);
        request.census_rule = rule_census_name(rule);
    } else {
        refuse(f.rule, QStringLiteral("Rule: ") + QString::fromStdString(error));
    }
    q.every_ship = f.every->isChecked();
    if (!read_whole_number(f.max_length, INT_MIN, INT_MAX, number))
        refuse(f.max_length, QStringLiteral("Max length: needs a whole number of rows (0: any)"));
    q.max_length = int(number);
    if (!read_whole_number(f.memory, 0, 1LL << 30, number))
        refuse(f.memory, QStringLiteral("Memory: needs a whole number of MiB from 1 to "
                                        "1073741824 (0: a quarter of the memory)"));
    q.memory_limit = ship_memory_limit(number);
    if (!read_whole_number(f.threads, 0, 256, number))
        refuse(f.threads,
               QStringLiteral("Threads: needs a whole number from 0 (every core) to 256"));
    request.threads =
        number == 0 ? std::max(1, int(std::thread::hardware_concurrency())) : int(number);
    if (!refusals.empty()) return refusals;
    // The front or back, read once the width and symmetry that place it are known.
    const std::string end_file = f.end_file->text().trimmed().toStdString();
    if (!end_file.empty()) {
        std::vector<uint64_t>& rows = f.end_kind->currentIndex() == 1 ? q.back : q.front;
        PatternFile pattern;
        if (!read_pattern_file(end_file, pattern, error) ||
            !ship_rows_of_pattern(pattern.pattern, q, -1, rows, error)) {
            refuse(f.end_file, QStringLiteral("Front or back: ") + QString::fromStdString(error));
            return refusals;
        }
    }
    const std::string refusal = ship_question_refusal(q);
    if (refusal.empty()) return refusals;
    if (!end_file.empty() &&
        (refusal.find("front") != std::string::npos || refusal.find("back") != std::string::npos)) {
        refuse(f.end_file, QString::fromStdString("cannot search ships of " +
                                                  ship_question_text(q) + ": " + refusal));
        return refusals;
    }
    // The question's refusal is shown at the field that can mend it: the speed when the speed
    // alone is refused, the rule when the question is refused only for its rule, the length
    // limit, else the width (with the symmetry and glide beside it).
    ShipQuestion speed_only;
    speed_only.shift = q.shift;
    speed_only.period = q.period;
    speed_only.width = 1;
    speed_only.rule = life_rule_map();
    ShipQuestion in_life = q;
    in_life.rule = life_rule_map();
    const QWidget* at = !ship_question_refusal(speed_only).empty() ? f.speed
                        : ship_question_refusal(in_life).empty()   ? f.rule
                        : q.max_length < 0                         ? f.max_length
                                                                   : f.width;
    refuse(at, QString::fromStdString("cannot search ships of " + ship_question_text(q) + ": " +
                                      refusal));
    return refusals;
}

const char* const SHIP_SYMMETRY_CHOICES[] = {"none", "odd", "even", "gutter"};

} // namespace

bool run_ship_search_dialog(QWidget* owner, ShipRequest& request) {
    QDialog dialog;
    const Form f = begin_form(dialog, owner, "Search spaceships", 250, 194);
    auto labelled_edit = [&](const char* text, int id, int y) {
        QLabel* label = add_label(f, -1, text, 7, y + 3, 100, 8);
        return add_labelled_edit(f, label, id, 110, y, 70, 14);
    };
    ShipFields fields{};
    fields.speed = labelled_edit("&Speed (c/p or kc/p)", 1101, 7);
    fields.width = labelled_edit("&Width (cells)", 1102, 24);
    QLabel* symmetry_label = add_label(f, -1, "S&ymmetry", 7, 44, 100, 8);
    fields.symmetry = new QComboBox(f.dialog);
    for (const char* choice : SHIP_SYMMETRY_CHOICES) fields.symmetry->addItem(choice);
    name_control(fields.symmetry, 1103);
    f.place(fields.symmetry, 110, 41, 70, 14);
    symmetry_label->setBuddy(fields.symmetry);
    fields.glide =
        add_check(f, 1104, "&Glide-reflective (mirrored after p generations)", 7, 59, 170, 10);
    fields.rule = labelled_edit("&Rule", 1105, 73);
    fields.every =
        add_check(f, 1106, "&Every ship, not only the first (the shortest)", 7, 92, 170, 10);
    fields.max_length = labelled_edit("Max &length (rows, 0: any)", 1107, 106);
    fields.memory = labelled_edit("&Memory (MiB, 0: a quarter)", 1108, 123);
    fields.threads = labelled_edit("&Threads (0: every core)", 1109, 140);
    QLabel* end_label = add_label(f, -1, "Given &pattern file", 7, 160, 100, 8);
    fields.end_file = add_labelled_edit(f, end_label, 1110, 110, 157, 133, 14);
    QLabel* kind_label = add_label(f, -1, "It is the ship's", 7, 177, 100, 8);
    fields.end_kind = new QComboBox(f.dialog);
    for (const char* choice : SHIP_END_CHOICES) fields.end_kind->addItem(choice);
    name_control(fields.end_kind, 1111);
    f.place(fields.end_kind, 110, 174, 100, 14);
    kind_label->setBuddy(fields.end_kind);

    auto remembered = [](const char* key, const char* fallback) {
        return remembered_text(QStringLiteral("ships/") + QString::fromUtf8(key),
                               QString::fromUtf8(fallback));
    };
    fields.speed->setText(remembered("speed", "c/2"));
    fields.width->setText(remembered("width", "7"));
    const QString symmetry = remembered("symmetry", "none");
    for (int i = 0; i < 4; ++i)
        if (symmetry == QString::fromUtf8(SHIP_SYMMETRY_CHOICES[i]))
            fields.symmetry->setCurrentIndex(i);
    fields.glide->setChecked(remembered("glide", "0") == QStringLiteral("1"));
    // The rule is the window's own each time: a ship search is most often a question about it.
    show_text(fields.rule, settings.rule_string);
    fields.every->setChecked(remembered("every_ship", "0") == QStringLiteral("1"));
    fields.max_length->setText(remembered("max_length", "0"));
    fields.memory->setText(remembered("memory", "0"));
    fields.threads->setText(remembered("threads", "1"));
    fields.end_file->setText(remembered("end_file", ""));
    fields.end_kind->setCurrentIndex(remembered("end_kind", "0") == QStringLiteral("1") ? 1 : 0);

    bool accepted = false;
    add_ok_cancel(f, 193, 7, 24, [&] {
        if (!read_ship_fields(fields, request).empty()) return false;
        auto remember = [](const char* key, const QString& value) {
            remember_text(QStringLiteral("ships/") + QString::fromUtf8(key), value);
        };
        remember("speed", fields.speed->text().trimmed());
        remember("width", fields.width->text().trimmed());
        remember("symmetry", fields.symmetry->currentText());
        remember("glide", fields.glide->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        remember("every_ship",
                 fields.every->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        remember("max_length", fields.max_length->text().trimmed());
        remember("memory", fields.memory->text().trimmed());
        remember("threads", fields.threads->text().trimmed());
        remember("end_file", fields.end_file->text().trimmed());
        remember("end_kind", QString::number(fields.end_kind->currentIndex()));
        accepted = true;
        return true;
    });
    // Every field's refusal depends on the others (a width is refused for the symmetry), so every
    // change checks them all again.
    std::vector<std::function<void()>> rechecks;
    for (QLineEdit* edit : {fields.speed, fields.width, fields.rule, fields.max_length,
                            fields.memory, fields.threads, fields.end_file})
        rechecks.push_back(check_as_typed(edit, [fields, edit](const QString&) {
            ShipRequest scratch;
            for (const FieldRefusal& refusal : read_ship_fields(fields, scratch))
                if (refusal.field == edit) return refusal.text;
            return QString();
        }));
    auto recheck_all = [rechecks] {
        for (const auto& recheck : rechecks) recheck();
    };
    for (QLineEdit* edit : {fields.speed, fields.width, fields.rule, fields.max_length,
                            fields.memory, fields.threads, fields.end_file})
        QObject::connect(edit, &QLineEdit::textChanged, &dialog, recheck_all);
    QObject::connect(fields.symmetry, &QComboBox::currentIndexChanged, &dialog, recheck_all);
    QObject::connect(fields.end_kind, &QComboBox::currentIndexChanged, &dialog, recheck_all);
    QObject::connect(fields.glide, &QCheckBox::toggled, &dialog, recheck_all);
    recheck_all();
    dialog.exec();
    return accepted;
}
