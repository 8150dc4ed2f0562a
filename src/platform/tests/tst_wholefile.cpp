// platform
#include "platform/wholefile.h"

// support
#include "support/filesizelimit.h"

// Qt
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using qv::WholeFile;

namespace
{

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

bool put(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestWholeFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void writeReplacesWholeOrLeavesTheOldFile_data();
    void writeReplacesWholeOrLeavesTheOldFile();
    void plantedLinkIsNotFollowed();
    void appendAddsAllOrNothing();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestWholeFile::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestWholeFile::writeReplacesWholeOrLeavesTheOldFile_data()
{
    QTest::addColumn<qint64>("limit"); // bytes a file may have; 0: none
    QTest::addColumn<bool>("written");
    QTest::newRow("room enough") << qint64(0) << true;
    // As on a full disk: the write stops part way.
    QTest::newRow("cut at 1000 bytes") << qint64(1000) << false;
    QTest::newRow("no byte at all") << qint64(1) << false;
}

void TestWholeFile::writeReplacesWholeOrLeavesTheOldFile()
{
    QFETCH(qint64, limit);
    QFETCH(bool, written);
    const QString path = dir_->filePath(QStringLiteral("receipt-001.png"));
    QVERIFY(put(path, "the old receipt"));
    const QByteArray content(64 * 1024, 'x');
    QString why;
    bool ok = false;
    {
        std::optional<FileSizeLimit> bound;
        if (limit > 0) {
            bound.emplace(rlim_t(limit));
            QVERIFY(bound->ok());
        }
        ok = WholeFile::write(path, content, &why);
    }
    QCOMPARE(ok, written);
    QCOMPARE(contentOf(path), written ? content : QByteArray("the old receipt"));
    QCOMPARE(why.isEmpty(), written);
    if (!written)
        QCOMPARE(why, QStringLiteral("File too large"));
    // No temporary is left behind either way.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("receipt-001.png")});
}

void TestWholeFile::plantedLinkIsNotFollowed()
{
    // A link planted where the file goes, to a file of someone else's, for each way of writing.
    const QString victim = dir_->filePath(QStringLiteral("victim"));
    const QString link = dir_->filePath(QStringLiteral("printer.log"));
    QVERIFY(put(victim, "precious"));
    QVERIFY(QFile::link(victim, link));
    QString why;
    QVERIFY(!WholeFile::append(link, "LINE\n", &why));
    QCOMPARE(why, QStringLiteral("a symbolic link, not followed"));
    QCOMPARE(contentOf(victim), QByteArray("precious"));
    // Written whole: the link itself is replaced by the file.
    QVERIFY2(WholeFile::write(link, "NEW", &why), qPrintable(why));
    QCOMPARE(contentOf(victim), QByteArray("precious"));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(contentOf(link), QByteArray("NEW"));
    // Removed: the link goes, what it named stays.
    QVERIFY(QFile::remove(link) && QFile::link(victim, link));
    QVERIFY(WholeFile::remove(link, &why));
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    QCOMPARE(contentOf(victim), QByteArray("precious"));
}

void TestWholeFile::appendAddsAllOrNothing()
{
    const QString path = dir_->filePath(QStringLiteral("printer.log"));
    QString why;
    QVERIFY2(WholeFile::append(path, "ONE\n", &why), qPrintable(why));
    QVERIFY2(WholeFile::append(path, "TWO\n", &why), qPrintable(why));
    QCOMPARE(contentOf(path), QByteArray("ONE\nTWO\n"));
    {
        // Room for 4 bytes more: the 8 of the next lines do not fit, and none of them stays.
        FileSizeLimit bound(12);
        QVERIFY(bound.ok());
        QVERIFY(!WholeFile::append(path, "THREE\nIV\n", &why));
    }
    QCOMPARE(why, QStringLiteral("File too large"));
    QCOMPARE(contentOf(path), QByteArray("ONE\nTWO\n"));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("folder")));
    QVERIFY(!WholeFile::append(dir_->filePath(QStringLiteral("folder")), "X\n", &why));
    QVERIFY2(!why.isEmpty(), "a folder is named as such");
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
