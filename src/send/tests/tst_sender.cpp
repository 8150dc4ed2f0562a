// The send, feed, Stop and self-test through the whole window: a pseudo-terminal stands behind COM1 and
// a plain file behind LPT1.

// platform
#include "platform/comm/serialcomm.h"
#include "platform/controls/combolist.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/errorcodes.h"
#include "platform/intervaltimer.h"
#include "platform/pane/linebreaks.h"
#include "platform/pane/textpane.h"

// script
#include "script/testscript.h"

// app
#include "app/frmserial.h"

// send
#include "send/sender.h"

// program
#include "program/program.h"

// support
#include "support/programrig.h"
#include "support/testpty.h"

// Qt
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTimer>
#include <QtTest>

// std
#include <cerrno>
#include <functional>
#include <memory>

// system
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace qv;

namespace
{

// Drives the real window with clicks and compares what reached the line, which controls were
// locked, what the progress bar showed and where the focus ended. A Printing or Feeding click runs
// its handler to the end before it returns, so a test looks inside a running send through a zero
// timer queued beforehand or through atProgress(); both fire when the walk yields. init() gives
// each test a new program and pseudo-terminal, and cleanup() takes them down again. LockRecorder
// supplies the order of control changes, which the final state cannot show.
const QColor kLightGreen(0, 255, 0);

// The line's other end; whatever arrives is drained into `received` by the event loop.
class Pty : public qv::test::TestPty
{
public:
    // Draining starts only when the pair could be opened; init() checks ok() before a test relies
    // on it.
    Pty() : TestPty(NonBlockingMaster)
    {
        if (ok())
            startDraining();
    }
};

// Records, in order, every enabled or read-only change of the transfer lock's controls, with the values of
// `sending` and of the Stop button's caption at that moment: the order of the lock's rows shows in it.
class LockRecorder : public QObject
{
public:
    // A snapshot by value, since the form goes on changing. While locking, `sending` and the
    // caption place a change between two rows: sending 1 with the caption "Feeding" means after
    // row 1 and before row 5.
    struct Change {
        QString name;
        int sending;
        QString feedCaption;
    };

    // cmdFeeding is not watched: the lock changes its caption and leaves it enabled, so it shows
    // up through feedCaption instead.
    explicit LockRecorder(FrmSerial& form) : form_(form)
    {
        QList<QWidget*> widgets{form.OutputTextBox,  form.cmdPrinting, form.cmdClear,
                                form.cmdCommDefault, form.TextSave,    form.Check1,
                                form.Dir1,           form.File1,       form.InputTextBox};
        for (ComboList* list : form.settingLists())
            widgets << list;
        for (QWidget* w : widgets)
            w->installEventFilter(this);
        // A QAction is no widget and gets no EnabledChange event, so its changed() signal stands
        // in. That signal also fires for other properties of the action, such as its text.
        QObject::connect(form.mnuTEST[0], &QAction::changed, this,
                         [this] { record(QStringLiteral("mnuTEST")); });
    }

    QList<Change> changes;

    [[nodiscard]] QStringList names() const
    {
        QStringList list;
        for (const Change& c : changes)
            list << c.name;
        return list;
    }
    [[nodiscard]] const Change* find(const QString& name) const
    {
        for (const Change& c : changes)
            if (c.name == name)
                return &c;
        return nullptr;
    }

protected:
    // Qt sends these events after the state has changed. The pane is locked as read-only and stays
    // enabled, so ReadOnlyChange is the event that reports it. Returning false passes the event
    // on, so that watching does not alter how the control behaves.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ReadOnlyChange)
            record(watched->objectName());
        return false;
    }

private:
    void record(const QString& name)
    {
        changes.append({name, form_.state().sending, form_.cmdFeeding->text()});
    }
    FrmSerial& form_;
};

// fromHex skips characters that are not hex digits, so "1B 40" and "1B40" give the same two bytes.
QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

} // namespace

// The state below is per test. The helpers use QVERIFY and QCOMPARE, which on failure return from
// the helper alone: the test is marked as failed, yet its remaining lines still run.
class TestSender : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bytesOnTheWire_data();
    void bytesOnTheWire();
    void aDataFileGoesOutAsItsBytes_data();
    void aDataFileGoesOutAsItsBytes();
    void progressBar();
    void shorterSendKeepsTheLastValueUntilTheWalkMovesIt();
    void waitingResetTickDuringTheNextSend();
    void progressOnALongScript_data();
    void progressOnALongScript();
    void lockSeenFromInsideTheWalk_data();
    void lockSeenFromInsideTheWalk();
    void stopDuringASend_data();
    void stopDuringASend();
    void emptyPane();
    void portFailsToOpen_data();
    void portFailsToOpen();
    void keepOpenMode_data();
    void keepOpenMode();
    void feed_data();
    void feed();
    void noSendInsideAFeedThatWaits();
    void unclosedQuote_data();
    void unclosedQuote();
    void selfTest_data();
    void selfTest();
    void failingWriteAborts();
    void deviceGoneMidSendAborts();
    void closingTheWindowDuringASend_data();
    void closingTheWindowDuringASend();

