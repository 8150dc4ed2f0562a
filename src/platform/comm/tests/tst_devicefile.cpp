// platform
#include "platform/comm/devicefile.h"
#include "platform/errorcodes.h"

// Qt
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// std
#include <atomic>
#include <cerrno>
#include <thread>

// system
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using qv::DeviceFile;
namespace err = qv::err;

namespace
{

// An unopenable file gives a marker text rather than an empty array, so a comparison with empty
// content passes only when the file was really read and held nothing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Test bytes in which a lost or moved stretch shows up. 37 is odd, so each run of 256 bytes holds
// every value once, and i / 256 shifts the next run by one: byte 0 is 0, byte 1 is 37, byte 7 is
// 259 & 0xff = 3, byte 256 is 1 instead of 0. The sequence repeats after 65536 bytes.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 37 + i / 256) & 0xff);
    return bytes;
}

// A FIFO in a scratch folder, with a reader on a thread of its own.
class Fifo
{
public:
    // A constructor cannot fail a test, so the result of mkfifo is kept and each test checks ok()
    // first.
    Fifo() : path_(dir_.filePath(QStringLiteral("lp0"))) { ok_ = ::mkfifo(name().constData(), 0644) == 0; }
    // A failing QCOMPARE returns from the test early; the reader must still be joined here, since
    // destroying a joinable std::thread ends the program and the thread uses this object's
    // members.
    ~Fifo() { stopReading(); }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] QByteArray name() const { return QFile::encodeName(path_); }

    // Opens the read end after `delayMs`; reads everything until stopReading() unless `stall`.
    void startReading(int delayMs = 0, bool stall = false)
    {
        reader_ = std::thread([this, delayMs, stall] {
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            // O_NONBLOCK lets the read end open without a writer. A blocking open would wait for
            // one, and stopReading() could not end that wait.
            fd_ = ::open(name().constData(), O_RDONLY | O_NONBLOCK);
            // Set even when the open failed, so that startReading() does not spin forever.
            opened_ = true;
            char buffer[4096];
            while (!stop_) {
                // The 10 ms limit brings the loop back to stop_ regularly while no bytes come.
                pollfd p{fd_, POLLIN, 0};
                // A stalling reader skips the poll and the read: the read end stays open, but the
                // pipe fills up and stays full.
                if (stall || ::poll(&p, 1, 10) <= 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                // Zero bytes mean that no writer has the FIFO open, which is also so before the
                // first one arrives; only after some bytes have come does it count as the end. A
                // negative result just goes round again.
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                if (n > 0)
                    got_.append(buffer, n);
                else if (n == 0 && writerSeen_)
                    break; // the writer closed
                if (n > 0)
                    writerSeen_ = true;
            }
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = -1;
        });
        // Without a delay the caller goes on only after the read end has been opened, so its own
        // open finds a reader. With a delay it returns at once, so that the caller's open runs
        // while the reader is still missing.
        while (!opened_ && delayMs == 0)
            std::this_thread::yield();
    }
    // Everything read, once the writer has closed or the reader was stopped.
    QByteArray stopReading()
    {
        // The flag ends the loop even if the writer is still open; bytes left in the pipe are then
        // not read. got_ has no lock and may be read here only because the join comes first. A
        // second call finds nothing to join and returns the same bytes.
        stop_ = true;
        if (reader_.joinable())
            reader_.join();
        return got_;
    }
    // Leaves stop_ alone, so the reader must end by itself: it must not be stalling, and the
    // writer must have sent at least one byte and closed. Otherwise the join never returns.
    QByteArray waitForEnd()
    {
        if (reader_.joinable())
            reader_.join();
        return got_;
    }

private:
    // Declared before path_, which is built from it; destroyed after it, when the destructor has
    // already joined the reader.
    QTemporaryDir dir_;
    QString path_;
    bool ok_ = false;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::atomic<int> fd_{-1};
    // This and got_ belong to the reader thread until it is joined.
    bool writerSeen_ = false;
    QByteArray got_;
};

} // namespace

// Qt Test runs each private slot as a test of its own; a slot ending in _data fills the table
// whose rows the slot of the same name runs through.
class TestDeviceFile : public QObject
{
    Q_OBJECT
private slots:
    void plainFileCreatedAndWrittenFromItsStart();
    void openFails_data();
    void openFails();
    void fifoWithoutReaderFailsWithinTheTimeout();
    void fifoWhoseReaderComesLateOpens();
    void fifoWithReaderReceivesExactBytes_data();
    void fifoWithReaderReceivesExactBytes();
    void readerThatStopsReadingTimesOut();
    void readerGoneFailsWithoutKillingTheProgram();
    void fullDeviceFailsWithDiskFull();
    void characterDeviceTakesBytes();
    void callsOnAClosedFile();
};

