// platform
#include "platform/errorcodes.h"

// files
#include "files/renamenoreplace.h"

// Qt
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// True only when the file opened and took all the bytes: a short write or an error (-1) gives
// false. An existing file is truncated, and the destructor closes the file before the caller goes
// on.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// A file that cannot be opened reads as a marker text, so a comparison against it fails visibly
// and a lost file is not mistaken for an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestRenameNoReplace : public QObject
{
    Q_OBJECT
private slots:
    void renames_data();
    void renames();
    void neverReplaces_data();
    void neverReplaces();
    void missingSource_data();
    void missingSource();
    void missingFolder();
};

namespace
{
using RenameFunction = int (*)(const QString&, const QString&);
// Gives a test two rows, so that its body runs once through each implementation. A test that calls
// way() needs a _data function that calls this first.
void addWays()
{
    QTest::addColumn<bool>("byLink");
    QTest::newRow("renameat2") << false;
    QTest::newRow("link and unlink") << true;
}
// QFETCH reads the row of the test now running, so this works only in a test that has the byLink
// column. missingFolder has no rows and names its function directly.
RenameFunction way()
{
    QFETCH(bool, byLink);
    return byLink ? RenameFunction(&qv::renameByLink) : RenameFunction(&qv::renameNoReplace);
}
} // namespace

void TestRenameNoReplace::renames_data()
{
    addWays();
}

void TestRenameNoReplace::neverReplaces_data()
{
    addWays();
}

void TestRenameNoReplace::missingSource_data()
{
    addWays();
}

void TestRenameNoReplace::renames()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("데이타.txt"));
    QVERIFY(writeFile(from, "1b 40"));
    QCOMPARE(way()(from, dir.filePath(QStringLiteral("새 이름.hex"))), 0);
    QVERIFY(!QFile::exists(from));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("새 이름.hex"))), QByteArray("1b 40"));
}

void TestRenameNoReplace::neverReplaces()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    QVERIFY(writeFile(a, "first"));
    QVERIFY(writeFile(b, "second"));
    QCOMPARE(way()(a, b), qv::err::PathFileAccess);
    // Both files are read back: a refused rename must neither touch the target nor lose the
    // source.
    QCOMPARE(readFile(a), QByteArray("first"));
    QCOMPARE(readFile(b), QByteArray("second"));
    // Onto itself is an existing target too.
    QCOMPARE(way()(a, a), qv::err::PathFileAccess);
    // Here source and target are one name, so a way that went on to unlink the source would lose
    // the data.
    QCOMPARE(readFile(a), QByteArray("first"));
}

void TestRenameNoReplace::missingSource()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(way()(dir.filePath(QStringLiteral("gone.txt")), dir.filePath(QStringLiteral("b.txt"))),
             qv::err::FileNotFound);
    // The failed call must not leave a new, empty target behind.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("b.txt"))));
}

void TestRenameNoReplace::missingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFile(a, "first"));
    QCOMPARE(qv::renameNoReplace(a, dir.filePath(QStringLiteral("no/such/b.txt"))), qv::err::FileNotFound);
    QCOMPARE(readFile(a), QByteArray("first"));
}

QTEST_GUILESS_MAIN(TestRenameNoReplace)
#include "tst_renamenoreplace.moc"