private:
    FrmSerial& w() { return rig_->w(); }
    void selectPort(const QString& port);
    void tickKeepOpen();
    // Everything the link put out so far: the pty's bytes, or the LPT1 file.
    QByteArray received(const QString& port);
    // Runs `action` inside the walk's yield that follows the pass which set the progress bar to `value` or
    // beyond (a long script moves the bar a pixel at a time).
    void atProgress(int value, std::function<void()> action);
    void verifyLocked(bool keepOpen);
    void verifyRestored(bool keepOpen);

    // Declared before rig_, so that even without cleanup() the program would be destroyed first
    // and its line after it.
    std::unique_ptr<Pty> pty_;
    std::unique_ptr<ProgramRig> rig_;
    // Owned by rig_; valid from init() until cleanup() resets the rig.
    ScriptedDialogs* dialogs_ = nullptr;
    QString lptPath_;
    // The pending atProgress() connection. There is one at a time, since a new call cuts the old
    // one.
    QMetaObject::Connection hook_;
};

void TestSender::initTestCase()
{
    // Closing the window inside a test must not end the test's own event handling.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void TestSender::init()
{
    rig_ = std::make_unique<ProgramRig>();
    QVERIFY(rig_->isValid());
    pty_ = std::make_unique<Pty>();
    QVERIFY(pty_->ok());
    // The two variables name the devices behind COM1 and LPT1. They take effect when a link opens,
    // not just at start: several tests point one elsewhere after init() and expect the next open
    // to follow.
    qputenv("QUORVANE_COM1", pty_->path().toLocal8Bit());
    lptPath_ = rig_->filePath(QStringLiteral("lpt1.out"));
    qputenv("QUORVANE_LPT1", lptPath_.toLocal8Bit());
    dialogs_ = &rig_->dialogs();
    rig_->start();
    // The focus checks need this: QApplication::focusWidget() is null while no widget of the
    // program has the focus, as when its window is not active.
    QVERIFY(QTest::qWaitForWindowActive(&w()));
    QCOMPARE(w().Combo1->currentText(), QStringLiteral("COM1"));
    QCOMPARE(w().state().linkOpen, 0);
}

void TestSender::cleanup()
{
    // A hook whose value was never reached is still connected here. It is cut before the teardown
    // could move the bar and queue its action.
    QObject::disconnect(hook_);
    // The program goes before its line.
    rig_.reset();
    pty_.reset();
}

void TestSender::selectPort(const QString& port)
{
    const int index = w().Combo1->findText(port);
    QVERIFY(index >= 0);
    w().Combo1->setCurrentIndex(index);
}

// Ticking opens the link at once and leaves it open, so the port has to be chosen before. From
// then on the setting lists are disabled, with or without a send.
void TestSender::tickKeepOpen()
{
    QTest::mouseClick(w().Check1, Qt::LeftButton);
    QVERIFY(w().Check1->isChecked());
    QCOMPARE(w().state().linkOpen, 1);
}

// For COM1 the result grows over the whole test: a send of "11" and then one of "22 33" give 11 22
// 33. The drain picks up what the event loop has not yet collected. An LPT1 file that cannot be
// opened counts as no bytes.
QByteArray TestSender::received(const QString& port)
{
    if (port == QLatin1String("LPT1")) {
        QFile file(lptPath_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    pty_->drain();
    return pty_->received;
}

// The action is queued with a zero timer instead of being called from valueChanged, so it runs in
// the yield and not in the middle of the pass that moved the bar. It fires once, at the first
// value at or above the limit. If the bar does not get there the action does not run, so a test
// has to check its effect. Locals it captures by reference must live until the send returns.
void TestSender::atProgress(int value, std::function<void()> action)
{
    QObject::disconnect(hook_);
    hook_ = connect(w().OutputProgressBar, &QProgressBar::valueChanged, this, [this, value, action](int v) {
        if (v < value)
            return;
        QObject::disconnect(hook_);
        QTimer::singleShot(0, this, action);
    });
}

// What holds between setTransferLock(true) and the end of the walk. The lists are disabled in both
// modes, by the send or already by the open link; their colour tells which.
void TestSender::verifyLocked(bool keepOpen)
{
    FrmSerial& f = w();
    QCOMPARE(f.state().sending, 1);
    QVERIFY(!f.mnuTEST[0]->isEnabled());
    QVERIFY(f.OutputTextBox->locked());
    QVERIFY(f.OutputTextBox->isEnabled());
    QVERIFY(!f.cmdPrinting->isEnabled());
    QCOMPARE(f.cmdFeeding->text(), QStringLiteral("Stop"));
    // This button has to stay clickable during the lock, since it is the one that stops the walk.
    QVERIFY(f.cmdFeeding->isEnabled());
    QVERIFY(!f.cmdClear->isEnabled());
    QVERIFY(!f.cmdCommDefault->isEnabled());
    QVERIFY(!f.TextSave->isEnabled());
    for (ComboList* list : f.settingLists()) {
        QVERIFY(!list->isEnabled());
        // The send disables the lists but never colours them; keep-open mode made them light green.
        QCOMPARE(list->backColor() == kLightGreen, keepOpen);
    }
    QVERIFY(!f.Check1->isEnabled());
    QVERIFY(!f.Dir1->isEnabled());
    QVERIFY(!f.File1->isEnabled());
    QVERIFY(!f.InputTextBox->isEnabled());
    QVERIFY(rig_->program().sender().walkRunning());
}

// In keep-open mode "restored" means the state before the send, not a free window: the link stays
// open, and the lists stay disabled and green.
void TestSender::verifyRestored(bool keepOpen)
{
    FrmSerial& f = w();
    QCOMPARE(f.state().sending, 0);
    QVERIFY(f.mnuTEST[0]->isEnabled());
    QVERIFY(!f.OutputTextBox->locked());
    QVERIFY(f.cmdPrinting->isEnabled());
    QCOMPARE(f.cmdFeeding->text(), QStringLiteral("Feeding"));
    QVERIFY(f.cmdFeeding->isEnabled());
    QVERIFY(f.cmdClear->isEnabled());
    QVERIFY(f.cmdCommDefault->isEnabled());
    QVERIFY(f.TextSave->isEnabled());
    for (ComboList* list : f.settingLists()) {
        QCOMPARE(list->isEnabled(), !keepOpen);
        QCOMPARE(list->backColor() == kLightGreen, keepOpen);
    }
    QVERIFY(f.Check1->isEnabled());
    QCOMPARE(f.Check1->isChecked(), keepOpen);
    QVERIFY(f.Dir1->isEnabled());
    QVERIFY(f.File1->isEnabled());
    QVERIFY(f.InputTextBox->isEnabled());
    QCOMPARE(f.state().linkOpen, keepOpen ? 1 : 0);
    // focusPane stays 1 once the handler has focused OutputTextBox, even after the focus itself
    // has moved on to a button or to Combo1.
    QCOMPARE(f.state().focusPane, 1);
    QVERIFY(!rig_->program().sender().walkRunning());
}

void TestSender::bytesOnTheWire_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("bytes");

    for (const char* port : {"COM1", "LPT1"}) {
        const auto row = [port](const char* name, const QString& script, const QByteArray& bytes) {
            QTest::addRow("%s %s", port, name) << QString::fromLatin1(port) << script << bytes;
        };
        // Commas and blanks are skipped even between the digits of a pair: 4 and 1 still join to
        // 41. The x is skipped as well, and the last 7 finds no partner and is not sent.
        row("worked example", QStringLiteral("1b,40 \"AB\" 0A 4 1 x7"), hex("1B 40 41 42 0A 41"));
        row("korean text in CP949", QStringLiteral("\"시리얼 통신\""),
            hex("BD C3 B8 AE BE F3 20 C5 EB BD C5"));
        // The character is two UTF-16 units in a QString but one character to the conversion, so a
        // single 3F comes out.
        row("a character without a CP949 form goes as ?", QStringLiteral("\"A\U0001F600B\""),
            hex("41 3F 42"));
        row("empty text adds nothing", QStringLiteral("01\"\"02"), hex("01 02"));
        // The break inside the quotes is text and goes out as 0D 0A. The one after the closing
        // quote sends nothing, so the last byte is the explicit 0d.
        row("line break inside quotes, none added", QStringLiteral("\"A\r\nB\"\r\n0d"),
            hex("41 0D 0A 42 0D"));
        // Shift+Enter types U+2028, rich text brings U+2029: line ends of the pane, sent as CR LF.
        row("line separator inside quotes is a line end", QStringLiteral("\"A\u2028B\""), hex("41 0D 0A 42"));
        row("paragraph separator inside quotes is a line end", QStringLiteral("\"A\u2029B\""),
            hex("41 0D 0A 42"));
        // Values that a conversion could spoil: 00 must not end the data, 80 and FF must survive
        // the step through char, and 0A and 0D must pass the terminal untranslated. 22 sends the
        // quote character itself.
        row("every byte value", QStringLiteral("00 7f 80 ff 0a 0d 1a 22"), hex("00 7F 80 FF 0A 0D 1A 22"));
    }
}

void TestSender::bytesOnTheWire()
{
    QFETCH(QString, port);
    QFETCH(QString, script);
    QFETCH(QByteArray, bytes);

    selectPort(port);
    rig_->clickPrinting(script);

    // No wait is needed with a link per send: the handler returns after CloseLink(), which has
    // drained the port.
    QCOMPARE(received(port).toHex(' '), bytes.toHex(' '));
    QVERIFY(dialogs_->records.isEmpty());
    verifyRestored(false);
    QCOMPARE(QApplication::focusWidget(), w().cmdPrinting);
    // The script as the pane holds it: every line break a line end.
    QCOMPARE(w().OutputTextBox->text(), qv::LineBreaks::toCrLf(script));
    QVERIFY(!w().MSComm1->portOpen());
    // A null linkFile and one that is no longer open both count as closed.
    QVERIFY(!w().state().linkFile || !w().state().linkFile->isOpen());
}

void TestSender::aDataFileGoesOutAsItsBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("bytes");
    // Hanja F0 A1 and the syllable B0 A1 ("靜가") are also one four-byte UTF-8 character.
    QTest::newRow("cp949 that also reads as utf-8")
        << QByteArray("\"\xF0\xA1\xB0\xA1\" 0a") << hex("F0 A1 B0 A1 0A");
    // The mark EF BB BF does not settle the encoding: B0 cannot start a UTF-8 character, so the
    // rest is taken as CP949 and goes out unchanged, without the mark.
    QTest::newRow("a bom, then cp949")
        << QByteArray("\xEF\xBB\xBF\"\xB0\xA1\xB3\xAA\xB4\xD9\"") << hex("B0 A1 B3 AA B4 D9");
    // EA B0 80 is U+AC00, which CP949 writes as B0 A1: the file is decoded on loading and encoded
    // again on sending.
    QTest::newRow("utf-8 hangul") << QByteArray("\"\xEA\xB0\x80\" 0a") << hex("B0 A1 0A");
    QTest::newRow("a bom, then utf-8") << QByteArray("\xEF\xBB\xBF\"\xEA\xB0\x80\"") << hex("B0 A1");
}

void TestSender::aDataFileGoesOutAsItsBytes()
{
    // As the user sends a file: picked in the data folder's list, loaded with a double click, then Printing.
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, bytes);
    // Written into the folder that the list shows; refresh() then makes the new file findable.
    QFile script(QDir(w().File1->path()).filePath(QStringLiteral("script.txt")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    QCOMPARE(script.write(file), file.size());
    script.close();
    w().File1->refresh();
    const QList<QListWidgetItem*> found =
        w().File1->findItems(QStringLiteral("script.txt"), Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    w().File1->setCurrentItem(found.first());
    // The signal is emitted directly, which leaves out the mouse handling but still runs what is
    // connected to it.
    emit w().File1->DblClick();
    QTest::mouseClick(w().cmdPrinting, Qt::LeftButton);
    QCOMPARE(received(QStringLiteral("COM1")).toHex(' '), bytes.toHex(' '));
    QVERIFY(dialogs_->records.isEmpty());
}

void TestSender::progressBar()
{
    QSignalSpy values(w().OutputProgressBar, &QProgressBar::valueChanged);
    rig_->clickPrinting(QStringLiteral("1b,40 \"AB\" 0A 4 1 x7"));

    QCOMPARE(w().OutputProgressBar->minimum(), 0);
    QCOMPARE(w().OutputProgressBar->maximum(), 20);
    QList<int> seen;
    for (const QList<QVariant>& args : values)
        seen << args.at(0).toInt();
    // One value per character handled, except that a quoted text is a single pass: the bar stands
    // at 6 before the opening quote and at 10 after the closing one.
    QCOMPARE(seen, (QList<int>{1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    // The bar shows the end for half a second, then empties and the timer stops.
    QCOMPARE(w().OutputProgressBar->value(), 20);
    QCOMPARE(w().OutputProgressBarTimer->interval(), 500);
    QTRY_COMPARE_WITH_TIMEOUT(w().OutputProgressBar->value(), 0, 2000);
    QCOMPARE(w().OutputProgressBarTimer->interval(), 0);
}

void TestSender::shorterSendKeepsTheLastValueUntilTheWalkMovesIt()
{
    rig_->clickPrinting(QStringLiteral("11 22 33 44"));
    QCOMPARE(w().OutputProgressBar->value(), 11);

    // A shorter script follows before the bar's reset tick: until its walk handles a character the bar
    // shows what it showed, and it never passes through empty.
    QSignalSpy values(w().OutputProgressBar, &QProgressBar::valueChanged);
    // The bar cannot have the value -2: with a minimum of 0, even a reset QProgressBar reports -1.
    // If the timer did not fire, the comparisons below would fail.
    int atFirstYield = -2;
    int maximumAtFirstYield = -2;
    // Queued before the click, this fires in the yield ahead of the first pass, when no character
    // has been read.
    QTimer::singleShot(0, this, [&] {
        atFirstYield = w().OutputProgressBar->value();
        maximumAtFirstYield = w().OutputProgressBar->maximum();
    });
    rig_->clickPrinting(QStringLiteral("55"));
    QCOMPARE(atFirstYield, 11);
    // The new maximum has to wait as well: QProgressBar resets itself when its value, 11 here,
    // falls outside a new range of 0 to 2.
    QCOMPARE(maximumAtFirstYield, 11);
    QList<int> seen;
    for (const QList<QVariant>& args : values)
        seen << args.at(0).toInt();
    QCOMPARE(seen, (QList<int>{1, 2}));
    QCOMPARE(w().OutputProgressBar->maximum(), 2);
    QCOMPARE(w().OutputProgressBar->value(), 2);
    QCOMPARE(received(QStringLiteral("COM1")), hex("11 22 33 44 55"));
}

void TestSender::waitingResetTickDuringTheNextSend()
{
    rig_->clickPrinting(QStringLiteral("11"));
    QCOMPARE(w().OutputProgressBarTimer->interval(), 500);

    // The second send waits long enough inside one of its yields for the first one's tick.
    QSignalSpy values(w().OutputProgressBar, &QProgressBar::valueChanged);
    // 700 ms outlasts the 500 ms interval set by the first send, which the second one does not
    // cancel. The tick empties the bar once, which is the 0 in the expected list, and the walk
    // then carries on at 3.
    atProgress(2, [] { QTest::qWait(700); });
    rig_->clickPrinting(QStringLiteral("22 33"));
    QList<int> seen;
    for (const QList<QVariant>& args : values)
        seen << args.at(0).toInt();
    QCOMPARE(seen, (QList<int>{1, 2, 0, 3, 4, 5}));
    QCOMPARE(received(QStringLiteral("COM1")), hex("11 22 33"));
}

void TestSender::progressOnALongScript_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("to the end") << false;
    QTest::newRow("stopped") << true;
}

void TestSender::progressOnALongScript()
{
    QFETCH(bool, stop);
    // 7000 times three characters make a maximum of 21000, enough for the bar to move in steps of
    // several characters.
    const QString script = QStringLiteral("11 ").repeated(7000);
    int stoppedAt = -1;
    if (stop) {
        atProgress(10000, [this, &stoppedAt] {
            stoppedAt = w().OutputProgressBar->value();
            QTest::mouseClick(w().cmdFeeding, Qt::LeftButton);
        });
    }
    QSignalSpy values(w().OutputProgressBar, &QProgressBar::valueChanged);
    rig_->clickPrinting(script);

    QCOMPARE(w().OutputProgressBar->maximum(), 21000);
    // The bar never lags the walk by a pixel or more, and ends on the exact value.
    const int pixel = 21000 / w().OutputProgressBar->width() + 1;
    int previous = 0;
    for (const QList<QVariant>& args : values) {
        const int v = args.at(0).toInt();
        // A repeated or falling value fails too. `pixel` is the number of characters per pixel
        // plus one for the rounding: a bar 300 pixels wide would give 21000 / 300 + 1 = 71.
        QVERIFY2(v > previous && v - previous <= pixel,
                 qPrintable(QStringLiteral("%1 after %2").arg(v).arg(previous)));
        previous = v;
    }
    if (stop) {
        // The bar moves in steps, so the first value to trigger the hook may lie somewhat beyond
        // 10000.
        QVERIFY(stoppedAt >= 10000);
        // The pass that follows Stop is not counted, so the bar rests where it stood at the click.
        QCOMPARE(w().OutputProgressBar->value(), stoppedAt);
        // One more character is read after Stop, and a byte is complete at its second digit. At
        // 10000 = 3 * 3333 + 1 the next character is a second digit, so (10000 + 2) / 3 = 3334
        // bytes have gone.
        QCOMPARE(received(QStringLiteral("COM1")).size(), (stoppedAt + 2) / 3);
    } else {
        QCOMPARE(w().OutputProgressBar->value(), 21000);
        QCOMPARE(received(QStringLiteral("COM1")), QByteArray(7000, '\x11'));
    }
}

void TestSender::lockSeenFromInsideTheWalk_data()
{
    QTest::addColumn<bool>("keepOpen");
    QTest::newRow("link per send") << false;
    QTest::newRow("keep-open mode") << true;
}

void TestSender::lockSeenFromInsideTheWalk()
{
    QFETCH(bool, keepOpen);
    if (keepOpen)
        tickKeepOpen();

    // Created after the tick, because ticking Check1 disables the lists itself and would add
    // records that are not the send's.
    LockRecorder recorder(w());
    // Stays false if the timer does not fire, or if one of the lambda's own comparisons fails and
    // returns early.
    bool inspected = false;
    QTimer::singleShot(0, this, [&] {
        verifyLocked(keepOpen);
        QCOMPARE(w().InputTextBox->selStart(), w().InputTextBox->textLength());
        QCOMPARE(w().state().linkOpen, 1);
        inspected = true;
    });
    w().InputTextBox->setText(QStringLiteral("earlier\r\ndump"));
    // Starts at 0 so that the send's move to the end of the dump is visible.
    w().InputTextBox->setSelStart(0);
    rig_->clickPrinting(QStringLiteral("41 42 43"));
    QVERIFY(inspected);
    QCOMPARE(received(QStringLiteral("COM1")), hex("41 42 43"));
    verifyRestored(keepOpen);

    QStringList rows = {QStringLiteral("mnuTEST"),        QStringLiteral("OutputTextBox"),
                        QStringLiteral("cmdPrinting"),    QStringLiteral("cmdClear"),
                        QStringLiteral("cmdCommDefault"), QStringLiteral("TextSave")};
    // With the link already open the lists are disabled before the send, which leaves them alone,
    // so they must not appear.
    if (!keepOpen) {
        for (ComboList* list : w().settingLists())
            rows << list->objectName();
    }
    rows << QStringLiteral("Check1") << QStringLiteral("Dir1") << QStringLiteral("File1")
         << QStringLiteral("InputTextBox");
    // The same order twice: unlocking is not the reverse of locking. An extra or missing change
    // makes the lists differ.
    QCOMPARE(recorder.names(), rows + rows);

    // Row 1 before row 2, row 4 before row 5 and row 5 before row 6, at both ends.
    const LockRecorder::Change& lockMenu = recorder.changes.at(0);
    // Index 2 is cmdPrinting and index 3 is cmdClear; the caption changes between them.
    const LockRecorder::Change& lockPrinting = recorder.changes.at(2);
    const LockRecorder::Change& lockClear = recorder.changes.at(3);
    QCOMPARE(lockMenu.sending, 1);
    QCOMPARE(lockPrinting.feedCaption, QStringLiteral("Feeding"));
    QCOMPARE(lockClear.feedCaption, QStringLiteral("Stop"));
    // Index of the first record of the unlock; the offsets 2 and 3 from it name the same two
    // buttons as above.
    const qsizetype end = rows.size();
    QCOMPARE(recorder.changes.at(end).sending, 0);
    QCOMPARE(recorder.changes.at(end + 2).feedCaption, QStringLiteral("Stop"));
    QCOMPARE(recorder.changes.at(end + 3).feedCaption, QStringLiteral("Feeding"));
}

// Stop clears `sending`, and the walk looks at it after its next pass: one more pass runs, and
// what it completes is still sent. stopAt is the number of characters handled before the click.
void TestSender::stopDuringASend_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<QByteArray>("bytes");

    // At 1 the first digit is waiting; the extra pass reads the 2 and sends 12.
    QTest::newRow("second digit of a pair still goes") << "12 34 56" << 1 << hex("12");
    // At 3 the next character is the opening quote, and one pass takes the text up to its closing
    // quote.
    QTest::newRow("whole quoted text still goes") << "11 \"ABC\" 22" << 3 << hex("11 41 42 43");
    // At 3 the extra pass reads the first digit of 22, which makes no byte yet.
    QTest::newRow("a waiting digit is dropped") << "11 22 33" << 3 << hex("11");
    // At 2 the extra pass meets the blank, so nothing is added to the 11.
    QTest::newRow("a skipped character ends it") << "11 22 33" << 2 << hex("11");
}

void TestSender::stopDuringASend()
{
    QFETCH(QString, script);
    QFETCH(int, stopAt);
    QFETCH(QByteArray, bytes);

    // Stop, and a second click in the same yield: it must not start a feed inside the send.
    atProgress(stopAt, [this] {
        QTest::mouseClick(w().cmdFeeding, Qt::LeftButton);
        QCOMPARE(w().state().sending, 0);
        // A feed started here would show as 0A 0A among the bytes.
        QTest::mouseClick(w().cmdFeeding, Qt::LeftButton);
    });
    rig_->clickPrinting(script);

    QCOMPARE(received(QStringLiteral("COM1")).toHex(' '), bytes.toHex(' '));
    // A stopped send takes the same way out as a complete one: link closed, lock undone, focus on
    // Printing and the bar's reset timer running.
    verifyRestored(false);
    QCOMPARE(QApplication::focusWidget(), w().cmdPrinting);
    QCOMPARE(w().OutputProgressBar->value(), stopAt);
    QCOMPARE(w().OutputProgressBarTimer->interval(), 500);
    QVERIFY(dialogs_->records.isEmpty());
}

void TestSender::emptyPane()
{
    // A port that cannot open shows that nothing tries to open it.
    qputenv("QUORVANE_COM1", rig_->filePath(QStringLiteral("no-such-device")).toLocal8Bit());
    const int maximum = w().OutputProgressBar->maximum();
    // The focus starts elsewhere, so that the check for the pane below does not pass by default.
    w().cmdClear->setFocus();
    rig_->clickPrinting(QString());

    QVERIFY(dialogs_->records.isEmpty());
    QCOMPARE(QApplication::focusWidget(), w().OutputTextBox);
    QCOMPARE(w().state().focusPane, 1);
    // The handler returned before it set up a WalkProgress or reached endSend(), so the range is
    // unchanged and the reset timer is off.
    QCOMPARE(w().OutputProgressBar->maximum(), maximum);
    QCOMPARE(w().OutputProgressBarTimer->interval(), 0);
    verifyRestored(false);
}

void TestSender::portFailsToOpen_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("send") << "send";
    QTest::newRow("feed") << "feed";
    QTest::newRow("self-test") << "test";
}

void TestSender::portFailsToOpen()
{
    QFETCH(QString, action);
    qputenv("QUORVANE_COM1", rig_->filePath(QStringLiteral("no-such-device")).toLocal8Bit());
    const int maximum = w().OutputProgressBar->maximum();
    LockRecorder recorder(w());

    if (action == QLatin1String("send"))
        rig_->clickPrinting(QStringLiteral("41"));
    else if (action == QLatin1String("feed"))
        QTest::mouseClick(w().cmdFeeding, Qt::LeftButton);
    else
        w().mnuTEST[0]->trigger();

    // One box for each of the three ways in: the failed open reports itself, and the handlers add
    // no message of their own.
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(dialogs_->records.at(0).text,
             QStringLiteral("COM1 포트를 열 수 없습니다. 포트를 바꾸고 다시 시도하시오."));
    QCOMPARE(QApplication::focusWidget(), w().Combo1);
    QCOMPARE(w().OutputProgressBar->maximum(), maximum);
    verifyRestored(false);
    // Only the self-test's own menu item and the feed's button moved; nothing of the lock.
    for (const LockRecorder::Change& c : recorder.changes)
        QVERIFY2(c.name == QLatin1String("mnuTEST"), qPrintable(c.name));
    // The page is put into the pane before the send tries the port, so it stays there after the
    // failure.
    if (action == QLatin1String("test"))
        QCOMPARE(w().OutputTextBox->text(), TestScript::build(QStringLiteral("시리얼 통신")));
}

void TestSender::keepOpenMode_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("COM1") << "COM1";
    QTest::newRow("LPT1") << "LPT1";
}

void TestSender::keepOpenMode()
{
    QFETCH(QString, port);
    selectPort(port);
    tickKeepOpen();
    // Kept for its address: after the send it must still be the object that linkFile owns, and it
    // is used again only once that comparison has passed. For COM1 it is null, and the open port
    // is checked instead.
    const DeviceFile* file = w().state().linkFile.get();
    QCOMPARE(file != nullptr, port == QLatin1String("LPT1"));

    bool inspected = false;
    QTimer::singleShot(0, this, [&] {
        verifyLocked(true);
        inspected = true;
    });
    rig_->clickPrinting(QStringLiteral("1b,40 \"AB\" 0A 4 1 x7"));
    QVERIFY(inspected);
    verifyRestored(true);
    // Neither opened again nor closed: the same device file, the same open port.
    QCOMPARE(w().state().linkFile.get(), file);
    if (file)
        QVERIFY(file->isOpen());
    else
        QVERIFY(w().MSComm1->portOpen());
    // Nothing closes the link here, so nothing waits for the serial port to drain and the bytes
    // may still be on their way. The LPT1 file can be read at once.
    if (port == QLatin1String("COM1"))
        QTRY_COMPARE(received(port).toHex(' '), hex("1B 40 41 42 0A 41").toHex(' '));
    else
        QCOMPARE(received(port).toHex(' '), hex("1B 40 41 42 0A 41").toHex(' '));
    QVERIFY(dialogs_->records.isEmpty());
}

void TestSender::feed_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("keepOpen");
    for (const char* port : {"COM1", "LPT1"}) {
        QTest::addRow("%s link per feed", port) << QString::fromLatin1(port) << false;
        QTest::addRow("%s keep-open mode", port) << QString::fromLatin1(port) << true;
    }
}

void TestSender::feed()
{
    QFETCH(QString, port);
    QFETCH(bool, keepOpen);
    selectPort(port);
    if (keepOpen)
        tickKeepOpen();
    w().InputTextBox->setText(QStringLiteral("dump"));
    w().InputTextBox->setSelStart(0);
    w().Combo2->setFocus();

    QTest::mouseClick(w().cmdFeeding, Qt::LeftButton);

    // Without a close the COM1 bytes may arrive late, so they are awaited. A feed that opened its
    // own link has drained them by now.
    if (keepOpen && port == QLatin1String("COM1"))
        QTRY_COMPARE(received(port).toHex(' '), hex("0A 0A").toHex(' '));
    else
        QCOMPARE(received(port).toHex(' '), hex("0A 0A").toHex(' '));
    QCOMPARE(w().state().linkOpen, keepOpen ? 1 : 0);
    // For LPT1 the serial component stays closed in both modes, since the link is then a device
    // file.
    QCOMPARE(w().MSComm1->portOpen(), keepOpen && port == QLatin1String("COM1"));
    QCOMPARE(w().state().focusPane, 1);
    QCOMPARE(QApplication::focusWidget(), w().cmdFeeding);
    QVERIFY(w().cmdFeeding->isEnabled());
    // 4 is the length of "dump": a feed moves the position to the end just as a send does.
    QCOMPARE(w().InputTextBox->selStart(), 4);
    QVERIFY(dialogs_->records.isEmpty());
}

void TestSender::noSendInsideAFeedThatWaits()
{
    // In keep-open mode a feed can find the send buffer full and wait for the line, yielding meanwhile.
    tickKeepOpen();
    // From here the far end reads nothing, and `filled` bytes of 'f' are already waiting in the
    // terminal.
    const qsizetype filled = pty_->stopReadingAndFill();
    QVERIFY(filled > 0);
    // These 512 bytes are accepted but cannot leave, so they occupy the component's send buffer
    // and the feed's two bytes have to wait.
    QCOMPARE(w().MSComm1->output(QByteArray(512, 'x')), 0);
    w().OutputTextBox->setText(QStringLiteral("41"));

    bool waited = false;
    // Fires while the feed's write waits. Reading resumes last: it lets the write finish, so the
    // two refused actions have to come before it.
    QTimer::singleShot(0, this, [&] {
        waited = rig_->program().sender().feedRunning();
        QTest::mouseClick(w().cmdPrinting, Qt::LeftButton);
        w().mnuTEST[0]->trigger();
        pty_->resumeReading();
    });
    QTest::mouseClick(w().cmdFeeding, Qt::LeftButton);

    QVERIFY(waited);
    QVERIFY(dialogs_->records.isEmpty());
    // A self-test that got through would have replaced this text with its page.
    QCOMPARE(w().OutputTextBox->text(), QStringLiteral("41"));
    // The bytes keep their order: the filling, the waiting block, then the feed. A send of "41"
    // would have added an A.
    const QByteArray expected = QByteArray(filled, 'f') + QByteArray(512, 'x') + "\n\n";
    // The size is awaited first, because the backlog arrives piece by piece.
    QTRY_COMPARE(received(QStringLiteral("COM1")).size(), expected.size());
    QCOMPARE(received(QStringLiteral("COM1")), expected);
    QVERIFY(!rig_->program().sender().feedRunning());
    QVERIFY(w().cmdFeeding->isEnabled());
    QCOMPARE(w().state().linkOpen, 1);
}

void TestSender::unclosedQuote_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("bytes");
    // The 3 still waiting for its second digit is dropped at the quote, and the text without an
    // end is not sent either.
    QTest::newRow("unclosed text") << "12 3\"AB" << hex("12");
    // Here 34 is complete before the quote, so it goes out; a quote with nothing after it is
    // enough for the message.
    QTest::newRow("quote as the last character") << "12 34\"" << hex("12 34");
}

