// Start-up, closing and Comm Default with the controls of their view alone: what the handler reads from
// Serial.cfg and the data folder, what it selects and stores, and what it asks at closing. The tests that
// need the port link behind the keep-open box, or the window's own closing and focus tracking, drive the
// whole program (tst_linesettingsprogram).

// platform
#include "platform/controls/combolist.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/pane/textpane.h"

// dump
#include "dump/dumpview.h"

// settings
#include "settings/tests/linesettingsrig.h"

// support
#include "support/scratch.h"
#include "support/testpty.h"

// Qt
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

// std
#include <memory>

// system
#include <sys/stat.h>

using qv::ScriptedDialogs;
using Pty = qv::test::TestPty;

namespace
{

// Named without a folder: Form_Load looks for it in the working directory, which the tests expect
// to be the scratch folder.
const QString kCfg = QStringLiteral("Serial.cfg");
const QString kDataFolder = QStringLiteral("데이타");
// Indices of Combo1 to Combo6, the first six of SettingsFile::defaults. The seventh value belongs
// to Check1, so the tests check it apart.
const QList<int> kDefaults{0, 5, 1, 2, 0, 0};

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. init() and cleanup() surround every row, so no row sees the files or
// selections of another.
class TestLineSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstStartCreatesTheFolderAndTheDefaults();
    void startsFromTheFile_data();
    void startsFromTheFile();
    void dataFolderThatCannotBeShown_data();
    void dataFolderThatCannotBeShown();
    void workingDirectoryThatTakesNoFolder();
    void unusableSettingsFile_data();
    void unusableSettingsFile();

    void commDefaultSelectsItsEntriesAndGivesThePaneTheFocus_data();
    void commDefaultSelectsItsEntriesAndGivesThePaneTheFocus();
    void closingComparesOnlyTheFinalState();

private:
    // Start-up runs only when a test asks for it, so that files, links and expected warnings can
    // be put in place first.
    void load() { rig_->settings->Form_Load(); }
    [[nodiscard]] QList<int> selected() const;
    [[nodiscard]] QByteArray cfg() const { return scratch_->read(kCfg); }
    void setOldTime(const QString& name) const;
    [[nodiscard]] QDateTime modified(const QString& name) const;

    // Declared before rig_, so that even without cleanup() the controls would be destroyed before
    // the folder they show.
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<LineSettingsRig> rig_;
    ScriptedDialogs* dialogs_ = nullptr;
};

// The dialogs are installed before the rig exists, so any message box the handler might open is
// recorded in records instead of waiting for a user.
void TestLineSettings::init()
{
    scratch_ = std::make_unique<Scratch>();
    QVERIFY(scratch_->isValid());
    dialogs_ = &ScriptedDialogs::installNew();
    rig_ = std::make_unique<LineSettingsRig>();
}

// Reverse order of init(): the controls showing folders go first, then the scratch folder itself.
void TestLineSettings::cleanup()
{
    rig_.reset();
    scratch_.reset();
}

// Reads the lists in the order of the first six digits of Serial.cfg, so a result can be compared
// digit by digit with the file content.
QList<int> TestLineSettings::selected() const
{
    QList<int> indices;
    for (qv::ComboList* list : rig_->lists)
        indices << list->currentIndex();
    return indices;
}

// Gives the file a time far in the past, so that any later write shows as a changed time even when
// it puts back the same bytes. ReadWrite opens without truncating, so the content stays.
void TestLineSettings::setOldTime(const QString& name) const
{
    QFile f(scratch_->filePath(name));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
}

// A new QFileInfo for each call, as one kept from before the start could answer with its cached
// time.
QDateTime TestLineSettings::modified(const QString& name) const
{
    return QFileInfo(scratch_->filePath(name)).lastModified();
}

