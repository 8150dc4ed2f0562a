// Start-up, closing, Comm Default and the flow-control list as the program wires them: with the port link
// behind the keep-open box, the window's own closing and its focus tracking. What the handler does with its
// view alone is in tst_linesettings.

// platform
#include "platform/comm/serialcomm.h"
#include "platform/controls/combolist.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/pane/textpane.h"

// app
#include "app/frmserial.h"
#include "app/windowtexts.h"

// support
#include "support/programrig.h"
#include "support/testpty.h"

// Qt
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

// std
#include <memory>

// system
#include <sys/stat.h>

using qv::ScriptedDialogs;
using Pty = qv::test::TestPty;

namespace
{

// Relative to the rig's scratch folder, where both the tests and the started program find the
// file.
const QString kCfg = QStringLiteral("Serial.cfg");
const QColor kLightGreen(0, 255, 0);
const QColor kBrightWhite(255, 255, 255);
// List indices in the order of the file's digits: port, baud rate, data bits, parity, stop bits,
// flow control. They match 0512000 without its last digit, which belongs to the keep-open check
// box and has no list.
const QList<int> kDefaults{0, 5, 1, 2, 0, 0};

} // namespace

// Runs the whole window against a scratch Serial.cfg and scripted message boxes. A test first
// prepares the file and the QUORVANE_ variables that map port names to paths, then calls start(),
// because the saved setup is restored and a kept-open port is opened during start-up. Afterwards
// it compares the lists, the link state, the recorded dialogs and the bytes on disk, often once
// more after closing the window.
class TestLineSettingsProgram : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keepOpenRestoredOnTheParallelPort();
    void keepOpenRestoredOnASerialPort();
    void keepOpenThatCannotOpenFallsBack_data();
    void keepOpenThatCannotOpenFallsBack();
    void keepOpenThatCannotOpenKeepsTheFileUntilAChangeIsSaved();

    void commDefaultLeavesKeepOpen_data();
    void commDefaultLeavesKeepOpen();
    void closingAsksAndSaves_data();
    void closingAsksAndSaves();
    void closingTellsOfAFailedWrite();
    void closingCountsTheCheckBox();

    void flowControlListRefusesTheFocus_data();
    void flowControlListRefusesTheFocus();

private:
    // Whatever start-up should see must be in place before this call: file content, port variables
    // and the onShow hook.
    void start(bool show);
    [[nodiscard]] QList<int> selected() const;
    void verifyLocked(bool locked) const;
    [[nodiscard]] QByteArray cfg() const { return rig_->scratch().read(kCfg); }

    // Owns the window, the scratch folder and the scripted dialogs. References taken from it, such
    // as w in the tests, end with it.
    std::unique_ptr<ProgramRig> rig_;
    // Points into rig_, so it is good only from init() to cleanup().
    ScriptedDialogs* dialogs_ = nullptr;
};

void TestLineSettingsProgram::init()
{
    rig_ = std::make_unique<ProgramRig>();
    QVERIFY(rig_->isValid());
    // Gives the ports paths that cannot be opened, so a test never reaches a real device. A test
    // that needs a working port sets its variable after this; the missing-port rows rely on it as
    // it stands.
    rig_->portsNowhere();
    dialogs_ = &rig_->dialogs();
}

void TestLineSettingsProgram::cleanup()
{
    // Destroys the old rig before the next init() builds one. Assigning in init() alone would
    // construct the new rig while the old window still existed.
    rig_.reset();
}

void TestLineSettingsProgram::start(bool show)
{
    rig_->start(show);
    // Focus checks need an active window, since QApplication::focusWidget() answers for the active
    // window. A window that is not shown never becomes active, so there is nothing to wait for
    // then.
    if (show)
        QVERIFY(QTest::qWaitForWindowActive(&rig_->w()));
}

QList<int> TestLineSettingsProgram::selected() const
{
    // Built from settingLists(), so the result can be read next to the file: 2911131 gives {2, 9,
    // 1, 1, 1, 3}, and the final 1 is checked through Check1.
    QList<int> indices;
    for (qv::ComboList* list : rig_->w().settingLists())
        indices << list->currentIndex();
    return indices;
}

