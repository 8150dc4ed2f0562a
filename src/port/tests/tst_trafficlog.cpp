// The traffic log: its file, and what it says of a real transfer both ways through the window, read back
// against the bytes the far end of a pseudo-terminal saw; a log that cannot be written stops alone and never
// ends in a torn line. (The lines themselves: tst_trafficlines.)

// platform
#include "platform/controls/scripteddialogs.h"
#include "platform/errorcodes.h"
#include "platform/pane/textpane.h"

// app
#include "app/frmserial.h"

// port
#include "port/trafficlog.h"

// link
#include "link/portlink.h"

// program
#include "program/program.h"

// support
#include "support/programrig.h"
#include "support/testpty.h"

// Qt
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

// std
#include <algorithm>
#include <atomic>
#include <csignal>

// system
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using qv::ScriptedDialogs;
using qv::TrafficLog;
using Pty = qv::test::TestPty;

namespace
{

const QRegularExpression
    kLine(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z) (.*)$"));

// The lines of a log without their time stamps; a line without a proper stamp fails the test.
QStringList readBack(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no log)")};
    QStringList lines;
    for (const QString& line :
         QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = kLine.match(line);
        lines << (match.hasMatch() ? match.captured(2) : QStringLiteral("(no time) ") + line);
    }
    return lines;
}

const QRegularExpression
    kBytesLine(QStringLiteral("^(\\S+) ([<>]) \\+(\\d+) ((?:[0-9a-f]{2} ?)+)  \\|(.*)\\|$"));

// The bytes of every line of one port and direction, in order: "COM1 > +2 1b 40  |.@|". A line of more than
// sixteen bytes, or whose text does not match its hex, fails the test.
QByteArray bytesOf(const QStringList& lines, const QString& port, const QString& direction)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = kBytesLine.match(line);
        if (!match.hasMatch() || match.captured(1) != port || match.captured(2) != direction)
            continue;
        const QByteArray hex = QByteArray::fromHex(match.captured(4).toLatin1());
        if (hex.size() > 16 || hex.size() != match.captured(5).size())
            return "(malformed: " + line.toUtf8() + ")";
        bytes += hex;
    }
    return bytes;
}

int bytesLinesOf(const QStringList& lines, const QString& port, const QString& direction)
{
    int n = 0;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = kBytesLine.match(line);
        n += match.hasMatch() && match.captured(1) == port && match.captured(2) == direction ? 1 : 0;
    }
    return n;
}

int countOf(const QStringList& lines, const QString& start)
{
    int n = 0;
    for (const QString& line : lines)
        n += line.startsWith(start) ? 1 : 0;
    return n;
}

} // namespace

class TestTrafficLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dumpsHexAndText_data();
    void dumpsHexAndText();
    void stampsEachLineAndAppends();
    void stopsOnceWhenItCannotWrite_data();
    void stopsOnceWhenItCannotWrite();
    void neverWaitsForASlowReader();
    void aStreamFasterThanTheWriterIsHeldBackNotStopped();
    void unopenableFileIsAnError();
    void logsTheBytesBothWaysAsThePtySawThem();
    void aReceivedByteIsStampedWhenItComesOffTheLine();
    void logOnAFullDiskLeavesTheProgramWorking();
    void aDiskThatFillsMidLineLeavesNoTornLine();
    void lastLinesSayWhyTheProgramEnds();

private:
    void startWithLog(const QString& logPath, const QString& com1);
    // Ticks Check1, so that the link stays open, and sends the script as a user does.
    void sendKeptOpen(const QString& script);

    std::unique_ptr<ProgramRig> rig_;
    std::unique_ptr<TrafficLog> log_;
    ScriptedDialogs* dialogs_ = nullptr;
    QStringList stopReports_;
};

void TestTrafficLog::init()
{
    rig_ = std::make_unique<ProgramRig>();
    QVERIFY(rig_->isValid());
    qputenv("QUORVANE_LPT1", QFile::encodeName(rig_->filePath(QStringLiteral("lpt1.out"))));
    dialogs_ = &rig_->dialogs();
    stopReports_.clear();
}