void TestSender::unclosedQuote()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, bytes);

    bool lockedWhileShown = false;
    // The box comes up before endSend(), so the lock must still be on while the user reads it.
    dialogs_->onShow = [&](const ScriptedDialogs::Record&) { lockedWhileShown = w().state().sending == 1; };
    rig_->clickPrinting(script);

    QCOMPARE(received(QStringLiteral("COM1")).toHex(' '), bytes.toHex(' '));
    QCOMPARE(dialogs_->records.size(), 1);
    const ScriptedDialogs::Record& box = dialogs_->records.at(0);
    QCOMPARE(box.title, QStringLiteral("문장이 닫혀있지 않습니다."));
    QCOMPARE(box.text, QStringLiteral("\" 를 보내시려면 22를 적으세요.\r\n예) \"12\" --> 22 \"12\" 22"));
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(box.icon, MsgIcon::None);
    QVERIFY(lockedWhileShown);
    verifyRestored(false);
    // The focus goes to the script that needs correcting, not to Printing as after a normal end.
    QCOMPARE(QApplication::focusWidget(), w().OutputTextBox);
    QCOMPARE(w().OutputProgressBarTimer->interval(), 500);
}

void TestSender::selfTest_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QByteArray>("line1");
    QTest::addColumn<QByteArray>("line6");
    QTest::newRow("serial") << "COM1" << hex("BDC3B8AEBEF320C5EBBDC5C1DFC0D4B4CFB4D9")
                            << hex("BDC3B8AEBEF320C5EBBDC520C5D7BDBAC6AE204F4B");
    QTest::newRow("parallel") << "LPT1" << hex("C6D0B7AFB7BC20C5EBBDC5C1DFC0D4B4CFB4D9")
                              << hex("C6D0B7AFB7BC20C5EBBDC520C5D7BDBAC6AE204F4B");
}

