// platform
#include "platform/comm/failurereason.h"

// Qt
#include <QTemporaryDir>
#include <QTest>

// std
#include <cerrno>

namespace reason = qv::failurereason;

// Checks the wording and parsing that explain why a port cannot be opened, as plain functions of
// their arguments, so no real device is needed. Data slots feed tables to the slot of the same
// name, which compares one result a row. An errno and a path become a text, a group and a
// membership flag become a permission text, and the contents of a lock file become a process id.
class TestFailureReason : public QObject
{
    Q_OBJECT
private slots:
    void openErrno_data();
    void openErrno();
    void permission_data();
    void permission();
    void lockFilePid_data();
    void lockFilePid();
};

void TestFailureReason::openErrno_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    // ENOENT is worded by path: under /dev it is a missing device, while /tmp/no-such in the next
    // row gets the general file text.
    QTest::newRow("missing device") << ENOENT << "/dev/ttyUSB1"
                                    << "no such device";
    QTest::newRow("missing file") << ENOENT << "/tmp/no-such"
                                  << "no such file or directory";
    QTest::newRow("node without device") << ENXIO << "/dev/ttyS3"
                                         << "no such device: the node has no device behind it";
    QTest::newRow("held exclusively") << EBUSY << "/dev/ttyQV-none"
                                      << "busy: held by another program";
    QTest::newRow("other") << EIO << "/dev/ttyS0"
                           << "input/output error";
}

void TestFailureReason::openErrno()
{
    QFETCH(int, error);
    QFETCH(QString, path);
    QFETCH(QString, text);
    QCOMPARE(reason::forOpen(error, path), text);
}

void TestFailureReason::permission_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("member");
    QTest::addColumn<QString>("text");
    QTest::newRow("not in the group")
        << "dialout" << false << "permission denied: the user is not in the group that owns it (dialout)";
    QTest::newRow("in the group") << "dialout" << true << "permission denied";
    // With no group name there is nothing to put in the parentheses, so the text stays short even
    // though member is false.
    QTest::newRow("group unknown") << "" << false << "permission denied";
}

void TestFailureReason::permission()
{
    QFETCH(QString, group);
    QFETCH(bool, member);
    QFETCH(QString, text);
    QCOMPARE(reason::permissionText(group, member), text);
}

void TestFailureReason::lockFilePid_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<qint64>("pid");
    QTest::newRow("QLockFile") << QByteArray("1234\nquorvane\nhost\n") << qint64(1234);
    QTest::newRow("UUCP, padded") << QByteArray("      4321\n") << qint64(4321);
    QTest::newRow("empty") << QByteArray() << qint64(0);
    // The length 4 is needed because the literal holds NUL bytes, which would end it early. A pid
    // stored as a raw integer is not decoded: these bytes would be 13330 in little-endian order,
    // yet 0 is expected.
    QTest::newRow("binary") << QByteArray("\x12\x34\x00\x00", 4) << qint64(0);
    QTest::newRow("not a number") << QByteArray("pid\n") << qint64(0);
    QTest::newRow("negative") << QByteArray("-5\n") << qint64(0);
}

void TestFailureReason::lockFilePid()
{
    QFETCH(QByteArray, contents);
    QFETCH(qint64, pid);
    QCOMPARE(reason::lockFilePid(contents), pid);
}

QTEST_GUILESS_MAIN(TestFailureReason)
#include "tst_failurereason.moc"
