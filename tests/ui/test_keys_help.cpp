// SPDX-License-Identifier: MIT
// Help > Keys and mouse, opened with its key: the table lists every command the menu has with the
// keys the menu shows for it, the grid's letters and the mouse; the legend's samples are the
// grid's own colours.
#include "tests/ui/window_fixture.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>

#include <functional>

#include "ui/help_keys.h"
#include "ui/paste_mode.h"

class KeysHelpTest : public QObject {
    Q_OBJECT

    // Every menu item, as "File > Open state..." and the shortcut shown (empty when none).
    static QList<QPair<QString, QString>> menu_items() {
        QList<QPair<QString, QString>> items;
        std::function<void(QMenu*, QString)> walk = [&](QMenu* menu, const QString& path) {
            for (QAction* a : menu->actions()) {
                const QString name = a->text().section('\t', 0, 0).remove('&');
                // File > Recent lists files, not commands.
                if (a->menu() && a->menu()->objectName() == QStringLiteral("recent_menu")) continue;
                if (a->menu())
                    walk(a->menu(), path + " > " + name);
                else if (!a->isSeparator())
                    items.append({path + " > " + name, a->text().section('\t', 1)});
            }
        };
        for (QAction* a : app->frame_window->menuBar()->actions())
            walk(a->menu(), a->text().remove('&'));
        return items;
    }

  private slots:
    void initTestCase() { open_window(); }
    void init() { reset_window(); }

    void f1_opens_the_table_of_every_key() {
        QList<QStringList> rows; // keys, does, menu
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d->objectName() != QStringLiteral("keys_dialog")) return;
            poll.stop();
            if (auto* table = d->findChild<QTableWidget*>(QStringLiteral("keys_table")))
                for (int r = 0; r < table->rowCount(); ++r)
                    rows.append({table->item(r, 0)->text(), table->item(r, 2)->text(),
                                 table->item(r, 1)->text()});
            d->reject();
        });
        poll.start(10);
        press_key(Qt::Key_F1);
        QVERIFY(!rows.isEmpty());

        QHash<QString, QString> keys_of; // "menu > command" -> keys column
        QStringList grid_rows;
        for (const QStringList& r : rows) {
            keys_of.insert(r[2] + " > " + r[1], r[0]);
            if (r[2] == "(over the grid)") grid_rows << r[0];
        }
        const auto items = menu_items();
        QCOMPARE(rows.size(),
                 items.size() + GRID_KEY_COUNT + MOUSE_ACTION_COUNT + PASTE_MODE_KEY_COUNT);
        for (const auto& [path, shortcut] : items) {
            QVERIFY2(keys_of.contains(path), qPrintable(path));
            if (!shortcut.isEmpty())
                QVERIFY2(keys_of.value(path).split(", ").first() == shortcut,
                         qPrintable(path + ": " + keys_of.value(path) + " / " + shortcut));
        }
        // The keys that the menu does not show are listed too.
        QCOMPARE(keys_of.value("Edit > Redo"), QStringLiteral("Ctrl+Shift+Z, Ctrl+Y"));
        QCOMPARE(keys_of.value("View > Next generation"), QStringLiteral("PgDn, Right, N, ."));
        QVERIFY(keys_of.contains("Help > Keys and mouse..."));
        for (const char* k :
             {"s, Shift+S", "a, Shift+A", "c, Shift+C", "x, Shift+X", "f, Shift+F", "o, Shift+O",
              "i, Shift+I", "Left click", "Right click", "Middle drag", "Ctrl+Wheel"})
            QVERIFY2(grid_rows.contains(QString::fromUtf8(k)), k);
        int pasting = 0;
        for (const QStringList& r : rows) pasting += r[2] == "(while pasting)";
        QCOMPARE(pasting, PASTE_MODE_KEY_COUNT);
    }

    // The legend shows each value as the grid paints it: the sample of 4 pixels has the colour
    // the grid has at 4 pixels, and the five colours differ.
    void legend_samples_are_the_grids_colours() {
        QDialog* d = create_keys_dialog(app->frame_window);
        QSet<QRgb> colours;
        const int values[] = {GRID_ON, GRID_OFF, GRID_UNKNOWN, GRID_EXCLUDED, GRID_FROZEN};
        const char* names[] = {"ON", "OFF", "free", "excluded", "frozen"};
        for (int i = 0; i < 5; ++i) {
            auto* small = d->findChild<QLabel*>(QStringLiteral("legend_%1_small").arg(names[i]));
            auto* large = d->findChild<QLabel*>(QStringLiteral("legend_%1_large").arg(names[i]));
            QVERIFY(small && large);
            const QImage image = small->pixmap().toImage();
            const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
            QCOMPARE(QColor(centre), small_cell_colour(values[i]));
            colours.insert(centre);
            QVERIFY(!large->pixmap().isNull());
        }
        QCOMPARE(colours.size(), 5);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        d->grab().save(QCoreApplication::applicationDirPath() + "/keys_dialog.png");
        delete d;
    }
};

QTEST_MAIN(KeysHelpTest)
#include "test_keys_help.moc"