void TestLineSettings::firstStartCreatesTheFolderAndTheDefaults()
{
    load();

    QCOMPARE(dialogs_->records.size(), 0);
    QVERIFY(QFileInfo(scratch_->filePath(kDataFolder)).isDir());
    // SettingsFile::format joins the defaults 0, 5, 1, 2, 0, 0, 0 without separators or a line
    // end.
    QCOMPARE(cfg(), QByteArray("0512000"));
    QCOMPARE(selected(), kDefaults);
    QVERIFY(!rig_->Check1->isChecked());
    QCOMPARE(rig_->Check1->toolTip(), QStringLiteral("시리얼을 항상 ON 하실려면 Check 하세요"));
    QCOMPARE(rig_->linkOpen, 0);
    QCOMPARE(rig_->appDir, scratch_->path());
    QCOMPARE(rig_->Dir1->path(), scratch_->filePath(kDataFolder));
    QCOMPARE(rig_->File1->path(), scratch_->filePath(kDataFolder));
    // Copied into ints because saved holds 16-bit values, and QCOMPARE needs the same type on both
    // sides.
    const QList<int> saved(rig_->saved.begin(), rig_->saved.end());
    QCOMPARE(saved, (QList<int>{0, 5, 1, 2, 0, 0, 0}));
}

// The first six rows are accepted and must leave the file alone; the rest are refused and must end
// in the defaults, in the lists and in the file.
void TestLineSettings::startsFromTheFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<int>>("lists");
    QTest::addColumn<bool>("rewritten"); // with "0512000"

    QTest::newRow("defaults") << QByteArray("0512000") << kDefaults << false;
    // The CR ends the line and the LF joins it. Nothing follows, so LastLine::head() falls back to
    // the line before.
    QTest::newRow("defaults and CR LF") << QByteArray("0512000\r\n") << kDefaults << false;
    // The first line is valid too, but with other values: reading it by mistake would select 1 in
    // each list.
    QTest::newRow("second line used") << QByteArray("1111111\r\n0512000") << kDefaults << false;
    QTest::newRow("more digits ignored") << QByteArray("05120009") << kDefaults << false;
    QTest::newRow("other entries") << QByteArray("1111110") << QList<int>{1, 1, 1, 1, 1, 1} << false;
    // Port 2, baud rate 9 and flow control 3 are the largest values accepted, so this row tests
    // the upper bounds.
    QTest::newRow("nine and Xon/Xoff") << QByteArray("2911130\r\n") << QList<int>{2, 9, 1, 1, 1, 3} << false;

    QTest::newRow("six digits") << QByteArray("051200") << kDefaults << true;
    QTest::newRow("letter second") << QByteArray("0x12000") << kDefaults << true;
    // One above the largest port, 2. The row with flow control 4 does the same for the sixth
    // digit, whose largest value is 3.
    QTest::newRow("port 3") << QByteArray("3512000") << kDefaults << true;
    QTest::newRow("flow 4") << QByteArray("1111141") << kDefaults << true;
    QTest::newRow("empty file") << QByteArray() << kDefaults << true;
    // The second CR ends an empty line, which becomes the last one. The valid line before it no
    // longer counts, and zero characters are fewer than the seven needed.
    QTest::newRow("blank line at the end") << QByteArray("1111110\r\n\r\n") << kDefaults << true;
    // The size 7 is given because the array would otherwise end at the NUL. The literal is split
    // because \0 followed directly by 111 would be read as the octal escape \011. The third
    // character is then below '0' and refuses the line.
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
    // Read back from the disk instead of repeating the constant, so a file system that rounds
    // times cannot make the comparison fail.
    const QDateTime before = modified(kCfg);

    load();
    QCOMPARE(dialogs_->records.size(), 0);
    QCOMPARE(selected(), lists);
    // Holds for every row: the accepted lines have 0 as their seventh digit, and the refused ones
    // fall back to a default of 0.
    QVERIFY(!rig_->Check1->isChecked());
    if (rewritten) {
        QCOMPARE(cfg(), QByteArray("0512000"));
    } else {
        QCOMPARE(cfg(), content);
        QCOMPARE(modified(kCfg), before); // not even rewritten with the same bytes
    }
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
    // Made for every row but used by one. It lives to the end of the function, so the device the
    // link points to exists during the start-up and the checks.
    Pty pty;
    if (inTheWay == QLatin1String("file")) {
        QVERIFY(scratch_->write(kDataFolder, "not a folder"));
    } else if (inTheWay == QLatin1String("dangling")) {
        // Nothing ever creates "gone", so the link has no target while its name is still taken.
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
    // The expected warning had to be registered before this call; Qt Test also fails the test if
    // it never arrives.
    load();
    QCOMPARE(dialogs_->records.size(), 0);
    QCOMPARE(selected(), kDefaults);
    QCOMPARE(cfg(), after);
    // What stood in the way is still there: start-up has not replaced it with a folder.
    QVERIFY(QFileInfo(data).isSymLink() || QFileInfo(data).isFile());
    // The lists show the working directory instead of staying empty.
    QCOMPARE(rig_->Dir1->path(), scratch_->path());
    QVERIFY(rig_->Dir1->count() > 0);
    QCOMPARE(rig_->File1->path(), scratch_->path());
}

