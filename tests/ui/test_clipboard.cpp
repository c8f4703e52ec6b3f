// SPDX-License-Identifier: MIT
// The Copy command's text: header, rule line while a search exists, one line per row.
#include "tests/support/test_sink.h"

#include "control/run_control.h"
#include "engine/rules.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "files/clipboard_text.h"
#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include <cstring>

namespace {

QString copied_text() {
    return QGuiApplication::clipboard()->text();
}

// Assigns a fresh record first, so digits of an earlier call do not stay set. Each number is used
// as an index: {3} and {2, 3} set born[3], survive[2] and survive[3]. The text in
// settings.rule_string is not touched.
void set_rule_tables(std::initializer_list<int> born, std::initializer_list<int> survive) {
    RuleRecord& rule = active_search().rule;
    rule = RuleRecord{};
    for (int n : born) rule.born[n] = 1;
    for (int n : survive) rule.survive[n] = 1;
}

} // namespace

// The tests reach the text in two ways: through copy_to_clipboard and the system clipboard, with
// globals as input, or straight from clipboard_text, which takes the rule as a pointer, null for
// no rule line.
class ClipboardTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before each test function and each data row, so the globals one test
    // changes do not decide the next one's result.
    void init() {
        reset_settings_to_defaults();
        install_test_sink();
        search_state = SEARCH_NONE;
        set_rule_tables({3}, {2, 3});
    }
    void cleanup() { search_state = SEARCH_NONE; }

    void default_grid_without_search() {
        copy_to_clipboard();
        const QString text = copied_text();
        // 563 UTF-16 characters; with the terminator the block holds 1128 bytes.
        QCOMPARE(text.size(), 563);
        QCOMPARE(2 * (text.size() + 1), 1128);
        QString expected = QStringLiteral("#P 0 0\r\n");
        // The header has 6 characters plus CR LF, and each row 35 dots plus CR LF: 8 + 15 * 37 =
        // 563.
        for (int r = 0; r < 15; ++r) expected += QString(35, u'.') + QStringLiteral("\r\n");
        QCOMPARE(text, expected);
    }

    // Only ON gives '*'; every other mark is '.'. The shown generation is copied, all of it,
    // with the columns across.
    void marks_of_the_shown_generation() {
        settings.row_count = 3;
        settings.col_count = 5;
        settings.gen_count = 3;
        settings.view_gen = 2;
        // The indexes are generation, column, row: [2][4][2] is the star at the end of the third
        // line.
        view_grid[2][0][0] = GRID_ON;
        view_grid[2][4][0] = GRID_OFF;
        view_grid[2][1][1] = GRID_EXCLUDED;
        view_grid[2][2][1] = GRID_ON;
        view_grid[2][3][1] = GRID_FROZEN;
        view_grid[2][4][2] = GRID_ON;
        // These three marks must not show up. The first lies in generation 1 while 2 is shown; the
        // others sit one column and one row past the 5 by 3 area.
        view_grid[1][1][2] = GRID_ON; // another generation
        view_grid[2][5][0] = GRID_ON; // outside the area
        view_grid[2][0][3] = GRID_ON;
        copy_to_clipboard();
        QCOMPARE(copied_text(), QStringLiteral("#P 0 0\r\n"
                                               "*....\r\n"
                                               "..*..\r\n"
                                               "....*\r\n"));
    }

    // While a search exists the rule line comes from the rule tables of the search, not from
    // the rule text.
    void rule_line_while_a_search_exists_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("rule_line");
        QTest::newRow("paused, B36/S23") << int(SEARCH_PAUSED) << "#R S23/B36\r\n";
        QTest::newRow("running, B36/S23") << int(SEARCH_RUNNING) << "#R S23/B36\r\n";
        QTest::newRow("no search") << int(SEARCH_NONE) << "";
    }
    void rule_line_while_a_search_exists() {
        QFETCH(int, state);
        QFETCH(QString, rule_line);
        // The tables say B36/S23 and the text below says B2/S, so the copied line tells which of
        // the two was read.
        set_rule_tables({3, 6}, {2, 3});
        settings.rule_string = "B2/S";
        settings.row_count = 1;
        settings.col_count = 2;
        search_state = state;
        copy_to_clipboard();
        QCOMPARE(copied_text(), QStringLiteral("#P 0 0\r\n") + rule_line + "..\r\n");
    }

    // The copied line puts survivals before births, so B3/S23 becomes S23/B3. A final H stays at
    // the end, and a MAP rule is copied unchanged.
    void rule_line_of_parsed_rules_data() {
        QTest::addColumn<QString>("rule_text");
        QTest::addColumn<QString>("rule_line");
        QTest::newRow("standard") << "B3/S23"
                                  << "#R S23/B3";
        QTest::newRow("no survival") << "B2/S"
                                     << "#R S/B2";
        QTest::newRow("all digits") << "B12345678/S012345678"
                                    << "#R S012345678/B12345678";
        QTest::newRow("Hensel") << "B2-a/S12"
                                << "#R S12/B2-a";
        QTest::newRow("hexagonal") << "B2/S34H"
                                   << "#R S34/B2H";
        QTest::newRow("MAP") << "MAPARYXfhZofugWaH7oaIDogBZofuhogOiAaIDogIAAgAAWaH7oaIDogGiA6ICAAIA"
                                "AaIDogIAAgACAAIAAAAAAAA"
                             << "#R "
                                "MAPARYXfhZofugWaH7oaIDogBZofuhogOiAaIDogIAAgAAWaH7oaIDogGiA6ICAAIA"
                                "AaIDogIAAgACAAIAAAAAAAA";
        QTest::newRow("no birth") << "B/S1"
                                  << "#R S1/B";
    }
    void rule_line_of_parsed_rules() {
        QFETCH(QString, rule_text);
        QFETCH(QString, rule_line);
        RuleRecord parsed;
        std::string error, note;
        QVERIFY(read_rule_text(rule_text.toStdString(), parsed, error, note));
        const std::string copied = clipboard_text(&parsed);
        // Just the header and the rule line are compared; the grid rows after them are cut off by
        // the length of the expected text.
        const std::string expected = "#P 0 0\r\n" + rule_line.toStdString() + "\r\n";
        QCOMPARE(QString::fromStdString(copied.substr(0, expected.size())),
                 QString::fromStdString(expected));
    }

    // Sizes that only a loaded file or a tool could set do not make the copy read past the grid.
    void out_of_range_sizes_stay_inside_the_grid() {
        settings.row_count = 500;
        settings.col_count = -4;
        settings.view_gen = 40;
        const std::string text = clipboard_text(nullptr);
        // The negative column count leaves each row with its CR LF alone, and 500 rows are cut to
        // CLASSIC_ROWS; the 8 is the header.
        QCOMPARE(text.size(), size_t(8 + CLASSIC_ROWS * 2));
    }
};

QTEST_MAIN(ClipboardTest)
#include "test_clipboard.moc"