void TestSender::selfTest()
{
    QFETCH(QString, port);
    QFETCH(QByteArray, line1);
    QFETCH(QByteArray, line6);
    selectPort(port);
    // The self-test replaces this text and does not bring it back; the pane is compared with the
    // page below.
    w().OutputTextBox->setText(QStringLiteral("what the user had"));

    bool menuOffDuringSend = false;
    // Seen from the first yield. mnuTEST_Click() disables the item before it starts the send and
    // enables it again once the send has returned.
    QTimer::singleShot(0, this, [&] { menuOffDuringSend = !w().mnuTEST[0]->isEnabled(); });
    w().mnuTEST[0]->trigger();

    // The script's own line breaks send nothing; the line feeds in this page are its 0a tokens.
    const QByteArray page = line1 + hex("0A") + "12" + hex("1B2101") + "34" + hex("1B2110") + "56" +
                            hex("1B2120") + "78" + hex("1B2180") + "90" + hex("0A") + hex("1B") + "@" +
                            "12345" + hex("1D4201") + "ABCD" + hex("1D4200") + "67890" + hex("0A") +
                            hex("1B") + "@" + "CODE 39 Test" + hex("0A0A") + hex("1D48021D6B04") +
                            "123456789" + hex("000000") + line6 + hex("0A0A");
    QCOMPARE(received(port).toHex(' '), page.toHex(' '));
    QVERIFY(menuOffDuringSend);
    QVERIFY(w().mnuTEST[0]->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w().cmdPrinting);
    QCOMPARE(w().state().focusPane, 1);
    QCOMPARE(w().OutputTextBox->text(), TestScript::build(TestScript::portWord(port)));
    verifyRestored(false);
    QVERIFY(dialogs_->records.isEmpty());
}

