#pragma once

// Qt
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QUrl>

// std
#include <algorithm>
#include <utility>

namespace qv::printer::test
{

// The printed lines of a receipt's log: the texts between line feeds, whatever code tables they came in.
inline QStringList printedLines(const QStringList& log)
{
    QStringList lines;
    QString line;
    for (const QString& entry : log) {
        if (entry.startsWith(QStringLiteral("TEXT \"")))
            line += entry.mid(6).chopped(1);
        else if (entry == QLatin1String("LF") && !line.isEmpty())
            lines << std::exchange(line, QString());
    }
    return lines;
}

// The quorvane-printer program, started headless for one test, writing its receipts into a scratch folder.
class Simulator
{
public:
    explicit Simulator(const QString& folder) : folder_(folder) {}
    ~Simulator()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Starts with --link (or --lpt, --tcp) at `path`; returns the device path from its first line of output.
    QString start(const QString& option, const QString& path, const QStringList& more = {})
    {
        return launch(QStringList({option, path}) + more).value(0);
    }
    // Starts headless with these arguments, through `wrapper` (a program and its arguments) when given;
    // returns the first `count` lines of its output, one for each printer.
    QStringList launch(const QStringList& arguments, int count = 1, const QStringList& wrapper = {})
    {
        const QStringList own =
            QStringList({QStringLiteral("--headless"), QStringLiteral("--out"), outDir()}) + arguments;
        if (wrapper.isEmpty()) {
            process_.setProgram(QStringLiteral(QV_PRINTER_BINARY));
            process_.setArguments(own);
        } else {
            process_.setProgram(wrapper.first());
            process_.setArguments(wrapper.mid(1) + QStringList(QStringLiteral(QV_PRINTER_BINARY)) + own);
        }
        process_.start();
        if (!process_.waitForStarted(10000))
            return {};
        QStringList paths;
        while (paths.size() < count) {
            while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
            }
            if (!process_.canReadLine())
                break;
            paths << QString::fromLocal8Bit(process_.readLine()).trimmed();
        }
        return paths;
    }
    // A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
    [[nodiscard]] long statusKb(const char* field) const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(process_.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(QByteArray(field) + ':'))
                return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLong();
        return -1;
    }
    // User and system time used so far, in clock ticks.
    [[nodiscard]] long cpuTicks() const
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(process_.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        // The fields after the command's name, which is in parentheses and may hold blanks.
        const QByteArray stat = f.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.value(11).toLong() + fields.value(12).toLong();
    }

    // SIGTERM, then the exit; true when it ended on its own with status 0.
    bool terminate()
    {
        process_.terminate();
        return process_.waitForFinished(10000) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }

    [[nodiscard]] QString outDir() const { return folder_ + QStringLiteral("/out"); }
    // `printer`: the folder of one of several printers (its port).
    [[nodiscard]] QString file(int number, const char* suffix, const QString& printer = QString()) const
    {
        return outDir() + (printer.isEmpty() ? QString() : QLatin1Char('/') + printer) +
               QStringLiteral("/receipt-%1.%2").arg(number, 3, 10, QLatin1Char('0')).arg(suffix);
    }
    [[nodiscard]] QStringList log(int number, const QString& printer = QString()) const
    {
        return lines(file(number, "log", printer));
    }
    // The lines of what printed nothing.
    [[nodiscard]] QStringList printerLog() const { return lines(outDir() + QStringLiteral("/printer.log")); }
    [[nodiscard]] static QStringList lines(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("no %1").arg(f.fileName())};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QProcess& process() { return process_; }

private:
    QString folder_;
    QProcess process_;
};

// A network client of the printer at tcp://HOST:PORT.
class Client
{
public:
    explicit Client(const QString& url)
    {
        const QUrl u(url);
        socket_.connectToHost(u.host(), static_cast<quint16>(u.port()));
        socket_.waitForConnected(5000);
    }
    [[nodiscard]] bool ok() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    bool send(const QByteArray& bytes)
    {
        if (socket_.write(bytes) != bytes.size())
            return false;
        while (socket_.bytesToWrite() > 0)
            if (!socket_.waitForBytesWritten(5000))
                return false;
        return true;
    }
    QByteArray read(int count, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (socket_.bytesAvailable() < count && !deadline.hasExpired())
            socket_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        return socket_.read(count);
    }
    void close()
    {
        socket_.disconnectFromHost();
        if (socket_.state() != QAbstractSocket::UnconnectedState)
            socket_.waitForDisconnected(5000);
    }
    // Gone without a goodbye: the connection is reset.
    void vanish() { socket_.abort(); }

private:
    QTcpSocket socket_;
};

} // namespace qv::printer::test
