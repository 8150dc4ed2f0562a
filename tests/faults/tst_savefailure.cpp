// Saving a pane where it cannot be saved: onto a device, into a folder that has gone, onto a disk that is
// full. The user is told, whatever was there before is still there, and nothing else changes.

// platform
#include "platform/controls/combolist.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"

// support
#include "support/filesizelimit.h"
#include "support/programrig.h"

// Qt
#include <QDirIterator>
#include <QSignalSpy>

// system
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace qv;

namespace
{

// A character device node like /dev/full (major 1, minor 7), private to the test; false where nodes cannot
// be made.
bool makeFullDevice(const QString& path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

bool isCharacterDevice(const QString& path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestSaveFailure : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ontoADevice();
    void ontoDevFull();
    void intoAFolderThatHasGone_data();
    void intoAFolderThatHasGone();
    void overAnOldFileOnAFullDisk_data();
    void overAnOldFileOnAFullDisk();
    void settingsAtClosingOnAFullDisk();

private:
    // Saves the output pane through the Save button, the dialog answered with path.
    void save(const QString& path);
    // The outcome every failed save shares: the save dialog, then one message naming the file.
    void verifyToldOnce(const QString& path);

    std::unique_ptr<ProgramRig> rig_;
    QString script_;
};

void TestSaveFailure::initTestCase()
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void TestSaveFailure::init()
{
    rig_ = std::make_unique<ProgramRig>();
    QVERIFY(rig_->isValid());
    rig_->start();
    QVERIFY(rig_->w().isVisible());
    QCOMPARE(rig_->w().state().focusPane, 1);
    // Long enough to outgrow any small limit; Korean for the code page.
    script_ = QStringLiteral("1b 40 \"시리얼 통신중입니다\" 0a\r\n").repeated(500);
    rig_->w().OutputTextBox->setText(script_);
}

void TestSaveFailure::cleanup()
{
    rig_.reset();
}

void TestSaveFailure::save(const QString& path)
{
    rig_->dialogs().answerFile(path);
    QTest::mouseClick(rig_->w().TextSave, Qt::LeftButton);
}

void TestSaveFailure::verifyToldOnce(const QString& path)
{
    const QList<ScriptedDialogs::Record>& records = rig_->dialogs().records;
    QVERIFY2(records.size() == 2, qPrintable(rig_->shown()));
    QCOMPARE(records.at(0).kind, ScriptedDialogs::Kind::Save);
    QCOMPARE(records.at(1).kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(records.at(1).text, QStringLiteral("%1 파일을 저장할 수 없습니다.").arg(path));
    QCOMPARE(records.at(1).title, QStringLiteral("오류"));
    // Nothing else: the pane, the window and the link are as they were.
    FrmSerial& w = rig_->w();
    QVERIFY(!w.unloaded());
    QCOMPARE(w.OutputTextBox->text(), script_);
    QCOMPARE(w.state().linkOpen, 0);
    QVERIFY(QFileInfo(w.Dir1->path()).isDir());
}

void TestSaveFailure::ontoADevice()
{
    const QString node = rig_->filePath(QStringLiteral("full"));
    if (!makeFullDevice(node))
        QSKIP("device nodes cannot be made here");
    save(node);
    // A device is not a file to replace: the node stays what it was.
    QVERIFY(isCharacterDevice(node));
    verifyToldOnce(node);
}

void TestSaveFailure::ontoDevFull()
{
    // Where the program may replace files in /dev, a save that replaced device nodes would destroy the
    // machine's /dev/full: try the real one only once a private node has come through a save unharmed.
    const QString probe = rig_->filePath(QStringLiteral("probe"));
    if (::geteuid() == 0 || access("/dev", W_OK) == 0) {
        if (!makeFullDevice(probe))
            QSKIP("device nodes cannot be made here, and /dev is writable");
        (void)rig_->w().InputTextBox->saveFile(probe, 1);
        if (!isCharacterDevice(probe))
            QSKIP("a save replaces device nodes (see ontoADevice): /dev/full is not risked");
    }
    const QString full = QStringLiteral("/dev/full");
    QVERIFY(isCharacterDevice(full));
    save(full);
    QVERIFY(isCharacterDevice(full));
    verifyToldOnce(full);
}

void TestSaveFailure::intoAFolderThatHasGone_data()
{
    QTest::addColumn<bool>("dataFolder");
    QTest::addColumn<QString>("name");
    QTest::newRow("a folder chosen in the dialog, plain text") << false << "script.txt";
    QTest::newRow("a folder chosen in the dialog, rich text") << false << "script.rtf";
    QTest::newRow("the data folder the lists show") << true << "script.txt";
}

void TestSaveFailure::intoAFolderThatHasGone()
{
    QFETCH(bool, dataFolder);
    QFETCH(QString, name);
    FrmSerial& w = rig_->w();
    const QString folder = dataFolder ? w.Dir1->path() : rig_->filePath(QStringLiteral("elsewhere"));
    if (dataFolder)
        QVERIFY(QFile(QDir(folder).filePath(QStringLiteral("old.txt"))).open(QIODevice::WriteOnly));
    else
        QVERIFY(QDir().mkdir(folder));
    // The folder goes while the dialog is open.
    rig_->dialogs().onShow = [folder](const ScriptedDialogs::Record& r) {
        if (r.kind == ScriptedDialogs::Kind::Save)
            QVERIFY(QDir(folder).removeRecursively());
    };
    const QString path = QDir(folder).filePath(name);
    save(path);
    QVERIFY(!QFileInfo::exists(folder));
    verifyToldOnce(path);
    // The lists show a folder that is still there, and what it holds.
    QVERIFY(QFileInfo(w.Dir1->path()).isDir());
    if (dataFolder)
        QCOMPARE(w.Dir1->path(), QFileInfo(folder).absolutePath());
}

void TestSaveFailure::overAnOldFileOnAFullDisk_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lines");
    // A short file goes out in one piece when it is committed, a long one while it is written.
    QTest::newRow("plain text, short") << "old.txt" << 100;
    QTest::newRow("plain text, long") << "old.txt" << 3000;
    QTest::newRow("rich text, short") << "old.rtf" << 60;
    QTest::newRow("rich text, long") << "old.rtf" << 3000;
}

void TestSaveFailure::overAnOldFileOnAFullDisk()
{
    QFETCH(QString, name);
    QFETCH(int, lines);
    script_ = QStringLiteral("1b 40 \"시리얼 통신중입니다\" 0a\r\n").repeated(lines);
    rig_->w().OutputTextBox->setText(script_);
    const QString folder = rig_->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = QDir(folder).filePath(name);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QCOMPARE(old.write("old contents"), qint64(12));
    }
    {
        const FileSizeLimit full(2048);
        QVERIFY(full.ok());
        save(path);
    }
    QCOMPARE(contents(path), QByteArray("old contents"));
    // No half-written file is left beside it.
    QCOMPARE(entries(folder), QStringList{name});
    verifyToldOnce(path);
}

void TestSaveFailure::settingsAtClosingOnAFullDisk()
{
    FrmSerial& w = rig_->w();
    const QString cfg = rig_->filePath(QStringLiteral("Serial.cfg"));
    QCOMPARE(contents(cfg), QByteArray("0512000"));
    w.Combo2->setCurrentIndex(9);
    rig_->dialogs().answerButton(MsgYes);
    {
        const FileSizeLimit full(0);
        QVERIFY(full.ok());
        w.close();
    }
    QVERIFY(w.unloaded());
    // Asked, answered Yes, and the write failed: the user is told, and the old settings are still there.
    QVERIFY2(rig_->dialogs().records.size() == 2, qPrintable(rig_->shown()));
    QCOMPARE(rig_->dialogs().records.first().text,
             QStringLiteral("통신상태가 변경되었습니다. 저장하시겠습니까?"));
    QCOMPARE(rig_->dialogs().records.last().text, QStringLiteral("Serial.cfg 파일을 저장할 수 없습니다."));
    QCOMPARE(rig_->dialogs().records.last().title, QStringLiteral("오류"));
    QCOMPARE(contents(cfg), QByteArray("0512000"));
    QCOMPARE(entries(rig_->filePath(QString())).filter(QStringLiteral("Serial")),
             QStringList{QStringLiteral("Serial.cfg")});
}

QTEST_MAIN(TestSaveFailure)
#include "tst_savefailure.moc"
