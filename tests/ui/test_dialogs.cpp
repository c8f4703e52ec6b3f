// SPDX-License-Identifier: MIT
// The settings dialogs driven as a user would: type into the edits, tick boxes, press OK or
// Cancel, answer the warnings.
#include "engine/search_state.h"
#include "tests/support/test_sink.h"

#include "engine/settings.h"
#include "tests/ui/window_fixture.h"
#include "ui/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using DialogFunction = void (*)(QWidget*);

// A message box the dialog showed while it ran.
struct ShownBox {
    // The texts are copied while the box is still open, because the test reads the list after the
    // box has been closed.
    QString caption;
    QString text;
    QMessageBox::Icon icon;
};

// Opens a dialog and, once it shows, applies `act` to it (which ends by pressing a button).
// Message boxes it opens are recorded and answered with OK. Returns false when the dialog never
// showed or did not close.
bool drive(DialogFunction open, const std::function<void(QDialog*)>& act,
           QList<ShownBox>* boxes = nullptr) {
    // Set once the action has been queued. It keeps later timer ticks from running the action
    // again, and tells the caller whether the dialog was ever seen.
    bool acted = false;
    QTimer poll;
    poll.setInterval(5);
    // The dialog function blocks in its own event loop until the dialog closes, so the test acts
    // from a timer that fires inside that loop. Each tick looks at the topmost modal widget, which
    // is a message box when one lies over the dialog.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* top = QApplication::activeModalWidget();
        if (top == nullptr) return;
        // This test has to come before the QDialog cast below: a QMessageBox is a QDialog too, and
        // would otherwise be taken for the dialog under test.
        if (auto* box = qobject_cast<QMessageBox*>(top)) {
            if (boxes) boxes->append({box->windowTitle(), box->text(), box->icon()});
            // A box answered here must have an OK button, since button() returns null when there
            // is none.
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            // Queued, so that this handler has returned before the click ends the box's event
            // loop.
            QMetaObject::invokeMethod(
                box, [ok] { ok->click(); }, Qt::QueuedConnection);
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(top);
        if (dialog == nullptr || acted) return;
        // Set before the action is queued, not inside it: a tick that came between the two would
        // otherwise queue the action a second time.
        acted = true;
        // Queued, so that boxes opened by the action are still answered by this timer.
        QMetaObject::invokeMethod(
            dialog, [dialog, &act] { act(dialog); }, Qt::QueuedConnection);
    });
    // A dialog that never closes would hang the test; give up after a while instead.
    bool timed_out = false;
    QTimer guard;
    guard.setSingleShot(true);
    // After 20 seconds the open modal widgets are closed from the top down, a message box before
    // the dialog under it. That lets open() return, and the flag makes drive() report a failure
    // although the dialog did close.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timed_out = true;
        while (QWidget* top = QApplication::activeModalWidget()) top->close();
    });
    // Both timers must run before open() is called, since nothing after that call happens until
    // the dialog has closed. The handlers hold references to locals of this function, which stay
    // alive for that whole time.
    poll.start();
    guard.start(20000);
    open(nullptr);
    poll.stop();
    guard.stop();
    // Being closed by the guard counts as a failure, even when the action ran.
    return acted && !timed_out;
}

// The dialogs name each control by its number, so 1015 is looked up as the child named "1015". The
// type must fit as well: a label's number asked for as a QLineEdit finds nothing. The result is
// then null after a warning, and the helpers below use it without a test, so numbers and types
// here must follow the dialogs.
template <typename T> T* control(QDialog* dialog, int id) {
    T* w = dialog->findChild<T*>(QString::number(id));
    if (w == nullptr) qWarning("control %d not found", id);
    return w;
}

// Clears the field and then sends one key click for each character, so a check made while typing
// sees every step, as it would with a user. An empty text leaves the field cleared, which is how
// the empty number is tested.
void type(QDialog* dialog, int id, const QString& text) {
    QLineEdit* edit = control<QLineEdit>(dialog, id);
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Qt ignores click() on a disabled button, so pressing OK while a field is refused leaves the
// dialog open. In these dialogs 1 is OK and 2 is Cancel.
void press(QDialog* dialog, int id) {
    control<QPushButton>(dialog, id)->click();
}
void press_ok(QDialog* dialog) {
    press(dialog, 1);
}

// Fills the given edits and presses OK.
std::function<void(QDialog*)> type_and_ok(QList<QPair<int, QString>> texts) {
    // The list is captured by value because the returned function runs later, inside drive(), when
    // the argument is gone. The fields are filled in list order.
    return [texts](QDialog* d) {
        for (const auto& [id, text] : texts) type(d, id, text);
        press_ok(d);
    };
}

// These two texts are compared word for word with what the boxes show, so a change of wording in
// the dialogs has to be made here too.
const QString SYMMETRY_WARNING = QStringLiteral(
    "Current symmetry requires that rows and columns be equal. Your symmetry setting has been "
    "altered.");
const QString ROTATION_WARNING = QStringLiteral(
    "Current rotation setting requires that rows and columns be equal. Your translation setting "
    "has been altered.");

} // namespace