void TestLineSettings::workingDirectoryThatTakesNoFolder()
{
    // sysfs refuses a new folder even to the superuser: a working directory nobody may write.
    const QString previous = QDir::currentPath();
    // The rig was built in init(), before this change, so the test also shows that Form_Load takes
    // the working directory at the time of the call.
    QVERIFY(QDir::setCurrent(QStringLiteral("/sys")));
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^quorvane: the data folder /sys/%1 cannot be created: "
                                          ".+; the lists show /sys$")
                               .arg(QRegularExpression::escape(kDataFolder))));
    load();
    // Restored before the checks: a failed QCOMPARE leaves the function at once and would leave
    // the following tests in /sys.
    QDir::setCurrent(previous);
    QCOMPARE(dialogs_->records.size(), 0);
    QCOMPARE(selected(), kDefaults);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/sys/") + kDataFolder));
    QCOMPARE(rig_->Dir1->path(), QStringLiteral("/sys"));
    QVERIFY(rig_->Dir1->count() > 1);
    QCOMPARE(rig_->File1->path(), QStringLiteral("/sys"));
}

// The two dangling links count as a missing file, for which SettingsFile::read gives no reason, so
// no warning is expected. The other rows must name theirs.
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
    // 100 * 1024 * 1024 bytes against SettingsFile::kMaxBytes, 1024 * 1024.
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
        // The inner folder is a marker: finding it after the start shows that the folder named
        // Serial.cfg was left as it was.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    } else if (kind == QLatin1String("link-nowhere")) {
        QVERIFY(QFile::link(scratch_->filePath(QStringLiteral("missing/Serial.cfg")), path));
    } else if (kind == QLatin1String("link-missing")) {
        QVERIFY(QFile::link(target, path));
    } else if (kind == QLatin1String("link-fifo")) {
        // Opening a FIFO for reading blocks until a writer comes, so a start-up that opened it
        // would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        QVERIFY(QFile::link(target, path));
    } else if (kind == QLatin1String("link-zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The shift is done in 64 bits, as 8 << 30 does not fit an int. Growing the file by
        // resize() writes no data.
        QVERIFY(f.resize(kind == QLatin1String("huge") ? qint64(8) << 30 : 100 * 1024 * 1024));
    }

    if (!said.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("quorvane: %1 is not read: %2; the default "
                                                       "settings are used")
                                            .arg(path, said)));
    load();
    QCOMPARE(dialogs_->records.size(), 0);
    QCOMPARE(selected(), kDefaults);
    QVERIFY(!rig_->Check1->isChecked());

    struct stat st {
    };
    if (kind == QLatin1String("folder")) {
        QVERIFY(QFileInfo::exists(path + QStringLiteral("/inside")));
    } else if (kind == QLatin1String("link-nowhere")) {
        QVERIFY(QFileInfo(path).isSymLink());
        // exists() follows the link and isSymLink() does not, so the pair says that the link
        // remains and still leads nowhere. Its target's folder is missing, so the defaults cannot
        // be written.
        QVERIFY(!QFileInfo::exists(path));
    } else if (kind == QLatin1String("link-missing")) {
        QVERIFY(QFileInfo(path).isSymLink());
        // Here the target's folder exists, so the write goes through the link and creates the
        // target; the link itself is not replaced by a file.
        QCOMPARE(scratch_->read(QStringLiteral("target.cfg")), QByteArray("0512000"));
    } else if (kind == QLatin1String("link-fifo")) {
        // Uses stat(), which looks at the type without opening the FIFO.
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    } else if (kind == QLatin1String("link-zero")) {
        QCOMPARE(QFileInfo(path).symLinkTarget(), QStringLiteral("/dev/zero"));
    } else {
        // An oversized file is still a regular one, so SettingsFile::write may replace it, and
        // seven bytes remain.
        QCOMPARE(cfg(), QByteArray("0512000"));
    }
}