void TestSender::failingWriteAborts()
{
    // /dev/full is a Linux device that can be opened but fails writes for lack of space, which
    // arrives here as err::DiskFull.
    qputenv("QUORVANE_LPT1", "/dev/full");
    selectPort(QStringLiteral("LPT1"));
    QSignalSpy unload(&w(), &FrmSerial::Unload);
    rig_->clickPrinting(QStringLiteral("41 42 43"));

    QVERIFY(!dialogs_->records.isEmpty());
    QCOMPARE(dialogs_->records.at(0).text,
             QStringLiteral("오류코드 %1 번 에러로 프로그램을 종료합니다.").arg(err::DiskFull));
    // The abort unloads the window, but the object remains until the rig goes, so it can still be
    // asked.
    QVERIFY(w().unloaded());
    QCOMPARE(unload.count(), 1);
    QVERIFY(!w().isVisible());
}

void TestSender::deviceGoneMidSendAborts()
{
    QString script;
    // 6000 characters, so that thousands are still to be walked when the terminal closes at about
    // 30.
    for (int i = 0; i < 2000; ++i)
        script += QStringLiteral("5a ");
    QSignalSpy unload(&w(), &FrmSerial::Unload);
    atProgress(30, [this] { pty_->closeMaster(); });
    rig_->clickPrinting(script);

    QVERIFY(!dialogs_->records.isEmpty());
    // The far end gone: the serial component reports the device as unavailable.
    QCOMPARE(dialogs_->records.at(0).text,
             QStringLiteral("오류코드 %1 번 에러로 프로그램을 종료합니다.").arg(err::DeviceUnavailable));
    QVERIFY(w().unloaded());
    QCOMPARE(unload.count(), 1);
}

