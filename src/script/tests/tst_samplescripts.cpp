// platform
#include "platform/codepage.h"
#include "platform/controls/filelistbox.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/errorcodes.h"

// script
#include "script/samplescripts.h"
#include "script/scriptreader.h"
#include "script/testscript.h"

// app
#include "app/frmserial.h"

// program
#include "program/program.h"

// support
#include "support/scratch.h"

// Qt
#include <QDir>
#include <QFile>
#include <QTest>

using qv::SampleScripts;
using qv::ScriptReader;

// The sample scripts of a new data folder: what each sends when double-clicked and printed, that nothing
// there is replaced, and that the program writes them only into a data folder it has just made.
class TestSampleScripts : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sendsWhatItsNameSays_data();
    void sendsWhatItsNameSays();
    void keepsAFileThatExists();
    void missingFolderGetsNothing();
    void newDataFolderGetsTheSamples();
    void existingDataFolderGetsNone();

private:
    [[nodiscard]] QString dataFolder() const { return scratch_->filePath(QStringLiteral("데이타")); }

    std::unique_ptr<Scratch> scratch_;
};

namespace
{

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// The bytes a file sends: read back as the pane reads a plain file that is not UTF-8 (the ANSI code page)
// and walked as the send walks it, texts in CP949. A file in any other encoding sends other bytes.
QByteArray sentBytes(const QByteArray& file, bool* clean = nullptr)
{
    const ScriptReader::Reading reading = ScriptReader::readAll(qv::codepage::fromAnsi(file));
    if (clean)
        *clean = reading.outcome == ScriptReader::Outcome::End && !reading.droppedDigit;
    QByteArray bytes;
    for (const auto& w : reading.writes)
        bytes +=
            w.piece == ScriptReader::Piece::Byte ? QByteArray(1, char(w.byte)) : qv::codepage::toAnsi(w.text);
    return bytes;
}

} // namespace

void TestSampleScripts::init()
{
    scratch_ = std::make_unique<Scratch>();
    QVERIFY(scratch_->isValid());
    qv::ScriptedDialogs::installNew();
}

void TestSampleScripts::cleanup()
{
    scratch_.reset();
}

void TestSampleScripts::sendsWhatItsNameSays_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // DLE EOT 1 to 4: each asks for one status byte.
    QTest::newRow("status query") << QStringLiteral("상태 조회.txt")
                                  << QByteArray::fromHex("100401100402100403100404");
    // Three line feeds, then GS V 66 0: feed to the knife and cut partially.
    QTest::newRow("cut") << QStringLiteral("용지 자르기.txt") << QByteArray::fromHex("0a0a0a1d564200");
    QTest::newRow("Korean line") << QStringLiteral("한글 인쇄.txt")
                                 << qv::codepage::toAnsi(
                                        QStringLiteral("안녕하세요. 영수증 프린터 한글 인쇄 시험입니다.")) +
                                        QByteArray::fromHex("0a");
    // What the menu item Test sends on COM1.
    QTest::newRow("test page") << QStringLiteral("테스트 페이지.txt")
                               << sentBytes(qv::codepage::toAnsi(
                                      qv::TestScript::build(QStringLiteral("시리얼 통신"))));
}

void TestSampleScripts::sendsWhatItsNameSays()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);

    QCOMPARE(SampleScripts::write(scratch_->folder()), qv::err::Ok);
    const QByteArray file = readFile(scratch_->filePath(name));
    bool clean = false;
    QCOMPARE(sentBytes(file, &clean).toHex(' '), bytes.toHex(' '));
    QVERIFY2(clean, "the script ends inside a quote or with half a byte");
    // Lines end with CR LF, the last one too, as the pane saves them.
    QVERIFY(file.endsWith("\r\n"));
    QVERIFY(file.count('\n') == file.count("\r\n"));
}

void TestSampleScripts::keepsAFileThatExists()
{
    {
        QFile mine(scratch_->filePath(QStringLiteral("상태 조회.txt")));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("1b,40");
    }
    QVERIFY(SampleScripts::write(scratch_->folder()) != qv::err::Ok);
    QCOMPARE(readFile(scratch_->filePath(QStringLiteral("상태 조회.txt"))), QByteArray("1b,40"));
    // The others are written all the same.
    QCOMPARE(QDir(scratch_->folder()).entryList(QDir::Files).size(), qsizetype(SampleScripts::all().size()));
    QVERIFY(readFile(scratch_->filePath(QStringLiteral("용지 자르기.txt"))).contains("1d,56,42,00"));
}

void TestSampleScripts::missingFolderGetsNothing()
{
    const QString gone = scratch_->filePath(QStringLiteral("gone"));
    QCOMPARE(SampleScripts::write(gone), qv::err::FileNotFound);
    QVERIFY(!QFileInfo::exists(gone));
    QVERIFY(QDir(scratch_->folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

void TestSampleScripts::newDataFolderGetsTheSamples()
{
    qv::Program program;
    program.start(false);
    QStringList names;
    for (const SampleScripts::Script& script : SampleScripts::all())
        names << script.name;
    names.sort();
    QCOMPARE(QDir(dataFolder()).entryList(QDir::Files, QDir::Name), names);
    // The file list shows them at once, ready to double-click.
    QCOMPARE(program.window().File1->count(), int(names.size()));
}

void TestSampleScripts::existingDataFolderGetsNone()
{
    // An empty data folder stays empty: the user may have deleted the samples.
    QVERIFY(QDir(scratch_->folder()).mkdir(QStringLiteral("데이타")));
    {
        qv::Program program;
        program.start(false);
        QCOMPARE(program.window().File1->count(), 0);
    }
    QVERIFY(QDir(dataFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

QTEST_MAIN(TestSampleScripts)
#include "tst_samplescripts.moc"
