// platform
#include "platform/comm/serialcomm.h"
#include "platform/controls/combolist.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/pane/textpane.h"

// app
#include "app/frmserial.h"
#include "app/windowtexts.h"

// program
#include "program/program.h"

// support
#include "support/scratch.h"
#include "support/testpty.h"

// Qt
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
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

const QString kCfg = QStringLiteral("Serial.cfg");
const QString kDataFolder = QStringLiteral("데이타");
const QColor kLightGreen(0, 255, 0);
const QColor kBrightWhite(255, 255, 255);
const QList<int> kDefaults{0, 5, 1, 2, 0, 0};

} // namespace

class TestLineSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstStartCreatesTheFolderAndTheDefaults();
    void startsFromTheFile_data();
    void startsFromTheFile();
    void keepOpenRestoredOnTheParallelPort();
    void keepOpenRestoredOnASerialPort();
    void keepOpenThatCannotOpenFallsBack_data();
    void keepOpenThatCannotOpenFallsBack();
    void keepOpenThatCannotOpenKeepsTheFileUntilAChangeIsSaved();
    void dataFolderThatCannotBeShown_data();
    void dataFolderThatCannotBeShown();
    void workingDirectoryThatTakesNoFolder();
    void unusableSettingsFile_data();
    void unusableSettingsFile();

    void commDefaultLeavesKeepOpen_data();
    void commDefaultLeavesKeepOpen();
    void closingComparesOnlyTheFinalState();
    void closingAsksAndSaves_data();
    void closingAsksAndSaves();
    void closingTellsOfAFailedWrite();
    void closingCountsTheCheckBox();

    void flowControlListRefusesTheFocus_data();
    void flowControlListRefusesTheFocus();

private:
    void start(bool show);
    [[nodiscard]] QList<int> selected() const;
    void verifyLocked(bool locked) const;
    [[nodiscard]] QByteArray cfg() const { return scratch_->read(kCfg); }
    void setOldTime(const QString& name) const;
    [[nodiscard]] QDateTime modified(const QString& name) const;

    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<qv::Program> program_;
    ScriptedDialogs* dialogs_ = nullptr;
};

void TestLineSettings::init()
{
    scratch_ = std::make_unique<Scratch>();
    QVERIFY(scratch_->isValid());
    qputenv("QUORVANE_COM1", QFile::encodeName(scratch_->filePath(QStringLiteral("none/com1"))));
    qputenv("QUORVANE_COM2", QFile::encodeName(scratch_->filePath(QStringLiteral("none/com2"))));
    qputenv("QUORVANE_LPT1", QFile::encodeName(scratch_->filePath(QStringLiteral("none/lpt1"))));
    dialogs_ = &ScriptedDialogs::installNew();
}

void TestLineSettings::cleanup()
{
    program_.reset();
    scratch_.reset();
}

void TestLineSettings::start(bool show)
{
    program_ = std::make_unique<qv::Program>();
    program_->start(show);
    if (show)
        QVERIFY(QTest::qWaitForWindowActive(&program_->window()));
}

QList<int> TestLineSettings::selected() const
{
    QList<int> indices;
    for (qv::ComboList* list : program_->window().settingLists())
        indices << list->currentIndex();
    return indices;
}

void TestLineSettings::verifyLocked(bool locked) const
{
    for (qv::ComboList* list : program_->window().settingLists()) {
        QVERIFY2(list->isEnabled() != locked, qPrintable(list->objectName()));
        QCOMPARE(list->backColor(), locked ? kLightGreen : kBrightWhite);
    }
}

void TestLineSettings::setOldTime(const QString& name) const
{
    QFile f(scratch_->filePath(name));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
}

QDateTime TestLineSettings::modified(const QString& name) const
{
    return QFileInfo(scratch_->filePath(name)).lastModified();
}