// Locked means disabled and light green, unlocked means enabled and white. Both are checked on
// each list, so a list that changes only its colour or only its enabled state fails.
void TestLineSettingsProgram::verifyLocked(bool locked) const
{
    for (qv::ComboList* list : rig_->w().settingLists()) {
        QVERIFY2(list->isEnabled() != locked, qPrintable(list->objectName()));
        QCOMPARE(list->backColor(), locked ? kLightGreen : kBrightWhite);
    }
}

void TestLineSettingsProgram::keepOpenRestoredOnTheParallelPort()
{
    const QString printer = rig_->scratch().filePath(QStringLiteral("printer.out"));
    // The printer is a plain file that does not exist yet; opening the link has to create it,
    // which is checked below.
    qputenv("QUORVANE_LPT1", QFile::encodeName(printer));
    QVERIFY(rig_->scratch().write(kCfg, "2911131"));

    // The window stays hidden here: restoring the link must not depend on the window being shown.
    start(false);
    qv::FrmSerial& w = rig_->w();
    QCOMPARE(dialogs_->records.size(), 0);
    QCOMPARE(selected(), (QList<int>{2, 9, 1, 1, 1, 3}));
    // The displayed text is compared with its padding, so the run of blanks before the letter
    // counts too.
    QCOMPARE(w.Combo4->currentText(), QStringLiteral("홀수               O"));
    QVERIFY(w.Check1->isChecked());
    verifyLocked(true);
    QCOMPARE(w.state().linkOpen, 1);
    QVERIFY(w.state().linkFile && w.state().linkFile->isOpen());
    QVERIFY(QFileInfo(printer).isFile());
    // Restoring must not rewrite the file.
    QCOMPARE(cfg(), QByteArray("2911131"));
}

void TestLineSettingsProgram::keepOpenRestoredOnASerialPort()
{
    // A pseudo-terminal plays COM1. It has to outlive the window's use of the port, so it is a
    // local of the test.
    Pty pty;
    QVERIFY(pty.isValid());
    qputenv("QUORVANE_COM1", QFile::encodeName(pty.path()));
    QVERIFY(rig_->scratch().write(kCfg, "0912001"));

    start(true);
    qv::FrmSerial& w = rig_->w();
    QCOMPARE(dialogs_->records.size(), 0);
    QVERIFY(w.Check1->isChecked());
    verifyLocked(true);
    QCOMPARE(w.state().linkOpen, 1);
    QVERIFY(w.MSComm1->portOpen());
    // The file has data bits before parity, the port string has them the other way round. From
    // 0912001, baud index 9 gives 115200, data bits index 1 gives 8, parity index 2 gives N and
    // stop bits index 0 gives 1.
    QCOMPARE(w.MSComm1->settings(), QStringLiteral("115200,N,8,1"));
    QCOMPARE(cfg(), QByteArray("0912001"));
}

// The rows without a FIFO use the paths set by portsNowhere(). The port column is the name the
// message must show, and it has to agree with the first digit: 2 is LPT1, 0 is COM1, 1 is COM2.
void TestLineSettingsProgram::keepOpenThatCannotOpenFallsBack_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("fifo");

    QTest::newRow("LPT1 in a missing folder") << QByteArray("2911131") << "LPT1" << false;
    // Opening a FIFO for writing normally waits until a reader appears. Start-up must report a
    // failure here instead of hanging.
    QTest::newRow("LPT1 FIFO without a reader") << QByteArray("2911131") << "LPT1" << true;
    QTest::newRow("COM1 missing") << QByteArray("0512001") << "COM1" << false;
    // The CR LF shows that the file is kept byte for byte, not rewritten with the same digits.
    QTest::newRow("COM2 missing") << QByteArray("1711031\r\n") << "COM2" << false;
}

