// SPDX-License-Identifier: MIT
// The status strip read back from its widgets: the rule, the size and period, the motion and
// symmetry, the run state and the search's numbers, each whole inside the window, and the window
// inside the screen. The test runs itself a second time at twice the scale (QT_SCALE_FACTOR=2).
#include <QProcess>
#include <QScreen>

#include "engine/search.h"
#include "engine/search_state.h"
#include "tests/ui/window_fixture.h"
#include "ui/toolbar.h"

namespace {

const char* const CHILD_MARK = "QRV_STATUS_BAR_SCALED_RUN";

// Every field's text fits its label, the label lies inside the window's client area and no two
// labels overlap.
void expect_whole_texts() {
    QApplication::processEvents();
    QWidget* client = app->frame_window->centralWidget();
    QList<QLabel*> labels = {app->status_text};
    for (int f = 0; f < FIELD_COUNT; ++f)
        labels.append(app->frame_window->findChild<QLabel*>(
            QStringLiteral("status_") + QString::fromUtf8(status_field_name(f))));
    QList<QRect> placed;
    for (QLabel* label : labels) {
        QVERIFY(label);
        const QString text = label->text().section(QLatin1Char('\n'), 0, 0);
        const QRect in_client(label->mapTo(client, QPoint(0, 0)), label->size());
        const QString what = label->objectName() + QStringLiteral(": ") + text;
        QVERIFY2(label->isVisible(), qPrintable(what));
        QVERIFY2(client->rect().contains(in_client), qPrintable(what));
        if (label != app->status_text)
            QVERIFY2(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(text),
                     qPrintable(what));
        QVERIFY2(label->contentsRect().height() >= label->fontMetrics().height(), qPrintable(what));
        for (const QRect& other : placed) QVERIFY2(!other.intersects(in_client), qPrintable(what));
        placed.append(in_client);
    }
}

} // namespace

class StatusBarTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        open_window();
    }

    // At the scale this run was started with: the window starts inside the screen, the fields
    // say what is set and what the search does, and every text is whole.
    void texts_are_whole_at_this_scale() {
        const qreal scale = qEnvironmentVariableIsSet(CHILD_MARK) ? 2.0 : 1.0;
        QCOMPARE(app->frame_window->devicePixelRatioF(), scale);
        const QRect screen = app->frame_window->screen()->availableGeometry();
        QVERIFY2(screen.contains(app->frame_window->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 window on a %3x%4 screen")
                                .arg(app->frame_window->frameGeometry().width())
                                .arg(app->frame_window->frameGeometry().height())
                                .arg(screen.width())
                                .arg(screen.height())));

        settings.rule_string = "B36/S23";
        settings.row_count = 12;
        settings.col_count = 20;
        settings.gen_count = 3;
        settings.trans_x = 1;
        settings.trans_y = -1;
        settings.trans_flip = 1;
        settings.symmetry = SYM_MIRROR_Y;
        refresh_status_fields();
        QCOMPARE(status_field("rule"), QStringLiteral("B36/S23"));
        QCOMPARE(status_field("size"), QStringLiteral("12 × 20 × 3"));
        QCOMPARE(status_field("motion"), QStringLiteral("moves 1, -1, flip horizontal · Mirror-Y"));
        QCOMPARE(status_field("state"), QStringLiteral("editing"));
        QCOMPARE(status_field("calculations"), QStringLiteral("0 calculations"));
        expect_whole_texts();

        reset_settings_to_defaults();
        settings.row_count = settings.col_count = 5;
        settings.gen_count = 2;
        show_generation();
        press_key(Qt::Key_G, Qt::ControlModifier);
        wait_while_running();
        QTRY_COMPARE(status_line(), QStringLiteral("Object 1 found.\n"));
        // The fields follow on the strip's own timer: wait for them, not for a time.
        QTRY_COMPARE(status_field("state"), QStringLiteral("paused at object 1"));
        QTRY_COMPARE(status_field("objects"), QStringLiteral("1 object found"));
        QCOMPARE(status_field("size"), QStringLiteral("5 × 5 × 2"));
        QCOMPARE(status_field("motion"), QStringLiteral("no translation · no symmetry"));
        QTRY_COMPARE(status_field("calculations"),
                     QStringLiteral("%1 calculations")
                         .arg(QLocale().toString(qlonglong(calculations_made(active_search())))));
        QVERIFY(status_field("columns").endsWith(QStringLiteral(" of 5 columns complete")));
        expect_whole_texts();
        // A picture for a person to look at, next to the test executable.
        QVERIFY(app->frame_window->grab().save(
            QCoreApplication::applicationDirPath() +
            QStringLiteral("/window_status_scale_%1.png").arg(int(scale))));
        press_key(Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(status_field("state"), QStringLiteral("editing"));
    }

    // The same checks in a second run of this program at twice the scale.
    void texts_are_whole_at_twice_the_scale() {
        if (qEnvironmentVariableIsSet(CHILD_MARK)) QSKIP("this is the scaled run");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromUtf8(CHILD_MARK), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("texts_are_whole_at_this_scale")});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(-1)); // however long a slow machine takes
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : StatusBarTest::texts_are_whole_at_this_"
                                                "scale()")),
                 qPrintable(output));
    }
};

QTEST_MAIN(StatusBarTest)
#include "test_status_bar.moc"