void TestLineSettings::firstStartCreatesTheFolderAndTheDefaults()
{
    start(false);
    qv::FrmSerial& w = program_->window();
    const qv::FormState& s = w.state();

    QCOMPARE(dialogs_->records.size(), 0);
    QVERIFY(QFileInfo(scratch_->filePath(kDataFolder)).isDir());
    QCOMPARE(cfg(), QByteArray("0512000"));
    QCOMPARE(selected(), kDefaults);
    QVERIFY(!w.Check1->isChecked());
    QCOMPARE(w.Check1->toolTip(), QStringLiteral("시리얼을 항상 ON 하실려면 Check 하세요"));
    QCOMPARE(s.linkOpen, 0);
    QCOMPARE(s.appDir, scratch_->path());
    QCOMPARE(w.Dir1->path(), scratch_->filePath(kDataFolder));
    QCOMPARE(w.File1->path(), scratch_->filePath(kDataFolder));
    const QList<int> saved{s.savedPort,     s.savedBaud, s.savedDataBits, s.savedParity,
                           s.savedStopBits, s.savedFlow, s.savedKeepOpen};
    QCOMPARE(saved, (QList<int>{0, 5, 1, 2, 0, 0, 0}));
}

void TestLineSettings::startsFromTheFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<int>>("lists");
    QTest::addColumn<bool>("rewritten"); // with "0512000"

    QTest::newRow("defaults") << QByteArray("0512000") << kDefaults << false;
    QTest::newRow("defaults and CR LF") << QByteArray("0512000\r\n") << kDefaults << false;
    QTest::newRow("second line used") << QByteArray("1111111\r\n0512000") << kDefaults << false;
    QTest::newRow("more digits ignored") << QByteArray("05120009") << kDefaults << false;
    QTest::newRow("other entries") << QByteArray("1111110") << QList<int>{1, 1, 1, 1, 1, 1} << false;
    QTest::newRow("nine and Xon/Xoff") << QByteArray("2911130\r\n") << QList<int>{2, 9, 1, 1, 1, 3} << false;

    QTest::newRow("six digits") << QByteArray("051200") << kDefaults << true;
    QTest::newRow("letter second") << QByteArray("0x12000") << kDefaults << true;
    QTest::newRow("port 3") << QByteArray("3512000") << kDefaults << true;
    QTest::newRow("flow 4") << QByteArray("1111141") << kDefaults << true;
    QTest::newRow("empty file") << QByteArray() << kDefaults << true;
    QTest::newRow("blank line at the end") << QByteArray("1111110\r\n\r\n") << kDefaults << true;
    QTest::newRow("NUL among the digits") << QByteArray("11\0"
                                                        "1110",
                                                        7)
                                          << kDefaults << true;
}

void TestLineSettings::startsFromTheFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<int>, lists);
    QFETCH(bool, rewritten);
    QVERIFY(scratch_->write(kCfg, content));
    setOldTime(kCfg);
    const QDateTime before = modified(kCfg);

    start(false);
    QCOMPARE(dialogs_->records.size(), 0);
    QCOMPARE(selected(), lists);
    QVERIFY(!program_->window().Check1->isChecked());
    if (rewritten) {
        QCOMPARE(cfg(), QByteArray("0512000"));
    } else {
        QCOMPARE(cfg(), content);
        QCOMPARE(modified(kCfg), before); // not even rewritten with the same bytes
    }
}

void TestLineSettings::keepOpenRestoredOnTheParallelPort()
{
    const QString printer = scratch_->filePath(QStringLiteral("printer.out"));
    qputenv("QUORVANE_LPT1", QFile::encodeName(printer));
    QVERIFY(scratch_->write(kCfg, "2911131"));

    start(false);
    qv::FrmSerial& w = program_->window();
    QCOMPARE(dialogs_->records.size(), 0);
    QCOMPARE(selected(), (QList<int>{2, 9, 1, 1, 1, 3}));
    QCOMPARE(w.Combo4->currentText(), QStringLiteral("홀수               O"));
    QVERIFY(w.Check1->isChecked());
    verifyLocked(true);
    QCOMPARE(w.state().linkOpen, 1);
    QVERIFY(w.state().linkFile && w.state().linkFile->isOpen());
    QVERIFY(QFileInfo(printer).isFile());
    QCOMPARE(cfg(), QByteArray("2911131"));
}