void TestDeviceFile::plainFileCreatedAndWrittenFromItsStart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lpt1.prn"));
    {
        DeviceFile file;
        QCOMPARE(file.open(path), 0);
        QVERIFY(file.isOpen());
        QVERIFY(QFileInfo(path).isFile()); // created
        QCOMPARE(file.write("first text, longer"), 0);
        // The length is given because a C string would end at the zero byte. 18 bytes of text and
        // these 2 make the 20 expected below, which also shows that a second write continues after
        // the first.
        QCOMPARE(file.write(QByteArray("\0\xff", 2)), 0);
        QCOMPARE(file.close(), 0);
        QVERIFY(!file.isOpen());
    }
    QCOMPARE(readFile(path), QByteArray("first text, longer\0\xff", 20));
    DeviceFile file;
    QCOMPARE(file.open(path), 0);
    QCOMPARE(readFile(path), QByteArray()); // truncated at open, as printing to a file would
    QCOMPARE(file.write("second"), 0);
    QCOMPARE(file.close(), 0);
    // Six bytes over the earlier twenty: without the truncation, fourteen old bytes would follow.
    QCOMPARE(readFile(path), QByteArray("second"));
}

void TestDeviceFile::openFails_data()
{
    // The kind tells openFails() which path to prepare; the code is what open() must return for
    // it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("directory") << QStringLiteral("directory") << int(err::PathFileAccess);
    QTest::newRow("missing folder") << QStringLiteral("missing folder") << int(err::PathNotFound);
    QTest::newRow("missing device under /dev") << QStringLiteral("missing device") << int(err::FileNotFound);
    QTest::newRow("empty name") << QStringLiteral("empty") << int(err::FileNotFound);
    QTest::newRow("not permitted") << QStringLiteral("not permitted") << int(err::PermissionDenied);
}

void TestDeviceFile::openFails()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QTemporaryDir dir;
    // Stays empty for the "empty" row, which has no branch below.
    QString path;
    if (kind == u"directory") {
        path = dir.path();
    } else if (kind == u"missing folder") {
        path = dir.filePath(QStringLiteral("no/such/lp0"));
    } else if (kind == u"missing device") {
        path = QStringLiteral("/dev/quorvane-no-such-lp");
    } else if (kind == u"not permitted") {
        // Root passes over the permission bits, so the open would succeed and the row would prove
        // nothing.
        if (::geteuid() == 0)
            QSKIP("root may write any file");
        path = dir.filePath(QStringLiteral("locked"));
        QFile locked(path);
        QVERIFY(locked.open(QIODevice::WriteOnly));
        QVERIFY(locked.setPermissions(QFileDevice::ReadOwner));
    }
    DeviceFile file;
    QCOMPARE(file.open(path), code);
    QVERIFY(!file.isOpen());
    // A failed open leaves the object as if it had never been opened.
    QCOMPARE(file.write("x"), err::BadFileHandle);
    if (kind == u"missing device")
        QVERIFY(!QFileInfo::exists(path)); // never created as a plain file under /dev
}

void TestDeviceFile::fifoWithoutReaderFailsWithinTheTimeout()
{
    Fifo fifo;
    QVERIFY(fifo.ok());
    DeviceFile file;
    QElapsedTimer clock;
    clock.start();
    // No reader was started, so the open can end only by its 1000 ms limit; the 5000 ms checked
    // below leave room for a busy machine.
    QCOMPARE(file.open(fifo.path(), 1000), err::DeviceUnavailable);
    const qint64 elapsed = clock.elapsed();
    qInfo("failed after %lld ms", static_cast<long long>(elapsed));
    QVERIFY(elapsed < 5000); // bounded, never a hang
    QVERIFY(!file.isOpen());
}

void TestDeviceFile::fifoWhoseReaderComesLateOpens()
{
    Fifo fifo;
    QVERIFY(fifo.ok());
    // The reader appears 150 ms into an open that may take 3000 ms, so open() has to keep waiting
    // for it instead of failing at the first try.
    fifo.startReading(150);
    DeviceFile file;
    QCOMPARE(file.open(fifo.path(), 3000), 0);
    QCOMPARE(file.write("late"), 0);
    QCOMPARE(file.close(), 0);
    QCOMPARE(fifo.waitForEnd(), QByteArray("late"));
}

