// SPDX-License-Identifier: MIT
#include "ui/help_keys.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QTableWidget>
#include <QVBoxLayout>

#include "engine/settings.h"
#include "ui/commands.h"
#include "ui/frame_window.h"
#include "ui/grid_input.h"
#include "ui/grid_view.h"
#include "ui/paste_mode.h"

namespace {

// Builds the help dialog that lists key and mouse actions in a table and shows a legend of cell
// looks, and runs it modally. The rows come from command_key_rows and then from the arrays
// GRID_KEYS, MOUSE_ACTIONS and PASTE_MODE_KEYS, so a new entry there appears here without an edit.
// The legend has its own array, whose wording has to be kept in step by hand with what cell_sample
// draws.
void add_row(QTableWidget* table, const QString& keys, const QString& what, const QString& menu) {
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(keys));
    // The arguments arrive as keys, what, menu, but the columns run keys, menu, what, so the last
    // two cross over here.
    table->setItem(row, 1, new QTableWidgetItem(menu));
    table->setItem(row, 2, new QTableWidgetItem(what));
}

// The name is both shown in bold and built into the object names of the two samples: "ON" gives
// legend_ON_large and legend_ON_small, so rewording it renames those labels.
struct LegendEntry {
    int value;
    const char* name;
    const char* meaning;
};
const LegendEntry LEGEND[] = {
    {GRID_ON, "ON", "alive (a blue disc; blue below 8 pixels)"},
    {GRID_OFF, "OFF", "dead (a blue ring; white below 8 pixels)"},
    {GRID_UNKNOWN, "free", "the search chooses (plain grey; light grey below 8 pixels)"},
    {GRID_EXCLUDED, "excluded", "never chosen, left as it is (a cross; dark red below 8 pixels)"},
    {GRID_FROZEN, "frozen",
     "the same in every generation (a mark like an F; green below 8 pixels)"},
};

} // namespace

QDialog* create_keys_dialog(QWidget* owner) {
    // The widgets below get the dialog or one of its children as parent, so deleting the dialog
    // frees them all.
    auto* dialog = new QDialog(owner);
    dialog->setObjectName(QStringLiteral("keys_dialog"));
    dialog->setWindowTitle(QStringLiteral("Keys and mouse"));
    auto* layout = new QVBoxLayout(dialog);

    auto* table = new QTableWidget(0, 3, dialog);
    table->setObjectName(QStringLiteral("keys_table"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Keys or mouse"), QStringLiteral("Menu"), QStringLiteral("Does")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    for (const KeyHelpRow& r : command_key_rows())
        add_row(table, QString::fromStdString(r.keys), QString::fromStdString(r.command),
                QString::fromStdString(r.menu));
    for (int i = 0; i < GRID_KEY_COUNT; ++i) {
        const QChar lower(GRID_KEYS[i].letter);
        // A letter a gives the text "a, Shift+A".
        add_row(table, QStringLiteral("%1, Shift+%2").arg(lower).arg(lower.toUpper()),
                QStringLiteral("Makes %1; with Shift in every generation")
                    .arg(QString::fromUtf8(GRID_KEYS[i].what)),
                QStringLiteral("(over the grid)"));
    }
    for (int i = 0; i < MOUSE_ACTION_COUNT; ++i)
        add_row(table, QString::fromUtf8(MOUSE_ACTIONS[i].gesture),
                QString::fromUtf8(MOUSE_ACTIONS[i].what), QStringLiteral("(over the grid)"));
    for (int i = 0; i < PASTE_MODE_KEY_COUNT; ++i)
        add_row(table, QString::fromUtf8(PASTE_MODE_KEYS[i].keys),
                QString::fromUtf8(PASTE_MODE_KEYS[i].what), QStringLiteral("(while pasting)"));
    // Has to follow the last add_row, because the widths are measured from the rows present at
    // this moment; the last column then takes the width left over.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);

    auto* legend = new QGroupBox(QStringLiteral("Cells"), dialog);
    legend->setObjectName(QStringLiteral("cell_legend"));
    auto* grid = new QGridLayout(legend);
    grid->addWidget(new QLabel(QStringLiteral("16 pixels"), legend), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("below 8"), legend), 0, 1);
    // Row 0 holds the two headings. After the five legend entries row is 6, which is where the
    // note on double frames goes, across all three columns.
    int row = 1;
    for (const LegendEntry& e : LEGEND) {
        const QString base = QStringLiteral("legend_%1_").arg(QString::fromUtf8(e.name));
        auto* large = new QLabel(legend);
        large->setObjectName(base + QStringLiteral("large"));
        large->setPixmap(cell_sample(e.value, DEFAULT_CELL_SIZE));
        auto* small = new QLabel(legend);
        small->setObjectName(base + QStringLiteral("small"));
        // The sample is drawn at the smallest size and then enlarged; drawing it larger from the
        // start could show the look of big cells instead.
        small->setPixmap(
            cell_sample(e.value, MIN_CELL_SIZE)
                .scaled((MIN_CELL_SIZE + 1) * 3, (MIN_CELL_SIZE + 1) * 3)); // large enough to see
        grid->addWidget(large, row, 0);
        grid->addWidget(small, row, 1);
        grid->addWidget(
            new QLabel(QStringLiteral("<b>%1</b>: %2")
                           .arg(QString::fromUtf8(e.name), QString::fromUtf8(e.meaning)),
                       legend),
            row, 2);
        ++row;
    }
    grid->addWidget(new QLabel(QStringLiteral("A double frame (a black frame below 8 pixels): the "
                                              "cell differs between the generations."),
                               legend),
                    row, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    layout->addWidget(legend);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // A Close button has the reject role, so the box emits rejected and not accepted when it is
    // pressed.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Within the screen at any scale, as the main window.
    dialog->resize(QSize(720, 640).boundedTo(first_window_size()));
    return dialog;
}

void run_keys_dialog(QWidget* owner) {
    QDialog* dialog = create_keys_dialog(owner);
    dialog->exec();
    // The owner would otherwise keep each closed dialog as a child until it is destroyed itself.
    delete dialog;
}