void TestLineSettings::keepOpenRestoredOnASerialPort()
{
    Pty pty;
    QVERIFY(pty.isValid());
    qputenv("QUORVANE_COM1", QFile::encodeName(pty.path()));
    QVERIFY(scratch_->write(kCfg, "0912001"));

    start(true);
    qv::FrmSerial& w = program_->window();
    QCOMPARE(dialogs_->records.size(), 0);
    QVERIFY(w.Check1->isChecked());
    verifyLocked(true);
    QCOMPARE(w.state().linkOpen, 1);
    QVERIFY(w.MSComm1->portOpen());
    QCOMPARE(w.MSComm1->settings(), QStringLiteral("115200,N,8,1"));
    QCOMPARE(cfg(), QByteArray("0912001"));
}

void TestLineSettings::keepOpenThatCannotOpenFallsBack_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("fifo");

    QTest::newRow("LPT1 in a missing folder") << QByteArray("2911131") << "LPT1" << false;
    QTest::newRow("LPT1 FIFO without a reader") << QByteArray("2911131") << "LPT1" << true;
    QTest::newRow("COM1 missing") << QByteArray("0512001") << "COM1" << false;
    QTest::newRow("COM2 missing") << QByteArray("1711031\r\n") << "COM2" << false;
}

void TestLineSettings::keepOpenThatCannotOpenFallsBack()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, port);
    QFETCH(bool, fifo);
    if (fifo) {
        const QString path = scratch_->filePath(QStringLiteral("lpt.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        qputenv("QUORVANE_LPT1", QFile::encodeName(path));
    }
    QVERIFY(scratch_->write(kCfg, content));
    bool visibleDuringMessage = true;
    dialogs_->onShow = [&](const ScriptedDialogs::Record&) {
        visibleDuringMessage = program_->window().isVisible();
    };

    start(true);
    qv::FrmSerial& w = program_->window();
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

void TestLineSettings::keepOpenThatCannotOpenKeepsTheFileUntilAChangeIsSaved()
{
    QVERIFY(scratch_->write(kCfg, "1911031")); // keep-open on COM2 at 115200, COM2 unplugged
    start(true);
    qv::FrmSerial& w = program_->window();
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(selected(), kDefaults);
    QCOMPARE(cfg(), QByteArray("1911031"));

    // A change the user confirms at closing is what rewrites the file.
    w.Combo2->setCurrentIndex(7);
    dialogs_->answerButton(qv::MsgNo);
    w.close();
    QCOMPARE(dialogs_->records.size(), 2);
    QCOMPARE(dialogs_->records.last().text, QStringLiteral("통신상태가 변경되었습니다. 저장하시겠습니까?"));
    QCOMPARE(cfg(), QByteArray("1911031"));

    program_.reset();
    dialogs_->records.clear();
    start(true);
    program_->window().Combo2->setCurrentIndex(7);
    dialogs_->answerButton(qv::MsgYes);
    program_->window().close();
    QCOMPARE(cfg(), QByteArray("0712000"));
}

void TestLineSettings::dataFolderThatCannotBeShown_data()
{
    QTest::addColumn<QString>("inTheWay");    // what stands where the data folder belongs
    QTest::addColumn<QByteArray>("settings"); // Serial.cfg before the start; empty: none
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a file, saved settings") << "file" << QByteArray("1111110") << QByteArray("1111110")
                                            << "is in the place of the data folder but is not a folder";
    QTest::newRow("a file, no settings yet") << "file" << QByteArray() << QByteArray("0512000")
                                             << "is in the place of the data folder but is not a folder";
    QTest::newRow("a dangling link") << "dangling" << QByteArray("1111110") << QByteArray("1111110")
                                     << "is in the place of the data folder but is not a folder";
    QTest::newRow("a link to a pseudo-terminal") << "pty" << QByteArray("1111110") << QByteArray("1111110")
                                                 << "is in the place of the data folder but is not a folder";
}

void TestLineSettings::dataFolderThatCannotBeShown()
{
    QFETCH(QString, inTheWay);
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, after);
    QFETCH(QString, reason);
    const QString data = scratch_->filePath(kDataFolder);
    Pty pty;
    if (inTheWay == QLatin1String("file")) {
        QVERIFY(scratch_->write(kDataFolder, "not a folder"));
    } else if (inTheWay == QLatin1String("dangling")) {
        QVERIFY(QFile::link(scratch_->filePath(QStringLiteral("gone")), data));
    } else {
        QVERIFY(pty.isValid());
        QVERIFY(QFile::link(pty.path(), data));
    }
    if (!settings.isEmpty())
        QVERIFY(scratch_->write(kCfg, settings));

    // Why the lists do not show the data folder is said on stderr.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^quorvane: .*%1 %2; the lists show %3$")
                                                .arg(QRegularExpression::escape(kDataFolder),
                                                     QRegularExpression::escape(reason),
                                                     QRegularExpression::escape(scratch_->path()))));
    start(false);
    qv::FrmSerial& w = program_->window();
    QCOMPARE(dialogs_->records.size(), 0);
    QCOMPARE(selected(), kDefaults);
    QCOMPARE(cfg(), after);
    QVERIFY(QFileInfo(data).isSymLink() || QFileInfo(data).isFile());
    // The lists show the working directory instead of staying empty.
    QCOMPARE(w.Dir1->path(), scratch_->path());
    QVERIFY(w.Dir1->count() > 0);
    QCOMPARE(w.File1->path(), scratch_->path());
}