void TestDeviceFile::fifoWithReaderReceivesExactBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QTest::newRow("all byte values") << all;
    // 307200 bytes, while a Linux pipe holds 65536 by default: even one half, 153600 bytes, goes
    // through only if write() waits for the reader to make room.
    QTest::newRow("more than a pipe holds") << pattern(300 * 1024);
}

void TestDeviceFile::fifoWithReaderReceivesExactBytes()
{
    QFETCH(QByteArray, bytes);
    Fifo fifo;
    QVERIFY(fifo.ok());
    fifo.startReading();
    DeviceFile file;
    QCOMPARE(file.open(fifo.path()), 0);
    // In several writes, as a send writes byte by byte and text by text.
    const qsizetype half = bytes.size() / 2;
    QCOMPARE(file.write(bytes.left(half)), 0);
    QCOMPARE(file.write(bytes.mid(half)), 0);
    // The close has to come before waitForEnd(), since it is what ends the reader.
    QCOMPARE(file.close(), 0);
    QCOMPARE(fifo.waitForEnd(), bytes);
}

void TestDeviceFile::readerThatStopsReadingTimesOut()
{
    Fifo fifo;
    QVERIFY(fifo.ok());
    fifo.startReading(0, true);
    DeviceFile file;
    QCOMPARE(file.open(fifo.path()), 0);
    QElapsedTimer clock;
    clock.start();
    // 1 MiB is far beyond the default pipe capacity and nothing is taken out, so the write gets
    // stuck partway and must give up after 200 ms.
    QCOMPARE(file.write(pattern(1024 * 1024), 200), err::WriteTimeout);
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(file.close(), 0);
    // A stalling reader never sees the writer close, so it has to be stopped, not waited for.
    fifo.stopReading();
}

void TestDeviceFile::readerGoneFailsWithoutKillingTheProgram()
{
    Fifo fifo;
    QVERIFY(fifo.ok());
    fifo.startReading(0, true);
    DeviceFile file;
    QCOMPARE(file.open(fifo.path()), 0);
    // The thread is joined on return, so the read end is surely closed before the write. Writing
    // to a pipe without a reader raises SIGPIPE, which by default ends the process; reaching the
    // next check shows that it came back as an error code.
    fifo.stopReading(); // the read end closes
    QCOMPARE(file.write("lost"), err::DeviceIo);
    QCOMPARE(file.close(), 0);
}

void TestDeviceFile::fullDeviceFailsWithDiskFull()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    // /dev/full opens normally and refuses each write with ENOSPC, which gives a full disk without
    // filling one.
    DeviceFile file;
    QCOMPARE(file.open(QStringLiteral("/dev/full")), 0);
    QCOMPARE(file.write("x"), err::DiskFull);
    QCOMPARE(file.close(), 0);
}

void TestDeviceFile::characterDeviceTakesBytes()
{
    DeviceFile file;
    QCOMPARE(file.open(QStringLiteral("/dev/null")), 0);
    QCOMPARE(file.write(pattern(100000)), 0);
    QCOMPARE(file.close(), 0);
    QVERIFY(QFileInfo(QStringLiteral("/dev/null")).exists()); // not truncated into a file
    QVERIFY(!QFileInfo(QStringLiteral("/dev/null")).isFile());
}

void TestDeviceFile::callsOnAClosedFile()
{
    QTemporaryDir dir;
    DeviceFile file;
    QCOMPARE(file.write("x"), err::BadFileHandle);
    QCOMPARE(file.close(), 0);
    QCOMPARE(file.open(dir.filePath(QStringLiteral("a"))), 0);
    // The refused second open leaves the first file open: the empty write after it still returns
    // 0, where a closed file gives BadFileHandle.
    QCOMPARE(file.open(dir.filePath(QStringLiteral("b"))), err::InvalidCall); // already open
    QCOMPARE(file.write(QByteArray()), 0);
    QCOMPARE(file.close(), 0);
    // Closing twice is no error, just like closing a file that was never opened.
    QCOMPARE(file.close(), 0);
    QCOMPARE(file.write("x"), err::BadFileHandle);
}

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDeviceFile)
#include "tst_devicefile.moc"