void TestTrafficLog::cleanup()
{
    // The program goes before the log it writes to.
    rig_->end();
    log_.reset();
    rig_.reset();
}

void TestTrafficLog::startWithLog(const QString& logPath, const QString& com1)
{
    qputenv("QUORVANE_COM1", QFile::encodeName(com1));
    QString error;
    log_ = TrafficLog::open(logPath, &error);
    QVERIFY2(log_, qPrintable(error));
    log_->setStopReport([this](const QString& line) { stopReports_ << line; });
    rig_->create();
    rig_->program().link().setTrafficLog(log_.get());
    rig_->start();
    QVERIFY(QTest::qWaitForWindowActive(&rig_->w()));
}

void TestTrafficLog::sendKeptOpen(const QString& script)
{
    qv::FrmSerial& w = rig_->w();
    QTest::mouseClick(w.Check1, Qt::LeftButton);
    QCOMPARE(w.state().linkOpen, 1);
    w.OutputTextBox->setText(script);
    QTest::mouseClick(w.cmdPrinting, Qt::LeftButton);
    QTRY_COMPARE(w.state().sending, 0);
}

void TestTrafficLog::dumpsHexAndText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("dump");
    QTest::newRow("text") << QByteArray("Hi") << "48 69  |Hi|";
    QTest::newRow("controls and high bytes")
        << QByteArray("\x1b@\x00\x7f\x80\xff\n", 7) << "1b 40 00 7f 80 ff 0a  |.@.....|";
    QTest::newRow("blank and tilde") << QByteArray(" ~") << "20 7e  | ~|";
    QTest::newRow("CP949 Korean") << QByteArray("\xbd\xc3", 2) << "bd c3  |..|";
}

void TestTrafficLog::dumpsHexAndText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, dump);
    QCOMPARE(TrafficLog::dump(bytes), dump);
}

void TestTrafficLog::stampsEachLineAndAppends()
{
    const QString path = rig_->scratch().filePath(QStringLiteral("traffic.log"));
    QVERIFY(rig_->scratch().write(QStringLiteral("traffic.log"), "an earlier run\n"));
    QString error;
    auto log = TrafficLog::open(path, &error);
    QVERIFY(log);
    // Each event is stamped when it is handed over: here 7 ms apart.
    std::atomic<qint64> now{QDateTime::currentMSecsSinceEpoch()};
    const qint64 start = now;
    log->setClock([&] { return now.load(); });
    const auto later = [&](qint64 ms) { now += ms; };
    log->opened(QStringLiteral("COM1"), QStringLiteral("/dev/ttyUSB0"));
    later(7);
    log->bytes(QStringLiteral("COM1"), TrafficLog::Direction::Sent, QByteArray("\x10\x04\x01", 3));
    later(7);
    log->bytes(QStringLiteral("COM1"), TrafficLog::Direction::Received, QByteArray("\x12", 1));
    log->bytes(QStringLiteral("COM1"), TrafficLog::Direction::Received, QByteArray()); // nothing read
    later(7);
    log->failure(QStringLiteral("COM1 (/dev/ttyUSB0): no such device"));
    later(7);
    log->closed(QStringLiteral("COM1"), QStringLiteral("/dev/ttyUSB0"));
    log->flush();
    // Every line is in the file once flushed, before the log goes.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QStringList expected{"COM1 open /dev/ttyUSB0",
                               "COM1 > +7 10 04 01  |...|",
                               "COM1 < +7 12  |.|",
                               "COM1 # status: online",
                               "failure COM1 (/dev/ttyUSB0): no such device",
                               "COM1 close /dev/ttyUSB0"};
    const qint64 stamps[] = {0, 7, 14, 14, 21, 28};
    QCOMPARE(lines.size(), expected.size() + 2);
    QCOMPARE(lines.at(0), QStringLiteral("an earlier run"));
    for (int i = 0; i < expected.size(); ++i) {
        const QRegularExpressionMatch match = kLine.match(lines.at(i + 1));
        QVERIFY2(match.hasMatch(), qPrintable(lines.at(i + 1)));
        QCOMPARE(match.captured(2), expected.at(i));
        const QDateTime stamp = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
        QVERIFY(stamp.isValid());
        QCOMPARE(stamp.toMSecsSinceEpoch(), start + stamps[i]);
    }
    QCOMPARE(lines.last(), QString());
}