void TestLineSettingsProgram::keepOpenThatCannotOpenFallsBack()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, port);
    QFETCH(bool, fifo);
    if (fifo) {
        const QString path = rig_->scratch().filePath(QStringLiteral("lpt.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        qputenv("QUORVANE_LPT1", QFile::encodeName(path));
    }
    QVERIFY(rig_->scratch().write(kCfg, content));
    // Starts as true so that the check below also fails when the hook never runs.
    bool visibleDuringMessage = true;
    // Runs inside start(), while the message is being shown, which is the only moment at which the
    // window can be seen to be still hidden.
    dialogs_->onShow = [&](const ScriptedDialogs::Record&) { visibleDuringMessage = rig_->w().isVisible(); };

    start(true);
    qv::FrmSerial& w = rig_->w();
    // One message for one failed open; falling back to the defaults must not try the port again.
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(dialogs_->records.first().text,
             port + QStringLiteral(" 포트를 열 수 없습니다. 포트를 바꾸고 다시 시도하시오."));
    QCOMPARE(dialogs_->records.first().title, QStringLiteral("오류"));
    QVERIFY(!visibleDuringMessage); // shown before the window is
    QVERIFY(w.isVisible());
    QVERIFY(!w.Check1->isChecked());
    QCOMPARE(selected(), kDefaults);
    verifyLocked(false);
    QCOMPARE(w.state().linkOpen, 0);
    // The values used for comparison at closing are the defaults, not those of the file: with
    // 2911131 on disk savedPort is 0, not 2. Otherwise closing an untouched window would ask
    // whether to save.
    QCOMPARE(w.state().savedKeepOpen, 0);
    QCOMPARE(w.state().savedPort, 0);
    // The saved setup stays in the file for the day the device is back.
    QCOMPARE(cfg(), content);
    // The failed open could not move the focus into the hidden window: the output pane has it.
    QCOMPARE(QApplication::focusWidget(), w.OutputTextBox);

    // Closing compares with the defaults the window started with: nothing changed, nothing asked.
    w.close();
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(cfg(), content);
}

void TestLineSettingsProgram::keepOpenThatCannotOpenKeepsTheFileUntilAChangeIsSaved()
{
    QVERIFY(rig_->scratch().write(kCfg, "1911031")); // keep-open on COM2 at 115200, COM2 unplugged
    start(true);
    qv::FrmSerial& w = rig_->w();
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(selected(), kDefaults);
    QCOMPARE(cfg(), QByteArray("1911031"));

    // A change the user confirms at closing is what rewrites the file.
    w.Combo2->setCurrentIndex(7);
    // The answer is set before close(), because the question is asked and answered while close()
    // runs.
    dialogs_->answerButton(qv::MsgNo);
    w.close();
    // The first record is the failed open, the second the question.
    QCOMPARE(dialogs_->records.size(), 2);
    QCOMPARE(dialogs_->records.last().text, QStringLiteral("통신상태가 변경되었습니다. 저장하시겠습니까?"));
    QCOMPARE(cfg(), QByteArray("1911031"));

    // Ends the program but keeps the scratch folder and the dialogs, so the second run starts from
    // the same 1911031 and falls back again.
    rig_->end();
    dialogs_->records.clear();
    start(true);
    rig_->w().Combo2->setCurrentIndex(7);
    dialogs_->answerButton(qv::MsgYes);
    rig_->w().close();
    // The defaults with baud index 7 and keep-open off. Nothing of the old 1911031 is merged in,
    // neither its port nor its flow control.
    QCOMPARE(cfg(), QByteArray("0712000"));
}

void TestLineSettingsProgram::commDefaultLeavesKeepOpen_data()
{
    QTest::addColumn<bool>("inputPane"); // the pane clicked last before Comm Default
    QTest::newRow("output pane focused last") << false;
    QTest::newRow("input pane focused last") << true;
}

void TestLineSettingsProgram::commDefaultLeavesKeepOpen()
{
    QFETCH(bool, inputPane);
    Pty pty;
    QVERIFY(pty.isValid());
    qputenv("QUORVANE_COM1", QFile::encodeName(pty.path()));
    QVERIFY(rig_->scratch().write(kCfg, "0512001"));
    start(true);
    qv::FrmSerial& w = rig_->w();
    QCOMPARE(w.state().linkOpen, 1);
    if (inputPane)
        QTest::mouseClick(w.InputTextBox->viewport(), Qt::LeftButton);
    // 1 stands for the output pane, which has the focus after start-up, and 2 for the input pane.
    QCOMPARE(w.state().focusPane, inputPane ? 2 : 1);

    // One click has to untick the box, close the port, unlock the lists and select the default
    // line, and then give the focus back to the pane used last.
    QTest::mouseClick(w.cmdCommDefault, Qt::LeftButton);
    QVERIFY(!w.Check1->isChecked());
    QCOMPARE(w.state().linkOpen, 0);
    QVERIFY(!w.MSComm1->portOpen());
    verifyLocked(false);
    // Not kDefaults: the button selects baud index 6, 19200, while the start-up defaults have
    // index 5.
    QCOMPARE(selected(), (QList<int>{0, 6, 1, 2, 0, 0}));
    QCOMPARE(w.Combo2->currentText(), QStringLiteral("19200"));
    QCOMPARE(QApplication::focusWidget(),
             inputPane ? static_cast<QWidget*>(w.InputTextBox) : static_cast<QWidget*>(w.OutputTextBox));
    QCOMPARE(cfg(), QByteArray("0512001")); // nothing written
    // Still the value from the file. The gap between 5 here and the selected 6 is what makes
    // closing ask.
    QCOMPARE(w.state().savedBaud, 5);
    QCOMPARE(dialogs_->records.size(), 0);

    // The new selection is a change at closing: baud rate and keep-open.
    dialogs_->answerButton(qv::MsgYes);
    w.close();
    QCOMPARE(dialogs_->records.size(), 1);
    // Against 0512001 the second digit went from 5 to 6 and the last from 1 to 0.
    QCOMPARE(cfg(), QByteArray("0612000"));
}

void TestLineSettingsProgram::closingAsksAndSaves_data()
{
    QTest::addColumn<QList<int>>("lists");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("expected");

    // Only the last line counts, so the window starts with 0, 5, 1, 2, 0, 0. The first line tells
    // the outcomes apart: Yes leaves seven digits and nothing else, No leaves both lines.
    const QByteArray original("1111111\r\n0512000");
    // Only the data bits differ from the start, 0 instead of 1. A single changed list must be
    // enough for the question.
    QTest::newRow("one list, Yes") << QList<int>{0, 5, 0, 2, 0, 0} << qv::MsgYes << QByteArray("0502000");
    QTest::newRow("one list, No") << QList<int>{0, 5, 0, 2, 0, 0} << qv::MsgNo << original;
    // Each of the six indices differs from the starting selection, so a list left out of the
    // saving would show in the expected digits.
    QTest::newRow("every list, Yes") << QList<int>{2, 9, 0, 1, 1, 3} << qv::MsgYes << QByteArray("2901130");
    QTest::newRow("every list, No") << QList<int>{2, 9, 0, 1, 1, 3} << qv::MsgNo << original;
}

void TestLineSettingsProgram::closingAsksAndSaves()
{
    QFETCH(QList<int>, lists);
    QFETCH(int, answer);
    QFETCH(QByteArray, expected);
    QVERIFY(rig_->scratch().write(kCfg, "1111111\r\n0512000"));
    start(true);
    qv::FrmSerial& w = rig_->w();
    const auto combos = w.settingLists();
    for (qsizetype i = 0; i < lists.size(); ++i)
        combos[static_cast<std::size_t>(i)]->setCurrentIndex(lists[i]);

    dialogs_->answerButton(answer);
    w.close();
    QCOMPARE(dialogs_->records.size(), 1);
    const ScriptedDialogs::Record& r = dialogs_->records.first();
    QCOMPARE(r.text, QStringLiteral("통신상태가 변경되었습니다. 저장하시겠습니까?"));
    // The question carries the window's caption, unlike the error messages, which have a title of
    // their own.
    QCOMPARE(r.title, qv::WindowTexts::caption());
    QCOMPARE(r.buttons, qv::MsgButtons::YesNo);
    QCOMPARE(r.icon, qv::MsgIcon::Question);
    QCOMPARE(cfg(), expected);
    QVERIFY(!w.isVisible());
}

void TestLineSettingsProgram::closingTellsOfAFailedWrite()
{
    start(true);
    qv::FrmSerial& w = rig_->w();
    // Moves the baud rate away from its default, so that closing has something to save.
    w.Combo2->setCurrentIndex(0);
    QVERIFY(QFile::remove(rig_->scratch().filePath(kCfg)));
    // Puts a folder with content where the file was. Neither writing to it nor renaming a file
    // over it can succeed, whatever rights the test runs with.
    QVERIFY(QDir().mkpath(rig_->scratch().filePath(kCfg + QStringLiteral("/inside"))));

    dialogs_->answerButton(qv::MsgYes);
    w.close();
    // The question first, then the message about the failed write.
    QCOMPARE(dialogs_->records.size(), 2);
    QCOMPARE(dialogs_->records.at(1).text, QStringLiteral("Serial.cfg 파일을 저장할 수 없습니다."));
    QCOMPARE(dialogs_->records.at(1).title, QStringLiteral("오류"));
    QCOMPARE(dialogs_->records.at(1).buttons, qv::MsgButtons::Ok);
    // The window closes anyway.
    QVERIFY(!w.isVisible());
    // Hiding alone is not enough: the window must have finished unloading despite the error.
    QVERIFY(w.unloaded());
    QVERIFY(QFileInfo::exists(rig_->scratch().filePath(kCfg + QStringLiteral("/inside"))));
}

void TestLineSettingsProgram::closingCountsTheCheckBox()
{
    // The port must be openable, or the click below could not leave the link open.
    qputenv("QUORVANE_LPT1", QFile::encodeName(rig_->scratch().filePath(QStringLiteral("printer.out"))));
    QVERIFY(rig_->scratch().write(kCfg, "2911130"));
    start(true);
    qv::FrmSerial& w = rig_->w();
    // Ticking the box opens the link at once; no list is touched, so the box is the only change.
    QTest::mouseClick(w.Check1, Qt::LeftButton);
    QCOMPARE(w.state().linkOpen, 1);

    dialogs_->answerButton(qv::MsgYes);
    w.close();
    QCOMPARE(dialogs_->records.size(), 1);
    // Only the seventh digit changes, from 0 to 1.
    QCOMPARE(cfg(), QByteArray("2911131"));
}

// The three ways cover the mouse and both neighbours in the tab order, stop bits before the list
// and the check box after it.
void TestLineSettingsProgram::flowControlListRefusesTheFocus_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("Tab from the stop bits") << "tab";
    QTest::newRow("Shift+Tab from the check box") << "backtab";
}

