// A failed transfer ends the program, and the upper pane's script is kept in a recovery file only when it
// holds what no file holds: a script loaded from the data folder and left as it was, or saved since, leaves
// no file behind; one typed into, or one that was being sent, does. The device vanishes in keep-open mode,
// idle or during a send; the user's part is played with clicks and keys on the window.

// platform
#include "platform/controls/filelistbox.h"
#include "platform/pane/textpane.h"

// faults
#include "faults/farend.h"

// support
#include "support/programrig.h"

// Qt
#include <QListWidgetItem>

using namespace qv;

class TestRecoveryFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keptOnlyWhenNoFileHoldsIt_data();
    void keptOnlyWhenNoFileHoldsIt();
};

void TestRecoveryFile::initTestCase()
{
    QVERIFY(QApplication::quitOnLastWindowClosed());
}

void TestRecoveryFile::keptOnlyWhenNoFileHoldsIt_data()
{
    QTest::addColumn<QStringList>("steps"); // what the user does before the device goes, in order
    QTest::addColumn<bool>("kept");

    const QString load = QStringLiteral("load");   // a double click on a sample script
    const QString type = QStringLiteral("type");   // keys typed at the end of the upper pane
    const QString save = QStringLiteral("save");   // Save into the data folder
    const QString print = QStringLiteral("print"); // Printing; the device goes during the send

    QTest::newRow("nothing in the pane") << QStringList() << false;
    QTest::newRow("loaded, unchanged") << QStringList{load} << false;
    QTest::newRow("loaded, then typed into") << QStringList{load, type} << true;
    QTest::newRow("typed") << QStringList{type} << true;
    QTest::newRow("typed, then saved") << QStringList{type, save} << false;
    QTest::newRow("typed, saved, typed again") << QStringList{type, save, type} << true;
    QTest::newRow("loaded, unchanged, being sent") << QStringList{load, print} << true;
}

void TestRecoveryFile::keptOnlyWhenNoFileHoldsIt()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, kept);

    FarEnd far;
    QVERIFY(far.isValid());
    qputenv("QUORVANE_COM1", QFile::encodeName(far.path()));
    ProgramRig rig;
    QVERIFY(rig.isValid());
    QVERIFY(rig.writeSettings("0512001")); // COM1 in keep-open mode
    rig.start();
    FrmSerial& w = rig.w();
    QVERIFY(w.isVisible());
    QCOMPARE(w.state().linkOpen, 1);
    far.startDraining();
    const QDir data(rig.filePath(WindowTexts::dataFolderName()));
    const QStringList recovery{QStringLiteral("복구-*.txt")};

    bool printing = false;
    for (const QString& step : std::as_const(steps)) {
        if (step == QLatin1String("load")) {
            const QList<QListWidgetItem*> found =
                w.File1->findItems(QStringLiteral("용지 자르기.txt"), Qt::MatchExactly);
            QCOMPARE(found.size(), 1);
            const QPoint at = w.File1->visualItemRect(found.first()).center();
            QTest::mouseClick(w.File1->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(w.File1->viewport(), Qt::LeftButton, {}, at);
            QVERIFY(w.OutputTextBox->textLength() > 0);
        } else if (step == QLatin1String("type")) {
            QTest::mouseClick(w.OutputTextBox->viewport(), Qt::LeftButton);
            QTest::keyClick(w.OutputTextBox, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(w.OutputTextBox, QStringLiteral(" 1b 40"));
        } else if (step == QLatin1String("save")) {
            QTest::mouseClick(w.OutputTextBox->viewport(), Qt::LeftButton);
            rig.dialogs().answerFile(data.filePath(QStringLiteral("mine.txt")));
            QTest::mouseClick(w.TextSave, Qt::LeftButton);
            QVERIFY(QFile::exists(data.filePath(QStringLiteral("mine.txt"))));
        } else {
            printing = true;
        }
    }
    const QString script = w.OutputTextBox->text();

    std::function<void()> scenario;
    if (printing) {
        rig.atProgress(1, [&] {
            rig.markFault();
            far.vanish();
        });
        scenario = [&] { QTest::mouseClick(w.cmdPrinting, Qt::LeftButton); };
    } else {
        scenario = [&] {
            rig.markFault();
            far.vanish();
        };
    }
    QCOMPARE(rig.runToEnd(scenario, 5000), 0);
    QVERIFY(w.unloaded());
    // The save dialog, when there was one, then the abort's message.
    QVERIFY2(!rig.dialogs().records.isEmpty() && ProgramRig::abortCode(rig.dialogs().records.last().text) > 0,
             qPrintable(rig.shown()));

    const QStringList files = data.entryList(recovery, QDir::Files);
    if (!kept) {
        QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
        QVERIFY(QDir(rig.filePath(QString())).entryList(recovery, QDir::Files).isEmpty());
        return;
    }
    QCOMPARE(files.size(), 1);
    TextPane probe;
    QCOMPARE(probe.loadFile(data.filePath(files.first()), 1), 0);
    QCOMPARE(probe.text(), script);
}

QTEST_MAIN(TestRecoveryFile)
#include "tst_recoveryfile.moc"