void TestTrafficLog::stopsOnceWhenItCannotWrite_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("why");
    QTest::newRow("full disk") << "/dev/full"
                               << "No space left on device";
    QTest::newRow("file removed") << "remove"
                                  << "the file was removed";
}

void TestTrafficLog::stopsOnceWhenItCannotWrite()
{
    QFETCH(QString, how);
    QFETCH(QString, why);
    const QString path =
        how == QLatin1String("remove") ? rig_->scratch().filePath(QStringLiteral("t.log")) : how;
    QString error;
    auto log = TrafficLog::open(path, &error);
    QVERIFY(log);
    log->setStopReport([this](const QString& line) { stopReports_ << line; });
    if (how == QLatin1String("remove")) {
        log->opened(QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0"));
        log->flush();
        QVERIFY(!log->stopped());
        QVERIFY(QFile::remove(path));
    }
    for (int i = 0; i < 3; ++i) {
        log->bytes(QStringLiteral("COM1"), TrafficLog::Direction::Sent, QByteArray("A"));
        log->flush();
    }
    QVERIFY(log->stopped());
    QCOMPARE(stopReports_,
             QStringList{QStringLiteral("quorvane: the traffic log %1 stops: %2").arg(path, why)});
}

void TestTrafficLog::neverWaitsForASlowReader()
{
    const QString fifo = rig_->scratch().filePath(QStringLiteral("log.fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QString error;
    auto log = TrafficLog::open(fifo, &error);
    QVERIFY2(log, qPrintable(error));
    log->setStopReport([this](const QString& line) { stopReports_ << line; });
    // The reader reads nothing: the pipe fills, and the log stops instead of holding the caller.
    QElapsedTimer clock;
    clock.start();
    const QByteArray chunk(1024, 'x');
    for (int i = 0; i < 1000 && !log->stopped(); ++i)
        log->bytes(QStringLiteral("COM1"), TrafficLog::Direction::Sent, chunk);
    // Handing over a megabyte is a matter of milliseconds, whatever the writer meets.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    log->flush();
    ::close(reader);
    QVERIFY(log->stopped());
    QCOMPARE(stopReports_.size(), 1);
    QVERIFY2(stopReports_.at(0).endsWith(QStringLiteral("stops: it does not take the lines fast enough")),
             qPrintable(stopReports_.at(0)));
}

// 32 MiB handed over at once, far faster than any writer makes its two million lines: the caller is held
// back while the writer catches up, and the log keeps every byte instead of stopping.
void TestTrafficLog::aStreamFasterThanTheWriterIsHeldBackNotStopped()
{
    const QString path = rig_->scratch().filePath(QStringLiteral("stream.log"));
    QString error;
    auto log = TrafficLog::open(path, &error);
    QVERIFY2(log, qPrintable(error));
    QStringList stops;
    log->setStopReport([&](const QString& line) { stops << line; });
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < piece.size(); ++i)
        piece[i] = char(i * 7 + i / 256);
    constexpr int kPieces = 512;
    for (int i = 0; i < kPieces; ++i)
        log->received(QStringLiteral("COM1"), piece);
    log->flush();
    QVERIFY2(stops.isEmpty(), qPrintable(stops.join(QLatin1Char('\n'))));
    QVERIFY(!log->stopped());
    log.reset();

    // Every byte is there: sixteen a line, the last line the stream's last sixteen bytes.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    qint64 lines = 0;
    QByteArray tail;
    for (QByteArray chunk = file.read(1 << 20); !chunk.isEmpty(); chunk = file.read(1 << 20)) {
        lines += chunk.count('\n');
        tail = (tail + chunk).right(200);
    }
    QCOMPARE(lines, qint64(kPieces) * piece.size() / 16);
    QVERIFY2(tail.endsWith((TrafficLog::dump(piece.right(16)) + QLatin1Char('\n')).toLatin1()),
             tail.constData());
}

void TestTrafficLog::unopenableFileIsAnError()
{
    QString error;
    QVERIFY(!TrafficLog::open(rig_->scratch().filePath(QStringLiteral("no/such/folder/t.log")), &error));
    QCOMPARE(error, QStringLiteral("No such file or directory"));
    QVERIFY(!TrafficLog::open(rig_->scratch().path(), &error));
    QCOMPARE(error, QStringLiteral("Is a directory"));
}

void TestTrafficLog::logsTheBytesBothWaysAsThePtySawThem()
{
    Pty pty;
    QVERIFY(pty.ok());
    const QString logPath = rig_->scratch().filePath(QStringLiteral("traffic.log"));
    startWithLog(logPath, pty.path());
    qv::FrmSerial& w = rig_->w();

    // Bytes, a Korean text (CP949 on the line) and a feed go out.
    sendKeptOpen(QStringLiteral("1B 40 \"Hi 시리얼\" 0A 00 FF"));
    if (QTest::currentTestFailed())
        return;
    QTest::mouseClick(w.cmdFeeding, Qt::LeftButton);
    const QByteArray sent = QByteArray("\x1b@Hi \xbd\xc3\xb8\xae\xbe\xf3\n\x00\xff\n\n", 16);
    const QByteArray seen = pty.receive(sent.size());
    QCOMPARE(seen, sent);

    // The device answers, all 256 byte values.
    QByteArray answer;
    for (int b = 0; b < 256; ++b)
        answer += char(b);
    pty.send(answer);
    QTRY_VERIFY_WITH_TIMEOUT(bytesOf(readBack(logPath), QStringLiteral("COM1"), QStringLiteral("<")).size() >=
                                 answer.size(),
                             5000);
    QTest::mouseClick(w.Check1, Qt::LeftButton);
    QCOMPARE(w.state().linkOpen, 0);

    log_->flush();
    const QStringList lines = readBack(logPath);
    QCOMPARE(lines.first(), QStringLiteral("COM1 open ") + pty.path());
    QCOMPARE(lines.last(), QStringLiteral("COM1 close ") + pty.path());
    QCOMPARE(bytesOf(lines, QStringLiteral("COM1"), QStringLiteral(">")), seen);
    QCOMPARE(bytesOf(lines, QStringLiteral("COM1"), QStringLiteral("<")), answer);
    // By burst: the 256 bytes that came at once are sixteen lines (a read or two later than 10 ms on a
    // loaded machine may add one each), not one a byte.
    const int received = bytesLinesOf(lines, QStringLiteral("COM1"), QStringLiteral("<"));
    QVERIFY2(received >= 16 && received <= 20, qPrintable(QString::number(received)));
    QCOMPARE(countOf(lines, QStringLiteral("failure")), 0);
}

// The log stamps a received byte when the port reads it off the line, as it stamps a sent one when it is
// written: a device that answers 100 ms after the request is logged at about +100.
void TestTrafficLog::aReceivedByteIsStampedWhenItComesOffTheLine()
{
    Pty pty;
    QVERIFY(pty.ok());
    const QString logPath = rig_->scratch().filePath(QStringLiteral("traffic.log"));
    startWithLog(logPath, pty.path());
    sendKeptOpen(QStringLiteral("10 04 01"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(pty.receive(3), QByteArray("\x10\x04\x01"));
    QTest::qWait(100);
    pty.send(QByteArray("\x12"));
    QTRY_VERIFY_WITH_TIMEOUT(
        bytesOf(readBack(logPath), QStringLiteral("COM1"), QStringLiteral("<")).size() == 1, 5000);
    const QStringList lines = readBack(logPath);
    const auto answer = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("COM1 < "));
    });
    QVERIFY(answer != lines.end());
    const int gap = kBytesLine.match(*answer).captured(3).toInt();
    QVERIFY2(gap >= 90 && gap < 500, qPrintable(lines.join(QLatin1Char('\n'))));
}

void TestTrafficLog::logOnAFullDiskLeavesTheProgramWorking()
{
    Pty pty;
    QVERIFY(pty.ok());
    startWithLog(QStringLiteral("/dev/full"), pty.path());
    qv::FrmSerial& w = rig_->w();
    w.OutputTextBox->setText(QStringLiteral("41 42 43"));
    QTest::mouseClick(w.cmdPrinting, Qt::LeftButton);
    QCOMPARE(pty.receive(3), QByteArray("ABC"));
    QTRY_COMPARE(w.state().sending, 0);
    w.OutputTextBox->setText(QStringLiteral("44"));
    QTest::mouseClick(w.cmdPrinting, Qt::LeftButton);
    QCOMPARE(pty.receive(1), QByteArray("D"));
    QTRY_COMPARE(w.state().sending, 0);
    QVERIFY(!w.unloaded());
    QCOMPARE(dialogs_->records.size(), 0);
    log_->flush();
    QCOMPARE(stopReports_, QStringList{QStringLiteral(
                               "quorvane: the traffic log /dev/full stops: No space left on device")});
}

// A disk that fills in the middle of a line (here the file size limit, which the kernel treats the same: a
// short write, then a refusal) leaves the file ending in the last whole line.
void TestTrafficLog::aDiskThatFillsMidLineLeavesNoTornLine()
{
    const QString path = rig_->scratch().filePath(QStringLiteral("full.log"));
    QString error;
    auto log = TrafficLog::open(path, &error);
    QVERIFY(log);
    log->setStopReport([this](const QString& line) { stopReports_ << line; });
    log->opened(QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0"));
    log->flush();
    const qint64 before = QFileInfo(path).size();
    QVERIFY(before > 0);

    // Room for the open line and a part of the next one.
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = rlim_t(before + 30);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    for (int i = 0; i < 4; ++i)
        log->bytes(QStringLiteral("COM1"), TrafficLog::Direction::Sent, QByteArray(16, char('A' + i)));
    log->flush();
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &saved) == 0);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(log->stopped());
    QCOMPARE(stopReports_.size(), 1);
    QVERIFY2(stopReports_.at(0).startsWith(QStringLiteral("quorvane: the traffic log %1 stops: ").arg(path)),
             qPrintable(stopReports_.at(0)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    QCOMPARE(all.size(), before);
    QVERIFY(all.endsWith('\n'));
    QCOMPARE(readBack(path), QStringList{QStringLiteral("COM1 open /dev/ttyS0")});
}

void TestTrafficLog::lastLinesSayWhyTheProgramEnds()
{
    auto pty = std::make_unique<Pty>();
    QVERIFY(pty->ok());
    const QString device = pty->path();
    const QString logPath = rig_->scratch().filePath(QStringLiteral("traffic.log"));
    startWithLog(logPath, device);
    qv::FrmSerial& w = rig_->w();
    QTest::mouseClick(w.Check1, Qt::LeftButton);
    QCOMPARE(w.state().linkOpen, 1);
    // The device goes away while keep-open mode holds the line.
    pty.reset();
    QTRY_VERIFY(w.unloaded());
    QVERIFY(!dialogs_->records.isEmpty());
    log_->flush();
    const QStringList lines = readBack(logPath);
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines.first(), QStringLiteral("COM1 open ") + device);
    const QString failure = lines.at(lines.size() - 2);
    QVERIFY2(failure.startsWith(QStringLiteral("failure COM1 (%1): ").arg(device)), qPrintable(failure));
    const QString abort = dialogs_->records.at(0).text;
    QCOMPARE(lines.last(), QStringLiteral("the program ends after a failed transfer: ") + abort);
}

QTEST_MAIN(TestTrafficLog)
#include "tst_trafficlog.moc"