void TestLineSettingsProgram::flowControlListRefusesTheFocus()
{
    QFETCH(QString, how);
    start(true);
    qv::FrmSerial& w = rig_->w();

    // The second round shows that the refusal is not a one-time message and that the first one
    // left the window in a state from which the list can be reached again.
    for (int round = 1; round <= 2; ++round) {
        if (how == QLatin1String("click")) {
            QTest::mouseClick(w.Combo6, Qt::LeftButton);
        } else if (how == QLatin1String("tab")) {
            w.Combo5->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(w.Combo5, Qt::Key_Tab);
        } else {
            w.Check1->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(w.Check1, Qt::Key_Backtab, Qt::ShiftModifier);
        }
        QCOMPARE(dialogs_->records.size(), round); // every time the list is reached
        const ScriptedDialogs::Record& r = dialogs_->records.last();
        QCOMPARE(r.text, QStringLiteral("현재 설정되지 않습니다. "));
        QCOMPARE(r.title, QString()); // the application's title
        QCOMPARE(r.buttons, qv::MsgButtons::Ok);
        QCOMPARE(r.icon, qv::MsgIcon::None);
        // The focus goes to the output pane, not back to the control it came from.
        QCOMPARE(QApplication::focusWidget(), w.OutputTextBox);
        QCOMPARE(w.state().focusPane, 1);
        QVERIFY(!w.Combo6->view()->isVisible()); // the list did not open
        QCOMPARE(w.Combo6->currentIndex(), 0);
    }

    // Turning the wheel over it does not change it either.
    QWheelEvent wheel(QPointF(5, 5), w.Combo6->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent straight to the list, without focus or a click. The angle of -120 is one notch down,
    // which would take an ordinary combo box from index 0 to 1; a notch up could not show a change
    // at index 0.
    QApplication::sendEvent(w.Combo6, &wheel);
    QCOMPARE(w.Combo6->currentIndex(), 0);
}

// Creates a QApplication, which the widgets need. The moc include below is required because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestLineSettingsProgram)
#include "tst_linesettingsprogram.moc"