void TestLineSettings::commDefaultSelectsItsEntriesAndGivesThePaneTheFocus_data()
{
    QTest::addColumn<int>("focusPane"); // the pane that had the focus last: 0 neither yet
    QTest::newRow("neither pane yet") << 0;
    QTest::newRow("output pane") << 1;
    QTest::newRow("input pane") << 2;
}

void TestLineSettings::commDefaultSelectsItsEntriesAndGivesThePaneTheFocus()
{
    QFETCH(int, focusPane);
    // Differs from the Comm Default entries in every list but Combo3, so the click has visible
    // work to do.
    QVERIFY(scratch_->write(kCfg, "2911130"));
    load();
    QCOMPARE(selected(), (QList<int>{2, 9, 1, 1, 1, 3}));
    rig_->window.show();
    // Keyboard focus is only given inside an active window, so the focus checks below depend on
    // this wait.
    QApplication::setActiveWindow(&rig_->window);
    QVERIFY(QTest::qWaitForWindowActive(&rig_->window));
    // Puts the focus on neither pane nor button, so where it ends up is the effect of the click.
    rig_->Dir1->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), rig_->Dir1);
    rig_->focusPane = static_cast<std::int16_t>(focusPane);

    QTest::mouseClick(rig_->cmdCommDefault, Qt::LeftButton);
    // Not the start-up defaults: the second list gets entry 6 (19200) where kDefaults has 5.
    QCOMPARE(selected(), (QList<int>{0, 6, 1, 2, 0, 0}));
    QCOMPARE(rig_->lists[1]->currentText(), QStringLiteral("19200"));
    QWidget* focused = focusPane == 1   ? static_cast<QWidget*>(rig_->OutputTextBox)
                       : focusPane == 2 ? static_cast<QWidget*>(rig_->InputTextBox)
                                        : static_cast<QWidget*>(rig_->cmdCommDefault); // the click's own
    QCOMPARE(QApplication::focusWidget(), focused);
    QVERIFY(!rig_->Check1->isChecked());
    // Nothing is written or asked: the settings of the file stay what closing compares with.
    QCOMPARE(cfg(), QByteArray("2911130"));
    // Still the baud entry from the file although the list now shows 6, so closing can notice the
    // difference.
    QCOMPARE(rig_->saved[1], 9);
    QCOMPARE(dialogs_->records.size(), 0);
}

// Combo3 goes from 1 to 0 and back, Combo1 from 0 to 2 and back. Closing must compare the end
// state with the saved values and not remember that something changed on the way.
void TestLineSettings::closingComparesOnlyTheFinalState()
{
    QVERIFY(scratch_->write(kCfg, "1111111\r\n0512000"));
    load();
    rig_->lists[2]->setCurrentIndex(0);
    rig_->lists[0]->setCurrentIndex(2);
    rig_->lists[2]->setCurrentIndex(1);
    rig_->lists[0]->setCurrentIndex(0);
    rig_->unload();
    QCOMPARE(dialogs_->records.size(), 0);
    // The unused first line is still there, so the file was not rewritten in its short form
    // either.
    QCOMPARE(cfg(), QByteArray("1111111\r\n0512000"));
}

QTEST_MAIN(TestLineSettings)
#include "tst_linesettings.moc"