// A test here sets up the global settings, runs one dialog through drive(), and checks settings
// and reports after the dialog has closed. A QVERIFY or QCOMPARE that fails inside an action
// leaves just that action, before its closing button press; the dialog then stays open until the
// guard in drive() closes it. Qt Test runs the slots in the order they are declared, which the
// last test relies on.
class DialogsTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test function and data row; tests that loop over a table also call it
    // themselves to start each case afresh. The search state matters because the dialogs for
    // sizes, symmetry and translation are disabled while a search exists.
    void init() {
        reset_settings_to_defaults();
        install_test_sink();
        search_state = SEARCH_NONE;
    }
    // Runs after a failed test as well, so a search state left behind by an early return does not
    // last.
    void cleanup() { search_state = SEARCH_NONE; }

    // Numbers in range are stored as typed, blanks around them aside.
    void rows_and_columns_take_numbers_in_range_data() {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("col_count");
        QTest::addColumn<int>("row_count");
        QTest::newRow("largest") << "132"
                                 << "80" << 132 << 80;
        QTest::newRow("smallest") << "1"
                                  << "1" << 1 << 1;
        // One blank in front and one behind: both fields must drop them and store 20 and 10.
        QTest::newRow("ordinary, with blanks") << " 20"
                                               << "10 " << 20 << 10;
    }
    void rows_and_columns_take_numbers_in_range() {
        QFETCH(QString, columns);
        QFETCH(QString, rows);
        QVERIFY(drive(run_rows_dialog, type_and_ok({{1015, columns}, {40008, rows}})));
        // QTEST compares the value with the entry of that name in the current data row.
        QTEST(settings.col_count, "col_count");
        QTEST(settings.row_count, "row_count");
        QVERIFY(reports.errors.empty());
    }

    // Every number field refuses what the command-line tool refuses (tests/cli/cli_tests.sh), in
    // the same words after the field's name, as it is typed: the field turns red, its tooltip
    // says why, OK is disabled (Enter does nothing) and nothing is stored; in-range numbers at
    // the ends of the range are taken.
    void number_fields_refuse_what_the_tool_refuses() {
        struct Case {
            DialogFunction dialog;
            int edit;
            // A pointer to a member, so that one table can cover fields of several dialogs:
            // settings.*c.field reads the one that belongs to the edit.
            int SearchSettings::*field;
            const char* typed;
            const char* error; // nullptr: taken
        };
        // The refusals come in two kinds: a number outside the range, and text that is no whole
        // number, such as '5x' or nothing at all. Numbers too large for 32 or 64 bits must get the
        // range message too, not wrap round to a small value that would be taken. The tooltip must
        // match the whole text, with the typed characters repeated as they were.
        const Case cases[] = {
            {run_rows_dialog, 40008, &SearchSettings::row_count, "40000",
             "Rows: '40000' is outside 1..32766"},
            {run_rows_dialog, 40008, &SearchSettings::row_count, "2147483648",
             "Rows: '2147483648' is outside 1..32766"},
            {run_rows_dialog, 40008, &SearchSettings::row_count, "9223372036854775808",
             "Rows: '9223372036854775808' is outside 1..32766"},
            {run_rows_dialog, 40008, &SearchSettings::row_count, "-5",
             "Rows: '-5' is outside 1..32766"},
            {run_rows_dialog, 40008, &SearchSettings::row_count, "5x",
             "Rows: '5x' is not a whole number (1..32766)"},
            {run_rows_dialog, 40008, &SearchSettings::row_count, "",
             "Rows: '' is not a whole number (1..32766)"},
            {run_rows_dialog, 1015, &SearchSettings::col_count, "0",
             "Columns: '0' is outside 1..32766"},
            {run_period_dialog, 1029, &SearchSettings::gen_count, "40000",
             "Period: '40000' is outside 1..32767"},
            {run_period_dialog, 1029, &SearchSettings::gen_count, "19", nullptr},
            {run_translation_dialog, 1017, &SearchSettings::trans_x, "40000",
             "X: '40000' is outside -32766..32766"},
            {run_translation_dialog, 1018, &SearchSettings::trans_y, "-40000",
             "Y: '-40000' is outside -32766..32766"},
            {run_translation_dialog, 1018, &SearchSettings::trans_y, "-8", nullptr},
            {run_search_settings_dialog, 1044, &SearchSettings::max_on_gen0, "-1",
             "Limit ON cells in generation 0: '-1' is outside 0..1000000000"},
            {run_search_settings_dialog, 1049, &SearchSettings::max_col_width, "-1",
             "Limit width of each column: '-1' is outside 0..1000000000"},
            {run_search_settings_dialog, 1049, &SearchSettings::max_col_width, "-2147483648",
             "Limit width of each column: '-2147483648' is outside 0..1000000000"},
            {run_search_settings_dialog, 1051, &SearchSettings::near_distance, "1000000001",
             "ON cells must be within: '1000000001' is outside 0..1000000000"},
            {run_search_settings_dialog, 1033, &SearchSettings::force_on_row, "-4",
             "Force an ON cell in row: '-4' is outside 0..1000000000"},
            {run_search_settings_dialog, 1072, &SearchSettings::impact_window,
             "99999999999999999999999",
             "Impact checking window: '99999999999999999999999' is outside "
             "-1000000000..1000000000"},
            {run_search_settings_dialog, 1044, &SearchSettings::max_on_gen0, "1000000000", nullptr},
            {run_output_settings_dialog, 1055, &SearchSettings::dump_interval, "-1",
             "Dump to file every: '-1' is outside 0..2147483647"},
            {run_output_settings_dialog, 1062, &SearchSettings::partial_results_interval, "-3",
             "Save partial results every: '-3' is outside 0..1000000000"},
        };
        for (const Case& c : cases) {
            // Qt Test calls init() once for this whole function, so each case calls it again.
            // Otherwise a value taken by one case, such as the period 19, would be the starting
            // point of the next.
            init();
            const int before = settings.*c.field;
            // Both start at the opposite of what a refusal must give, so a refusal cannot pass on
            // values that were never set.
            bool stayed_open = false, ok_enabled = true;
            QString tip;
            QColor field_colour, other_colour;
            QVERIFY(drive(c.dialog, [&](QDialog* d) {
                QLineEdit* edit = control<QLineEdit>(d, c.edit);
                type(d, c.edit, QString::fromUtf8(c.typed));
                // The tooltip, the OK button and the colour are read before Enter is pressed,
                // because Enter closes the dialog when the number is taken.
                tip = edit->toolTip();
                ok_enabled = control<QPushButton>(d, 1)->isEnabled();
                field_colour = edit->palette().color(QPalette::Base);
                // Another writable field gives the normal background to compare with. With several
                // of them the last one found is used; with none the colour stays invalid, which is
                // unequal to any real colour.
                for (QLineEdit* other : d->findChildren<QLineEdit*>())
                    if (other != edit && !other->isReadOnly())
                        other_colour = other->palette().color(QPalette::Base);
                // Enter stands for pressing OK. With OK disabled it must do nothing, and the
                // dialog is then still visible on the next line and has to be cancelled to let
                // drive() return.
                QTest::keyClick(edit, Qt::Key_Return);
                stayed_open = d->isVisible();
                if (stayed_open) press(d, 2);
            }));
            // All cases share the same check lines, so the typed text goes into the failure
            // message to tell which case failed.
            const QByteArray what = QByteArray("typed '") + c.typed + "'";
            // A refused number is shown at the field alone; no error is reported for it.
            QVERIFY2(reports.errors.empty(), what.constData());
            if (c.error == nullptr) {
                QVERIFY2(!stayed_open && ok_enabled && tip.isEmpty(), what.constData());
                // What was taken is compared with the number in the typed text, so "-8" must be
                // stored as -8, sign included.
                QCOMPARE(settings.*c.field, std::atoi(c.typed));
                continue;
            }
            QVERIFY2(stayed_open && !ok_enabled, what.constData());
            QCOMPARE(tip, QString::fromUtf8(c.error));
            // The colour is not pinned to one shade: it has to differ from the normal background
            // and hold more red than blue.
            QVERIFY2(field_colour != other_colour && field_colour.red() > field_colour.blue(),
                     what.constData());
            QCOMPARE(settings.*c.field, before);
        }
    }

    // The rule field refuses, as it is typed, what the rule reader refuses, with its reason;
    // OK waits until the text is a rule. Only OK would have said so before.
    void rule_field_refuses_as_typed() {
        // Here the reason is just a piece the tooltip must contain after "Rule: ", unlike the
        // number fields, whose whole text is compared.
        const struct {
            const char* typed;
            const char* reason; // nullptr: taken
        } cases[] = {
            {"B3/S23x", "'x'"}, {"hello", "is no rule"}, {"B9/S23", "B9"},
            {"B0/S8", "B0"},    {"B36/S23", nullptr},
        };
        for (const auto& c : cases) {
            // Brings back the default rule B3/S23, which a refused case must find unchanged at its
            // end.
            init();
            QString tip;
            bool ok_enabled = false, stayed_open = false;
            QVERIFY(drive(run_search_settings_dialog, [&](QDialog* d) {
                type(d, 1034, QString::fromUtf8(c.typed));
                tip = control<QLineEdit>(d, 1034)->toolTip();
                ok_enabled = control<QPushButton>(d, 1)->isEnabled();
                // Sent to the rule field itself, where the user's cursor would be after typing. As
                // with the numbers, the dialog must ignore it while OK is disabled.
                QTest::keyClick(control<QLineEdit>(d, 1034), Qt::Key_Return);
                stayed_open = d->isVisible();
                if (stayed_open) press(d, 2);
            }));
            if (c.reason == nullptr) {
                QVERIFY2(ok_enabled && !stayed_open && tip.isEmpty(), c.typed);
                QCOMPARE(QString::fromStdString(settings.rule_string), QString(c.typed));
                continue;
            }
            QVERIFY2(!ok_enabled && stayed_open, c.typed);
            QVERIFY2(tip.startsWith(QStringLiteral("Rule: ")) && tip.contains(c.reason),
                     qPrintable(tip));
            QCOMPARE(QString::fromStdString(settings.rule_string), QStringLiteral("B3/S23"));
            QVERIFY(reports.errors.empty());
        }
    }

    // A period p has generations 0 to p - 1, so a shown generation beyond that moves to the last
    // one. Period 5 with generation 5 shown gives 4, period 1 with generation 1 gives 0, and
    // generation 3 stays when the period is 12.
    void period_keeps_shown_generation_inside_data() {
        QTest::addColumn<int>("view_gen");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("gen_count");
        QTest::addColumn<int>("new_view_gen");
        QTest::newRow("one with generation 1 shown") << 1 << "1" << 1 << 0;
        QTest::newRow("shown generation still inside") << 3 << "12" << 12 << 3;
        QTest::newRow("shown generation at the new period") << 5 << "5" << 5 << 4;
    }
    void period_keeps_shown_generation_inside() {
        QFETCH(int, view_gen);
        QFETCH(QString, typed);
        // Ten generations at the start make each shown generation in the table a valid one before
        // the dialog shortens the period.
        settings.gen_count = 10;
        settings.view_gen = view_gen;
        QVERIFY(drive(run_period_dialog, type_and_ok({{1029, typed}})));
        QTEST(settings.gen_count, "gen_count");
        QTEST(settings.view_gen, "new_view_gen");
    }

    // Reads the texts and cancels. The 2 expected in the edit is the default period that init()
    // has put back.
    void period_prompt_names_the_limit() {
        QString prompt;
        QString shown;
        QVERIFY(drive(run_period_dialog, [&](QDialog* d) {
            prompt = control<QLabel>(d, 1030)->text();
            shown = control<QLineEdit>(d, 1029)->text();
            press(d, 2);
        }));
        QCOMPARE(prompt, QStringLiteral("Enter a period from 1 to 32767"));
        QCOMPARE(shown, QStringLiteral("2"));
    }

    // Making the area non-square repairs the symmetry and the quarter turn, with one warning
    // for each; a square area or choices that do not need one give no warning.
    void rows_and_columns_repair_non_square_settings_data() {
        // Each row gives the square size, the columns typed, then symmetry, rotation and flip
        // before, symmetry and rotation after, and the warnings expected. The flip has no second
        // column because the repair leaves it alone.
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<int>("symmetry");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("flip");
        QTest::addColumn<int>("new_symmetry");
        QTest::addColumn<int>("new_rotation");
        QTest::addColumn<QStringList>("warnings");
        const QStringList none;
        QTest::newRow("8-fold becomes mirror-both")
            << 20 << "21" << 9 << 0 << 0 << 6 << 0 << QStringList{SYMMETRY_WARNING};
        // Both repairs at once: 20 rows by 21 columns turns symmetry 8 into 5 and rotation 3 into
        // 2, while flip 1 stays. The symmetry warning has to come first.
        QTest::newRow("rotational with flip fwd diag")
            << 20 << "21" << 8 << 3 << 1 << 5 << 2
            << QStringList{SYMMETRY_WARNING, ROTATION_WARNING};
        QTest::newRow("diagonal-forward becomes none")
            << 20 << "21" << 3 << 0 << 0 << 0 << 0 << QStringList{SYMMETRY_WARNING};
        QTest::newRow("diagonal-backward becomes none")
            << 20 << "21" << 4 << 0 << 0 << 0 << 0 << QStringList{SYMMETRY_WARNING};
        QTest::newRow("diagonal-both becomes origin")
            << 20 << "21" << 7 << 0 << 0 << 5 << 0 << QStringList{SYMMETRY_WARNING};
        QTest::newRow("rotate 270 becomes rotate 180")
            << 20 << "21" << 0 << 3 << 0 << 0 << 2 << QStringList{ROTATION_WARNING};
        // The odd rotations, 1 and 3, are the quarter turns and drop by one, to 0 and 2. Fewer
        // columns than rows needs the repair just as more columns do.
        QTest::newRow("rotate 90 becomes none")
            << 20 << "19" << 1 << 1 << 0 << 1 << 0 << QStringList{ROTATION_WARNING};
        QTest::newRow("flip bkwd diag becomes flip horizontal")
            << 20 << "5" << 0 << 1 << 1 << 0 << 0 << QStringList{ROTATION_WARNING};
        // Typing 20 over 20 leaves the area square, so symmetry 9 and rotation 3 are both kept,
        // although neither could stay on any other shape.
        QTest::newRow("square stays square") << 20 << "20" << 9 << 3 << 1 << 9 << 3 << none;
        // From here on the area does become non-square, but none of these choices needs a square
        // one, so no value changes and no box opens.
        QTest::newRow("mirror-x") << 20 << "21" << 1 << 2 << 0 << 1 << 2 << none;
        QTest::newRow("mirror-y") << 20 << "21" << 2 << 0 << 1 << 2 << 0 << none;
        QTest::newRow("origin") << 20 << "21" << 5 << 2 << 1 << 5 << 2 << none;
        QTest::newRow("mirror-both") << 20 << "21" << 6 << 0 << 0 << 6 << 0 << none;
    }
    void rows_and_columns_repair_non_square_settings() {
        QFETCH(int, size);
        QFETCH(QString, columns);
        QFETCH(int, symmetry);
        QFETCH(int, rotation);
        QFETCH(int, flip);
        QFETCH(QStringList, warnings);
        // The start is a square of this size. Only the columns are typed, so the rows keep it and
        // the dialog sees size by columns when OK is pressed.
        settings.row_count = size;
        settings.col_count = size;
        settings.symmetry = symmetry;
        settings.trans_rotation = rotation;
        settings.trans_flip = flip;
        QList<ShownBox> boxes;
        QVERIFY(drive(run_rows_dialog, type_and_ok({{1015, columns}}), &boxes));
        QTEST(settings.symmetry, "new_symmetry");
        QTEST(settings.trans_rotation, "new_rotation");
        QCOMPARE(settings.trans_flip, flip);
        QStringList texts;
        for (const ShownBox& box : boxes) {
            texts << box.text;
            QCOMPARE(box.caption, QStringLiteral("Warning"));
            QCOMPARE(box.icon, QMessageBox::Warning);
        }
        // The whole list is compared, so a missing box, an extra one or a changed order fails. For
        // the rows without a repair it must be empty.
        QCOMPARE(texts, warnings);
    }

    // With 50 columns typed the area would be non-square and symmetry 9 would need the repair.
    // Cancel must skip the repair and its warning as well as the new size.
    void rows_and_columns_cancel_changes_nothing() {
        settings.symmetry = 9;
        settings.row_count = 20;
        settings.col_count = 20;
        QList<ShownBox> boxes;
        QVERIFY(drive(
            run_rows_dialog,
            [](QDialog* d) {
                type(d, 1015, QStringLiteral("50"));
                press(d, 2);
            },
            &boxes));
        QCOMPARE(settings.col_count, 20);
        QCOMPARE(settings.symmetry, 9);
        QVERIFY(boxes.isEmpty());
    }

    // Only the choices that do not need a square area can be picked on a non-square one.
    void square_only_choices_are_disabled_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::newRow("15 x 35") << 15 << 35;
        QTest::newRow("20 x 20") << 20 << 20;
    }
    void square_only_choices_are_disabled() {
        QFETCH(int, rows);
        QFETCH(int, columns);
        settings.row_count = rows;
        settings.col_count = columns;
        const bool square = rows == columns;
        QList<int> enabled_symmetries;
        QList<int> enabled_transforms;
        QVERIFY(drive(run_symmetry_dialog, [&](QDialog* d) {
            // The symmetry buttons are numbered 1000 plus the value stored in settings, so 1006
            // stands for symmetry 6.
            for (int id = 1000; id <= 1009; ++id)
                if (control<QRadioButton>(d, id)->isEnabled()) enabled_symmetries << id;
            press(d, 2);
        }));
        QVERIFY(drive(run_translation_dialog, [&](QDialog* d) {
            // The numbers 1017 and 1018 are left out because they are the X and Y edits, not
            // transform buttons.
            for (int id : {1016, 1019, 1020, 1021, 1022, 1023, 1024, 1025})
                if (control<QRadioButton>(d, id)->isEnabled()) enabled_transforms << id;
            press(d, 2);
        }));
        if (square) {
            QCOMPARE(enabled_symmetries.size(), 10);
            QCOMPARE(enabled_transforms.size(), 8);
        } else {
            // On 15 x 35 the symmetries 3, 4, 7, 8 and 9 are disabled, the same ones the Rows and
            // Columns dialog repairs. Of the transforms those with rotation 0 or 2 remain, each
            // with and without the flip.
            QCOMPARE(enabled_symmetries, (QList<int>{1000, 1001, 1002, 1005, 1006}));
            QCOMPARE(enabled_transforms, (QList<int>{1016, 1020, 1022, 1024}));
        }
    }

    void symmetry_dialog_shows_and_stores_the_choice() {
        // A square area keeps the ten buttons enabled; a click on a disabled one would change
        // nothing.
        settings.row_count = 20;
        settings.col_count = 20;
        const int mirror_both = 6;
        for (int symmetry = 0; symmetry < SYMMETRY_COUNT; ++symmetry) {
            settings.symmetry = symmetry;
            // Stays -1 when no button is checked, which then fails the comparison with the
            // symmetry that was set.
            int shown = -1;
            QVERIFY(drive(run_symmetry_dialog, [&](QDialog* d) {
                for (int id = 1000; id <= 1009; ++id)
                    if (control<QRadioButton>(d, id)->isChecked()) shown = id - 1000;
                control<QRadioButton>(d, 1000 + mirror_both)->click();
                press_ok(d);
            }));
            QCOMPARE(shown, symmetry);
            QCOMPARE(settings.symmetry, mirror_both);
        }
        // A value only a file could bring shows as None.
        settings.symmetry = 12;
        QVERIFY(drive(run_symmetry_dialog, [](QDialog* d) {
            QVERIFY(control<QRadioButton>(d, 1000)->isChecked());
            press_ok(d);
        }));
        // The dialog does not keep the unknown value: OK stores what the checked button stands
        // for, so 12 turns into 0.
        QCOMPARE(settings.symmetry, 0);
    }

    // A square-only symmetry chosen earlier stays, although its button is disabled now.
    void disabled_checked_symmetry_keeps_its_value() {
        settings.row_count = 20;
        settings.col_count = 20;
        settings.symmetry = 8;
        // Written straight to the settings, so the repair made by the Rows and Columns dialog does
        // not run and symmetry 8 stays on a 21 by 20 area.
        settings.row_count = 21; // as a loaded file could leave it, without the repair
        // OK has to read the checked button even when it is disabled. If it looked at enabled
        // buttons alone, opening the dialog and pressing OK would lose the symmetry.
        QVERIFY(drive(run_symmetry_dialog, [](QDialog* d) {
            QRadioButton* rotational = control<QRadioButton>(d, 1008);
            QVERIFY(rotational->isChecked());
            QVERIFY(!rotational->isEnabled());
            press_ok(d);
        }));
        QCOMPARE(settings.symmetry, 8);
    }

    void translation_dialog_shows_and_stores_each_transform() {
        struct Transform {
            int id, rotation, flip;
        };
        // The numbers jump from 1016 to 1019; after that they run through the rotations without
        // the flip, then through the same rotations with it.
        const Transform transforms[] = {{1016, 0, 0}, {1019, 1, 0}, {1020, 2, 0}, {1021, 3, 0},
                                        {1022, 0, 1}, {1023, 1, 1}, {1024, 2, 1}, {1025, 3, 1}};
        settings.row_count = 20;
        settings.col_count = 20;
        // Runs each pair of shown and picked transform, 8 * 8 = 64 dialogs, including those where
        // the picked button is already checked.
        for (const Transform& shown : transforms) {
            for (const Transform& picked : transforms) {
                settings.trans_rotation = shown.rotation;
                settings.trans_flip = shown.flip;
                bool shown_checked = false;
                QVERIFY(drive(run_translation_dialog, [&](QDialog* d) {
                    shown_checked = control<QRadioButton>(d, shown.id)->isChecked();
                    control<QRadioButton>(d, picked.id)->click();
                    press_ok(d);
                }));
                QVERIFY(shown_checked);
                QCOMPARE(settings.trans_rotation, picked.rotation);
                QCOMPARE(settings.trans_flip, picked.flip);
            }
        }
    }

    // The hexagonal rule B2/S34H keeps both diagonals and the half turn, but no mirror and no
    // quarter turn: the dialogs refuse those with the reason and stay open; what it has is taken.
    void choices_the_rule_does_not_have_are_refused() {
        settings.row_count = 20;
        settings.col_count = 20;
        settings.rule_string = "B2/S34H";
        bool stayed_open = false;
        // One run of the dialog covers both outcomes. The first OK is refused and leaves it open,
        // so the second choice can be made in the same dialog, and the second OK closes it.
        QVERIFY(drive(run_symmetry_dialog, [&](QDialog* d) {
            control<QRadioButton>(d, 1001)->click(); // Mirror-X
            press_ok(d);
            stayed_open = d->isVisible();
            control<QRadioButton>(d, 1007)->click(); // Diagonal-Both
            press_ok(d);
        }));
        QVERIFY(stayed_open);
        QCOMPARE(settings.symmetry, int(SYM_DIAG_BOTH));
        // Exactly one error after two presses of OK shows that the second choice was accepted
        // without a report.
        QCOMPARE(reports.errors.size(), size_t(1));
        QVERIFY(reports.errors[0].find("not symmetric under the Mirror-X symmetry") !=
                std::string::npos);

        reports.clear();
        QVERIFY(drive(run_translation_dialog, [&](QDialog* d) {
            control<QRadioButton>(d, 1019)->click(); // Rotate 90
            // Typed before the OK that is refused and not typed again. That trans_x ends up as 3
            // shows that the refusal kept the edits as they were.
            type(d, 1017, QStringLiteral("3"));
            press_ok(d);
            stayed_open = d->isVisible();
            // This button stands for rotation 1 with flip 1. The quarter turn alone was refused,
            // but together with the flip it makes a diagonal mirror, which the rule has.
            control<QRadioButton>(d, 1023)->click(); // Flip bkwd diag
            press_ok(d);
        }));
        QVERIFY(stayed_open);
        QCOMPARE(reports.errors.size(), size_t(1));
        QVERIFY(reports.errors[0].find("Rotate 90 transform") != std::string::npos);
        QCOMPARE(settings.trans_rotation, 1);
        QCOMPARE(settings.trans_flip, 1);
        QCOMPARE(settings.trans_x, 3);

        // A rule without the chosen symmetry is refused in the rule field; one with it is taken.
        reports.clear();
        settings.rule_string = "B3/S23";
        settings.symmetry = SYM_MIRROR_X;
        // No rotation and no flip, so the Mirror-X symmetry set above is what the new rule has to
        // be checked against.
        settings.trans_rotation = settings.trans_flip = 0;
        QVERIFY(drive(run_search_settings_dialog, [&](QDialog* d) {
            // B2/S34H is a well-formed rule, so the field accepts it while it is typed and OK
            // stays enabled. The refusal comes when OK is pressed, as a reported error, because
            // the rule does not fit the symmetry.
            type(d, 1034, QStringLiteral("B2/S34H"));
            press_ok(d);
            stayed_open = d->isVisible();
            type(d, 1034, QStringLiteral("B2-a/S12"));
            press_ok(d);
        }));
        QVERIFY(stayed_open);
        QCOMPARE(reports.errors.size(), size_t(1));
        QCOMPARE(QString::fromStdString(settings.rule_string), QStringLiteral("B2-a/S12"));
    }

    // Digits alone are read survivals first, as Golly reads them; the field says so.
    void a_rule_of_digits_alone_is_explained() {
        // In "23/3" the part before the slash gives the survivals and the part after it the
        // births, so the message names B3/S23. The settings keep the text as it was typed.
        QVERIFY(drive(run_search_settings_dialog, type_and_ok({{1034, QStringLiteral("23/3")}})));
        QCOMPARE(reports.messages.size(), size_t(1));
        QVERIFY(reports.messages[0].find("B3/S23") != std::string::npos);
        QCOMPARE(QString::fromStdString(settings.rule_string), QStringLiteral("23/3"));
    }

    // The back end is chosen in the Search settings dialog: it shows the one set, and stores the
    // one picked; Cancel keeps the old.
    void search_settings_choose_the_engine() {
        settings.search_engine = ENGINE_SAT;
        QString shown;
        QVERIFY(drive(run_search_settings_dialog, [&](QDialog* d) {
            auto* engine = control<QComboBox>(d, 1076);
            shown = engine->currentText();
            // The entries of the list stand in the order of the engine constants, so a constant
            // serves directly as the index. A new engine has to keep the two in step.
            engine->setCurrentIndex(ENGINE_PORTFOLIO);
            press_ok(d);
        }));
        QCOMPARE(shown, QStringLiteral("SAT solver"));
        QCOMPARE(settings.search_engine, int(ENGINE_PORTFOLIO));
        QVERIFY(drive(run_search_settings_dialog, [&](QDialog* d) {
            control<QComboBox>(d, 1076)->setCurrentIndex(ENGINE_BACKTRACK);
            // Calls reject() directly, the way out that Esc also takes in a QDialog, instead of
            // clicking the Cancel button.
            d->reject();
        }));
        QCOMPARE(settings.search_engine, int(ENGINE_PORTFOLIO));
    }

    // Every check box and number of the Search settings dialog survives a round trip, and what
    // is typed or ticked is what gets stored.
    void search_settings_round_trip() {
        struct Box {
            int id;
            int SearchSettings::*field;
        };
        // Pairs each check box number with the setting behind it. A new check box in the dialog is
        // covered by this test once it has a line here.
        const Box boxes[] = {
            {1059, &SearchSettings::sort_wide},
            {1060, &SearchSettings::sort_all_gens_first},
            {1061, &SearchSettings::sort_middle_first},
            {1058, &SearchSettings::sort_diagonal},
            {1074, &SearchSettings::sort_knightship},
            {1039, &SearchSettings::find_subperiods},
            {1040, &SearchSettings::parents_only},
            {1052, &SearchSettings::try_near_first},
            {1053, &SearchSettings::try_on_if_adjacent_on},
            {1054, &SearchSettings::try_impact_first},
            {1073, &SearchSettings::impact_prefer_on},
            {1070, &SearchSettings::combine_only},
            {1075, &SearchSettings::order_follows_motion},
        };
        struct Number {
            int id;
            int SearchSettings::*field;
            int value;
        };
        // Each value lies inside its field's range, also after 1 is taken off in the second half:
        // -100 becomes -101 and 1000000000 becomes 999999999.
        const Number numbers[] = {
            {1051, &SearchSettings::near_distance, 3},
            {1038, &SearchSettings::force_on_col, 17},
            {1033, &SearchSettings::force_on_row, 4},
            {1044, &SearchSettings::max_on_gen0, 40},
            {1047, &SearchSettings::max_on_per_col, 5},
            {1049, &SearchSettings::max_col_width, 9},
            {1072, &SearchSettings::impact_window, -100},
            {1056, &SearchSettings::impact_threshold, 1000000000},
        };

        // Unchanged by OK: every value comes back as it was shown.
        for (const Box& b : boxes) settings.*b.field = (b.id % 2);
        // The check boxes got 1 for odd control numbers and 0 for even ones, so both states occur,
        // and two boxes wired to each other's settings can show up.
        for (const Number& n : numbers) settings.*n.field = n.value;
        // These two averages belong to the active search, not to the settings. The dialog shows
        // them in read-only fields.
        active_search().own.impact_window_avg = 31;
        active_search().own.impact_avg = 7;
        const SearchSettings before = settings;
        QString window_avg, impact_avg;
        QVERIFY(drive(run_search_settings_dialog, [&](QDialog* d) {
            window_avg = control<QLineEdit>(d, 1063)->text();
            impact_avg = control<QLineEdit>(d, 1064)->text();
            QVERIFY(control<QLineEdit>(d, 1063)->isReadOnly());
            QVERIFY(control<QLineEdit>(d, 1064)->isReadOnly());
            // Code can change a read-only field even though a user cannot. The 999 is there to
            // show that OK does not write this field back: the average must still be 31
            // afterwards.
            control<QLineEdit>(d, 1063)->setText(QStringLiteral("999"));
            press_ok(d);
        }));
        QCOMPARE(window_avg, QStringLiteral("31"));
        QCOMPARE(impact_avg, QStringLiteral("7"));
        QCOMPARE(active_search().own.impact_window_avg, 31);
        for (const Box& b : boxes) QCOMPARE(settings.*b.field, before.*b.field);
        for (const Number& n : numbers) QCOMPARE(settings.*n.field, n.value);
        QCOMPARE(QString::fromStdString(settings.rule_string), QStringLiteral("B3/S23"));

        // Every box toggled and every number retyped.
        QVERIFY(drive(run_search_settings_dialog, [&](QDialog* d) {
            // The first OK left the boxes as they were in `before`, so one click on each must give
            // 1 minus that value.
            for (const Box& b : boxes) control<QCheckBox>(d, b.id)->click();
            for (const Number& n : numbers) type(d, n.id, QString::number(n.value - 1));
            type(d, 1034, QStringLiteral("B36/S23"));
            press_ok(d);
        }));
        for (const Box& b : boxes) QCOMPARE(settings.*b.field, 1 - before.*b.field);
        for (const Number& n : numbers) QCOMPARE(settings.*n.field, n.value - 1);
        QCOMPARE(QString::fromStdString(settings.rule_string), QStringLiteral("B36/S23"));
    }

    // A number in its range is stored as typed (what is refused: number_fields_refuse_...).
    void search_settings_numbers_take_their_range_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("large") << "123456789" << 123456789;
        QTest::newRow("leading blanks") << "  42" << 42;
        QTest::newRow("no limit") << "0" << 0;
        QTest::newRow("largest") << "1000000000" << 1000000000;
    }
    void search_settings_numbers_take_their_range() {
        QFETCH(QString, typed);
        // The value 77 occurs in no data row, so an OK that stored nothing would fail on each of
        // them.
        settings.max_on_gen0 = 77;
        QVERIFY(drive(run_search_settings_dialog, type_and_ok({{1044, typed}})));
        QTEST(settings.max_on_gen0, "stored");
    }

    // A check-box value from a loaded file other than 0 or 1 shows as ticked and is saved back
    // as 1.
    void search_settings_other_check_values_read_back_as_one() {
        // One value above 1 and one below 0: whatever is not zero has to count as ticked. OK then
        // writes 1, not the old number.
        settings.sort_wide = 5;
        settings.combine_only = -1;
        QVERIFY(drive(run_search_settings_dialog, [](QDialog* d) {
            QVERIFY(control<QCheckBox>(d, 1059)->isChecked());
            QVERIFY(control<QCheckBox>(d, 1070)->isChecked());
            press_ok(d);
        }));
        QCOMPARE(settings.sort_wide, 1);
        QCOMPARE(settings.combine_only, 1);
    }

    void standard_life_then_cancel_keeps_the_old_rule() {
        // Differs from B3/S23, which the button puts in the field, so the first half can tell a
        // stored rule from one that was merely shown.
        settings.rule_string = "B36/S23";
        QString in_edit;
        QVERIFY(drive(run_search_settings_dialog, [&](QDialog* d) {
            press(d, 1041);
            in_edit = control<QLineEdit>(d, 1034)->text();
            QVERIFY(d->isVisible()); // the button does not close the dialog
            press(d, 2);
        }));
        QCOMPARE(in_edit, QStringLiteral("B3/S23"));
        QCOMPARE(QString::fromStdString(settings.rule_string), QStringLiteral("B36/S23"));

        // The same button again, this time with OK: the rule reaches the settings on OK, not when
        // the button is pressed.
        QVERIFY(drive(run_search_settings_dialog, [](QDialog* d) {
            press(d, 1041);
            press_ok(d);
        }));
        QCOMPARE(QString::fromStdString(settings.rule_string), QStringLiteral("B3/S23"));
    }

    void long_texts_are_kept_whole() {
        // Blanks are part of no rule, so a rule text may be as long as it likes.
        const QString too_long = QStringLiteral("B3/S23") + QString(300, u' ');
        // The 300 blanks are typed as well. The stored text must be the same as the typed one,
        // with no blanks cut off.
        QVERIFY(drive(run_search_settings_dialog, type_and_ok({{1034, too_long}})));
        QCOMPARE(QString::fromStdString(settings.rule_string), too_long);

        // A character of two UTF-16 units at the end of a long name stays whole.
        const QString split = QString(77, u'n') + QString::fromUtf8("\xF0\x9F\x99\x82") + "n";
        QVERIFY(drive(run_output_settings_dialog, [&split](QDialog* d) {
            control<QLineEdit>(d, 1036)->setText(split);
            press_ok(d);
        }));
        QCOMPARE(QString::fromStdString(settings.output_file_name), split);

        const QString long_name = QString(300, u'n');
        // The names have 300 and 301 characters, so storing one in place of the other would be
        // noticed.
        QVERIFY(drive(run_output_settings_dialog,
                      type_and_ok({{1036, long_name}, {1035, long_name + "d"}})));
        QCOMPARE(QString::fromStdString(settings.output_file_name), long_name);
        QCOMPARE(QString::fromStdString(settings.dump_file_name), long_name + "d");
    }

    void output_settings_round_trip() {
        QString shown_screen, shown_dump_name, shown_output_name;
        QVERIFY(drive(run_output_settings_dialog, [&](QDialog* d) {
            // The names and the interval are read before anything is typed, so they show the
            // defaults that init() has put back.
            shown_screen = control<QLineEdit>(d, 1057)->text();
            shown_dump_name = control<QLineEdit>(d, 1035)->text();
            shown_output_name = control<QLineEdit>(d, 1036)->text();
            QVERIFY(control<QCheckBox>(d, 1042)->isChecked());
            QVERIFY(!control<QCheckBox>(d, 1071)->isChecked());
            // Each click turns the box over from its default. Box 1042 starts ticked and ends at
            // 0, while the other three settings end at 1.
            for (int id : {1071, 1042, 1043, 1045}) control<QCheckBox>(d, id)->click();
            type(d, 1057, QStringLiteral("5000"));
            type(d, 1055, QStringLiteral("250"));
            type(d, 1062, QStringLiteral("3"));
            type(d, 1035, QStringLiteral("run.qrd"));
            type(d, 1036, QStringLiteral("found.txt"));
            press_ok(d);
        }));
        QCOMPARE(shown_screen, QStringLiteral("100000"));
        QCOMPARE(shown_dump_name, QStringLiteral("dump.qrd"));
        QCOMPARE(shown_output_name, QStringLiteral("output.txt"));
        QCOMPARE(settings.stop_each_calculation, 1);
        QCOMPARE(settings.stop_on_object, 0);
        QCOMPARE(settings.save_objects, 1);
        QCOMPARE(settings.save_all_generations, 1);
        QCOMPARE(settings.screen_update_interval, 5000);
        QCOMPARE(settings.dump_interval, 250);
        QCOMPARE(settings.partial_results_interval, 3);
        QCOMPARE(QString::fromStdString(settings.dump_file_name), QStringLiteral("run.qrd"));
        QCOMPARE(QString::fromStdString(settings.output_file_name), QStringLiteral("found.txt"));
    }

    void output_settings_numbers_take_their_range_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("plain") << "12" << 12;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("large") << "1000000000" << 1000000000;
    }
    void output_settings_numbers_take_their_range() {
        QFETCH(QString, typed);
        // The same text goes into all three interval fields, so each data row checks each of them.
        QVERIFY(drive(run_output_settings_dialog,
                      type_and_ok({{1057, typed}, {1055, typed}, {1062, typed}})));
        QTEST(settings.screen_update_interval, "stored");
        QTEST(settings.dump_interval, "stored");
        QTEST(settings.partial_results_interval, "stored");
    }

    // The output file keeps the text blocks unless the box asks for RLE; the box shows the choice.
    void output_settings_choose_rle() {
        // Starts as true, so the check for an unticked box after the first run cannot pass on the
        // initial value.
        bool shown = true;
        // Used twice, and the second run builds on the first: unticked becomes RLE, then the box
        // must open ticked, and the next click brings the text format back.
        const auto toggle = [&shown](QDialog* d) {
            shown = control<QCheckBox>(d, 1046)->isChecked();
            control<QCheckBox>(d, 1046)->click();
            press_ok(d);
        };
        QVERIFY(drive(run_output_settings_dialog, toggle));
        QVERIFY(!shown);
        QCOMPARE(settings.output_format, int(OUTPUT_RLE));
        QVERIFY(drive(run_output_settings_dialog, toggle));
        QVERIFY(shown);
        QCOMPARE(settings.output_format, int(OUTPUT_TEXT));
    }

    // Cancel, Esc and the close box leave every setting as it was, whatever was typed.
    void cancel_changes_nothing_in_any_dialog() {
        struct Case {
            const char* name;
            DialogFunction open;
        };
        const Case cases[] = {
            {"rows", run_rows_dialog},
            {"period", run_period_dialog},
            {"symmetry", run_symmetry_dialog},
            {"translation", run_translation_dialog},
            {"search settings", run_search_settings_dialog},
            {"output settings", run_output_settings_dialog},
        };
        // Three ways to leave a dialog without OK. Each is tried on each of the six dialogs, 18
        // runs in all.
        enum Way { CANCEL_BUTTON, ESCAPE_KEY, CLOSE_BOX };
        for (const Case& c : cases) {
            for (Way way : {CANCEL_BUTTON, ESCAPE_KEY, CLOSE_BOX}) {
                reset_settings_to_defaults();
                // A square area enables the choices that need one, so the loop over the radio
                // buttons below can really change the selection.
                settings.row_count = 20;
                settings.col_count = 20;
                const SearchSettings before = settings;
                QVERIFY2(drive(c.open,
                               [way](QDialog* d) {
                                   // The same 7 goes into each writable field, whatever that field
                                   // is for. It need not be valid, since leaving the dialog
                                   // without OK must work with any text.
                                   for (QLineEdit* e : d->findChildren<QLineEdit*>())
                                       if (!e->isReadOnly()) e->setText(QStringLiteral("7"));
                                   for (QCheckBox* b : d->findChildren<QCheckBox*>()) b->click();
                                   for (QRadioButton* r : d->findChildren<QRadioButton*>())
                                       if (r->isEnabled() && !r->isChecked()) r->click();
                                   if (way == CANCEL_BUTTON)
                                       press(d, 2);
                                   else if (way == ESCAPE_KEY)
                                       QTest::keyClick(d, Qt::Key_Escape);
                                   else
                                       d->close();
                               }),
                         c.name);
                // Compares the whole settings, so a change to a setting that no control above
                // belongs to is found as well.
                QVERIFY2(before == settings, c.name);
            }
        }
    }

    // The keyboard alone: a label's mnemonic moves to its edit, Enter presses OK.
    void mnemonics_and_enter_key() {
        QVERIFY(drive(run_rows_dialog, [](QDialog* d) {
            // Mnemonics and keyboard focus work in the active window, so the dialog is made active
            // before keys are sent.
            QApplication::setActiveWindow(d);
            QTest::keyClick(d, Qt::Key_R, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(d, 40008));
            // Ctrl+A selects the old number, so the typed one replaces it instead of being added
            // to it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("33"));
            QTest::keyClick(d, Qt::Key_C, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(d, 1015));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("44"));
            // Enter is sent to the edit that has the focus, not to the dialog, as it would be
            // after typing. The dialog has to pass it on to OK.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }));
        QCOMPARE(settings.row_count, 33);
        QCOMPARE(settings.col_count, 44);

        QVERIFY(drive(run_search_settings_dialog, [](QDialog* d) {
            QApplication::setActiveWindow(d);
            QTest::keyClick(d, Qt::Key_I, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(d, 1051));
            QTest::keyClick(d, Qt::Key_E, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(d, 1034));
            // The mnemonic of a button presses it, while that of a label just moves the focus. The
            // dialog must stay open with the rule filled in.
            QTest::keyClick(d, Qt::Key_T, Qt::AltModifier); // S&tandard life
            QCOMPARE(control<QLineEdit>(d, 1034)->text(), QStringLiteral("B3/S23"));
            QVERIFY(d->isVisible());
            QTest::keyClick(d, Qt::Key_Escape);
        }));
    }

    // While a search exists its sizes, symmetry and translation cannot change under it: the
    // four dialogs that set them show their values disabled and OK keeps them. The search and
    // output options stay editable.
    void search_space_is_fixed_while_a_search_exists() {
        struct Case {
            const char* name;
            DialogFunction open;
            bool fixed;
        };
        const Case cases[] = {
            {"rows", run_rows_dialog, true},
            {"period", run_period_dialog, true},
            {"symmetry", run_symmetry_dialog, true},
            {"translation", run_translation_dialog, true},
            {"search settings", run_search_settings_dialog, false},
            {"output settings", run_output_settings_dialog, false},
        };
        for (int state : {SEARCH_PAUSED, SEARCH_RUNNING}) {
            for (const Case& c : cases) {
                reset_settings_to_defaults();
                settings.row_count = 20;
                settings.col_count = 20;
                settings.symmetry = 9;
                // Generation 1 is the last one of the default period 2. If the 1 typed below
                // reached the period, this would have to move to 0 as well.
                settings.view_gen = 1;
                search_state = state;
                const SearchSettings before = settings;
                int enabled_inputs = 0;
                QList<ShownBox> boxes;
                QVERIFY2(drive(
                             c.open,
                             [&](QDialog* d) {
                                 for (QLineEdit* e : d->findChildren<QLineEdit*>()) {
                                     if (e->isReadOnly()) continue;
                                     // Counted before the text is replaced: zero is expected in
                                     // the four fixed dialogs, more than zero in the other two.
                                     if (e->isEnabled()) ++enabled_inputs;
                                     // "1" is no rule, and the rule field refuses it.
                                     e->setText(e->objectName() == QStringLiteral("1034")
                                                    ? QStringLiteral("B3/S23")
                                                    : QStringLiteral("1"));
                                 }
                                 for (QRadioButton* r : d->findChildren<QRadioButton*>()) {
                                     if (r->isEnabled()) ++enabled_inputs;
                                     // setChecked is used because click() has no effect on a
                                     // disabled button. Setting each one in turn moves the
                                     // selection away from where it was.
                                     if (!r->isChecked()) r->setChecked(true);
                                 }
                                 press_ok(d);
                             },
                             &boxes),
                         c.name);
                // Put back before the checks, since a failed check returns from the function at
                // once.
                search_state = SEARCH_NONE;
                if (c.fixed) {
                    QVERIFY2(enabled_inputs == 0, c.name);
                    QVERIFY2(before == settings, c.name);
                    QVERIFY(boxes.isEmpty());
                } else {
                    QVERIFY2(enabled_inputs > 0, c.name);
                    // The search and output dialogs have no fields for sizes or period, so those
                    // still hold the 20 set above and the default 2.
                    QCOMPARE(settings.row_count, 20);
                    QCOMPARE(settings.gen_count, 2);
                }
            }
        }
    }

    void about_shows_name_version_and_credits() {
        QString text;
        QVERIFY(drive(run_about_dialog, [&](QDialog* d) {
            text = control<QLabel>(d, 1010)->text();
            press_ok(d);
        }));
        // The text uses CR LF line ends. The first line is name and version, the second is empty,
        // and the credits start on the third.
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines[0], QStringLiteral("Quorvex v0.70"));
        QCOMPARE(lines[1], QString());
        QVERIFY(!lines[2].isEmpty());
        // Finds a line feed that follows anything but a carriage return, so one plain line end in
        // the text is enough to fail.
        QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    }

    // Not a check of behaviour: writes each dialog as a picture into the build folder, so that
    // its layout can be looked at.
    void grab_each_dialog() {
        struct Case {
            const char* file;
            DialogFunction open;
        };
        const Case cases[] = {
            {"dialog_about.png", run_about_dialog},
            {"dialog_rows.png", run_rows_dialog},
            {"dialog_period.png", run_period_dialog},
            {"dialog_symmetry.png", run_symmetry_dialog},
            {"dialog_translation.png", run_translation_dialog},
            {"dialog_search_settings.png", run_search_settings_dialog},
            {"dialog_output_settings.png", run_output_settings_dialog},
        };
        // The folder is relative to the directory the test runs in. mkpath also succeeds when the
        // folder is already there, so the test can be repeated.
        QDir().mkpath(QStringLiteral("dialog_pictures"));
        for (const Case& c : cases) {
            QVERIFY(drive(c.open, [&c](QDialog* d) {
                const QString path = QStringLiteral("dialog_pictures/") + c.file;
                QVERIFY(d->grab().save(path));
                // The dialog is closed with OK, which may store what it shows, so the defaults are
                // put back before the next picture.
                press(d, 1);
            }));
            reset_settings_to_defaults();
        }
    }

    // With the main window open (last, as it stays open): the toolbar follows the Period
    // dialog, the view's centre and scroll range the Rows and Columns dialog.
    void dialogs_update_the_window() {
        // The window must exist before the settings are shown in it. It stays open from here on,
        // so a test added after this one would run with it.
        open_window();
        reset_window();
        settings.view_gen = 1;
        show_generation();
        QCOMPARE(app->generation_label->text(), QStringLiteral("1"));
        // drive() passes a null parent, but here the dialog needs the main window as its parent.
        // The lambda ignores the argument and captures nothing, so it still converts to the plain
        // function pointer that drive() takes.
        QVERIFY(drive([](QWidget*) { run_period_dialog(app->frame_window); },
                      type_and_ok({{1029, QStringLiteral("1")}})));
        QCOMPARE(settings.view_gen, 0);
        // The test does not call show_generation() again, so the new text shows that the dialog
        // itself brought the toolbar up to date.
        QCOMPARE(app->generation_label->text(), QStringLiteral("0"));

        QScrollBar* rows_bar = app->view_window->verticalScrollBar();
        // Read before the dialog runs, because the bar itself is changed by it.
        const int small_range = rows_bar->maximum();
        QVERIFY(drive([](QWidget*) { run_rows_dialog(app->frame_window); },
                      type_and_ok({{1015, QStringLiteral("131")}, {40008, QStringLiteral("79")}})));
        // The centre is the middle cell counted from 0: 131 / 2 = 65 for the columns and 79 / 2 =
        // 39 for the rows. The odd number of columns gives the parity 1.
        QCOMPARE(app->centre_column, 65);
        QCOMPARE(app->centre_row, 39);
        QCOMPARE(app->column_parity, 1);
        QVERIFY(rows_bar->maximum() > small_range);
        reset_window();
    }
};

// Supplies main() with the application object the dialogs need and runs the class above. The moc
// include after it is required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(DialogsTest)
#include "test_dialogs.moc"