void TestLineSettings::workingDirectoryThatTakesNoFolder()
{
    // sysfs refuses a new folder even to the superuser: a working directory nobody may write.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QStringLiteral("/sys")));
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^quorvane: the data folder /sys/%1 cannot be created: "
                                          ".+; the lists show /sys$")
                               .arg(QRegularExpression::escape(kDataFolder))));
    start(false);
    QDir::setCurrent(previous);
    qv::FrmSerial& w = program_->window();
    QCOMPARE(dialogs_->records.size(), 0);
    QCOMPARE(selected(), kDefaults);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/sys/") + kDataFolder));
    QCOMPARE(w.Dir1->path(), QStringLiteral("/sys"));
    QVERIFY(w.Dir1->count() > 1);
    QCOMPARE(w.File1->path(), QStringLiteral("/sys"));
}

void TestLineSettings::unusableSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said"); // why the file is not read, on stderr; nothing for a missing file
    QTest::newRow("a folder") << "folder" << QStringLiteral("not a regular file: a folder");
    QTest::newRow("a link into a missing folder") << "link-nowhere" << QString();
    QTest::newRow("a link to a missing file") << "link-missing" << QString();
    QTest::newRow("a link to a FIFO with no writer")
        << "link-fifo" << QStringLiteral("not a regular file: a FIFO");
    QTest::newRow("a link to /dev/zero")
        << "link-zero" << QStringLiteral("not a regular file: a character device");
    QTest::newRow("100 MB of NUL bytes")
        << "large" << QStringLiteral("104857600 bytes, over the limit of 1048576 bytes");
    // Sparse: no disk is used, but read to its end it held the start-up for half a minute.
    QTest::newRow("8 GB") << "huge" << QStringLiteral("8589934592 bytes, over the limit of 1048576 bytes");
}