void TestSender::closingTheWindowDuringASend_data()
{
    QTest::addColumn<bool>("selfTest");
    QTest::newRow("send") << false;
    QTest::newRow("self-test") << true;
}

void TestSender::closingTheWindowDuringASend()
{
    QFETCH(bool, selfTest);
    QSignalSpy unload(&w(), &FrmSerial::Unload);
    // 15 counts through the first script line: ten characters and their two quotes make 12, then
    // come the comma and the two digits of 0a.
    const int closeAt = selfTest ? 15 : 4; // after the first text and its 0A; after "11 2"
    atProgress(closeAt, [this] { w().close(); });
    if (selfTest) {
        w().mnuTEST[0]->trigger();
    } else {
        rig_->clickPrinting(QStringLiteral("11 22 33 44"));
    }

    QVERIFY(w().unloaded());
    QCOMPARE(unload.count(), 1);
    // Nothing after the yield in which the window closed: the lock stays as it was, no further byte.
    QVERIFY(!w().mnuTEST[0]->isEnabled());
    QVERIFY(!w().cmdPrinting->isEnabled());
    QCOMPARE(w().OutputProgressBar->value(), closeAt);
    // QTRY_COMPARE accepts the first match, so a stray later byte needs this time to arrive and
    // spoil it.
    QTest::qWait(50);
    // In the plain send the 2 read before the close is half a pair, so 11 is the only byte.
    const QByteArray expected = selfTest ? hex("BDC3B8AEBEF320C5EBBDC5C1DFC0D4B4CFB4D9 0A") : hex("11");
    QTRY_COMPARE(received(QStringLiteral("COM1")).toHex(' '), expected.toHex(' '));
    // The sender outlives the unloading, so its BusyFlag clears the running mark on this way out
    // too.
    QVERIFY(!rig_->program().sender().walkRunning());
}

QTEST_MAIN(TestSender)
#include "tst_sender.moc"