// Each ends in the defaults, written where that is possible, without a box and without a crash.
void TestLineSettings::unusableSettingsFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    const QString path = scratch_->filePath(kCfg);
    const QString target = scratch_->filePath(QStringLiteral("target.cfg"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    } else if (kind == QLatin1String("link-nowhere")) {
        QVERIFY(QFile::link(scratch_->filePath(QStringLiteral("missing/Serial.cfg")), path));
    } else if (kind == QLatin1String("link-missing")) {
        QVERIFY(QFile::link(target, path));
    } else if (kind == QLatin1String("link-fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        QVERIFY(QFile::link(target, path));
    } else if (kind == QLatin1String("link-zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(kind == QLatin1String("huge") ? qint64(8) << 30 : 100 * 1024 * 1024));
    }

    if (!said.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("quorvane: %1 is not read: %2; the default "
                                                       "settings are used")
                                            .arg(path, said)));
    start(false);
    QCOMPARE(dialogs_->records.size(), 0);
    QCOMPARE(selected(), kDefaults);
    QVERIFY(!program_->window().Check1->isChecked());

    struct stat st {
    };
    if (kind == QLatin1String("folder")) {
        QVERIFY(QFileInfo::exists(path + QStringLiteral("/inside")));
    } else if (kind == QLatin1String("link-nowhere")) {
        QVERIFY(QFileInfo(path).isSymLink());
        QVERIFY(!QFileInfo::exists(path));
    } else if (kind == QLatin1String("link-missing")) {
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(scratch_->read(QStringLiteral("target.cfg")), QByteArray("0512000"));
    } else if (kind == QLatin1String("link-fifo")) {
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    } else if (kind == QLatin1String("link-zero")) {
        QCOMPARE(QFileInfo(path).symLinkTarget(), QStringLiteral("/dev/zero"));
    } else {
        QCOMPARE(cfg(), QByteArray("0512000"));
    }
}

void TestLineSettings::commDefaultLeavesKeepOpen_data()
{
    QTest::addColumn<bool>("inputPane"); // the pane clicked last before Comm Default
    QTest::newRow("output pane focused last") << false;
    QTest::newRow("input pane focused last") << true;
}

void TestLineSettings::commDefaultLeavesKeepOpen()
{
    QFETCH(bool, inputPane);
    Pty pty;
    QVERIFY(pty.isValid());
    qputenv("QUORVANE_COM1", QFile::encodeName(pty.path()));
    QVERIFY(scratch_->write(kCfg, "0512001"));
    start(true);
    qv::FrmSerial& w = program_->window();
    QCOMPARE(w.state().linkOpen, 1);
    if (inputPane)
        QTest::mouseClick(w.InputTextBox->viewport(), Qt::LeftButton);
    QCOMPARE(w.state().focusPane, inputPane ? 2 : 1);

    QTest::mouseClick(w.cmdCommDefault, Qt::LeftButton);
    QVERIFY(!w.Check1->isChecked());
    QCOMPARE(w.state().linkOpen, 0);
    QVERIFY(!w.MSComm1->portOpen());
    verifyLocked(false);
    QCOMPARE(selected(), (QList<int>{0, 6, 1, 2, 0, 0}));
    QCOMPARE(w.Combo2->currentText(), QStringLiteral("19200"));
    QCOMPARE(QApplication::focusWidget(),
             inputPane ? static_cast<QWidget*>(w.InputTextBox) : static_cast<QWidget*>(w.OutputTextBox));
    QCOMPARE(cfg(), QByteArray("0512001")); // nothing written
    QCOMPARE(w.state().savedBaud, 5);
    QCOMPARE(dialogs_->records.size(), 0);

    // The new selection is a change at closing: baud rate and keep-open.
    dialogs_->answerButton(qv::MsgYes);
    w.close();
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(cfg(), QByteArray("0612000"));
}

void TestLineSettings::closingComparesOnlyTheFinalState()
{
    QVERIFY(scratch_->write(kCfg, "1111111\r\n0512000"));
    start(true);
    qv::FrmSerial& w = program_->window();
    w.Combo3->setCurrentIndex(0);
    w.Combo1->setCurrentIndex(2);
    w.Combo3->setCurrentIndex(1);
    w.Combo1->setCurrentIndex(0);
    w.close();
    QCOMPARE(dialogs_->records.size(), 0);
    QCOMPARE(cfg(), QByteArray("1111111\r\n0512000"));
}

void TestLineSettings::closingAsksAndSaves_data()
{
    QTest::addColumn<QList<int>>("lists");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray original("1111111\r\n0512000");
    QTest::newRow("one list, Yes") << QList<int>{0, 5, 0, 2, 0, 0} << qv::MsgYes << QByteArray("0502000");
    QTest::newRow("one list, No") << QList<int>{0, 5, 0, 2, 0, 0} << qv::MsgNo << original;
    QTest::newRow("every list, Yes") << QList<int>{2, 9, 0, 1, 1, 3} << qv::MsgYes << QByteArray("2901130");
    QTest::newRow("every list, No") << QList<int>{2, 9, 0, 1, 1, 3} << qv::MsgNo << original;
}

void TestLineSettings::closingAsksAndSaves()
{
    QFETCH(QList<int>, lists);
    QFETCH(int, answer);
    QFETCH(QByteArray, expected);
    QVERIFY(scratch_->write(kCfg, "1111111\r\n0512000"));
    start(true);
    qv::FrmSerial& w = program_->window();
    const auto combos = w.settingLists();
    for (qsizetype i = 0; i < lists.size(); ++i)
        combos[static_cast<std::size_t>(i)]->setCurrentIndex(lists[i]);

    dialogs_->answerButton(answer);
    w.close();
    QCOMPARE(dialogs_->records.size(), 1);
    const ScriptedDialogs::Record& r = dialogs_->records.first();
    QCOMPARE(r.text, QStringLiteral("통신상태가 변경되었습니다. 저장하시겠습니까?"));
    QCOMPARE(r.title, qv::WindowTexts::caption());
    QCOMPARE(r.buttons, qv::MsgButtons::YesNo);
    QCOMPARE(r.icon, qv::MsgIcon::Question);
    QCOMPARE(cfg(), expected);
    QVERIFY(!w.isVisible());
}

void TestLineSettings::closingTellsOfAFailedWrite()
{
    start(true);
    qv::FrmSerial& w = program_->window();
    w.Combo2->setCurrentIndex(0);
    QVERIFY(QFile::remove(scratch_->filePath(kCfg)));
    QVERIFY(QDir().mkpath(scratch_->filePath(kCfg + QStringLiteral("/inside"))));

    dialogs_->answerButton(qv::MsgYes);
    w.close();
    QCOMPARE(dialogs_->records.size(), 2);
    QCOMPARE(dialogs_->records.at(1).text, QStringLiteral("Serial.cfg 파일을 저장할 수 없습니다."));
    QCOMPARE(dialogs_->records.at(1).title, QStringLiteral("오류"));
    QCOMPARE(dialogs_->records.at(1).buttons, qv::MsgButtons::Ok);
    // The window closes anyway.
    QVERIFY(!w.isVisible());
    QVERIFY(w.unloaded());
    QVERIFY(QFileInfo::exists(scratch_->filePath(kCfg + QStringLiteral("/inside"))));
}

void TestLineSettings::closingCountsTheCheckBox()
{
    qputenv("QUORVANE_LPT1", QFile::encodeName(scratch_->filePath(QStringLiteral("printer.out"))));
    QVERIFY(scratch_->write(kCfg, "2911130"));
    start(true);
    qv::FrmSerial& w = program_->window();
    QTest::mouseClick(w.Check1, Qt::LeftButton);
    QCOMPARE(w.state().linkOpen, 1);

    dialogs_->answerButton(qv::MsgYes);
    w.close();
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(cfg(), QByteArray("2911131"));
}

void TestLineSettings::flowControlListRefusesTheFocus_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("Tab from the stop bits") << "tab";
    QTest::newRow("Shift+Tab from the check box") << "backtab";
}

void TestLineSettings::flowControlListRefusesTheFocus()
{
    QFETCH(QString, how);
    start(true);
    qv::FrmSerial& w = program_->window();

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
        QCOMPARE(QApplication::focusWidget(), w.OutputTextBox);
        QCOMPARE(w.state().focusPane, 1);
        QVERIFY(!w.Combo6->view()->isVisible()); // the list did not open
        QCOMPARE(w.Combo6->currentIndex(), 0);
    }

    // Turning the wheel over it does not change it either.
    QWheelEvent wheel(QPointF(5, 5), w.Combo6->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.Combo6, &wheel);
    QCOMPARE(w.Combo6->currentIndex(), 0);
}

QTEST_MAIN(TestLineSettings)
#include "tst_linesettings.moc"
