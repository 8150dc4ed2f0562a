#pragma once

// Qt
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// std
#include <algorithm>

namespace qv::printer::test
{

// A CUPS scheduler of one test's own, run as the test's user: its configuration, spool, cache, state and logs
// in a scratch folder of its own, reached only through a local socket there (CUPS_SERVER), so that neither a
// port nor anything of the machine's own CUPS (its /etc/cups, queues, /run/cups) is used or changed.
class CupsScheduler
{
public:
    CupsScheduler() : folder_(scratch_.path()) {}
    ~CupsScheduler()
    {
        if (cupsd_.state() == QProcess::NotRunning)
            return;
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(5000)) {
            cupsd_.kill();
            cupsd_.waitForFinished(5000);
        }
    }
    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;

    // Starts cupsd in the foreground and waits until it takes requests; false with the reason in error().
    bool start()
    {
        const QString cupsd = program("cupsd");
        if (cupsd.isEmpty())
            return fail(QStringLiteral("cupsd (Debian package cups) is not installed: make deps"));
        if (program("lpadmin").isEmpty() || program("lp").isEmpty() || program("lpstat").isEmpty())
            return fail(
                QStringLiteral("lpadmin, lp or lpstat (Debian package cups-client) is missing: make deps"));
        if (!scratch_.isValid())
            return fail(QStringLiteral("no scratch folder: %1").arg(scratch_.errorString()));
        QDir dir(folder_);
        for (const char* sub : {"spool", "cache", "state", "log"})
            if (!dir.mkpath(QString::fromLatin1(sub)))
                return fail(QStringLiteral("cannot make %1/%2").arg(folder_, QString::fromLatin1(sub)));
        // Started as root, cupsd runs its filters and backends as the user lp, who must reach the spool: the
        // scratch folder (made for its owner alone) is opened to others, below /tmp.
        QFile::setPermissions(folder_, QFile::permissions(folder_) | QFile::ExeGroup | QFile::ExeOther |
                                           QFile::ReadGroup | QFile::ReadOther);
        // No authentication and no sharing: the socket is reachable by this machine's users only, and the
        // scheduler lives as long as the test.
        const QString conf = QStringLiteral("Listen %1\n"
                                            "LogLevel debug\n"
                                            "Browsing No\n"
                                            "WebInterface No\n"
                                            "DefaultAuthType None\n"
                                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                            "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                            "    Allow all\n  </Limit>\n</Policy>\n")
                                 .arg(socket());
        const QString files = QStringLiteral("ServerRoot %1\n"
                                             "RequestRoot %1/spool\n"
                                             "CacheDir %1/cache\n"
                                             "StateDir %1/state\n"
                                             "Printcap %1/state/printcap\n"
                                             "AccessLog %1/log/access_log\n"
                                             "ErrorLog %1/log/error_log\n"
                                             "PageLog %1/log/page_log\n")
                                  .arg(folder_);
        if (!write(QStringLiteral("cupsd.conf"), conf) || !write(QStringLiteral("cups-files.conf"), files))
            return fail(QStringLiteral("cannot write the configuration into %1").arg(folder_));
        cupsd_.setProcessChannelMode(QProcess::MergedChannels);
        cupsd_.start(cupsd,
                     {QStringLiteral("-f"), QStringLiteral("-c"), dir.filePath(QStringLiteral("cupsd.conf")),
                      QStringLiteral("-s"), dir.filePath(QStringLiteral("cups-files.conf"))});
        if (!cupsd_.waitForStarted(10000))
            return fail(QStringLiteral("cupsd did not start: %1").arg(cupsd_.errorString()));
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (cupsd_.state() == QProcess::NotRunning)
                return fail(QStringLiteral("cupsd ended (status %1): %2\n%3")
                                .arg(cupsd_.exitCode())
                                .arg(QString::fromLocal8Bit(cupsd_.readAll()), errorLogTail()));
            if (QFile::exists(socket()) &&
                client(QStringLiteral("lpstat"), {QStringLiteral("-r")}).startsWith("scheduler is running"))
                return true;
            QTest::qWait(50);
        }
        return fail(QStringLiteral("cupsd does not answer on %1\n%2").arg(socket(), errorLogTail()));
    }

    // A new queue printing to `uri`; `options` are lpadmin's (-m raw, -m MODEL, -o NAME=VALUE). Returns its
    // name, or nothing (the reason in error()).
    QString addQueue(const QString& uri, const QStringList& options)
    {
        const QString name = QStringLiteral("q%1").arg(++queues_);
        int status = -1;
        const QByteArray out = client(QStringLiteral("lpadmin"),
                                      QStringList({QStringLiteral("-p"), name, QStringLiteral("-v"), uri}) +
                                          options + QStringList(QStringLiteral("-E")),
                                      &status);
        if (status == 0)
            return name;
        fail(QStringLiteral("lpadmin -p %1 failed: %2\n%3")
                 .arg(name, QString::fromLocal8Bit(out), errorLogTail()));
        return {};
    }

    // Prints `file` on `queue` with lp and these options; returns the job's id ("q-1"), or nothing.
    QString print(const QString& queue, const QString& file, const QStringList& options = {})
    {
        int status = -1;
        const QByteArray out =
            client(QStringLiteral("lp"),
                   QStringList({QStringLiteral("-d"), queue}) + options + QStringList(file), &status);
        // "request id is q-1 (1 file(s))"
        const QList<QByteArray> words = out.simplified().split(' ');
        if (status != 0 || words.size() < 4 || words.at(0) != "request") {
            fail(QStringLiteral("lp -d %1 failed: %2").arg(queue, QString::fromLocal8Bit(out)));
            return {};
        }
        return QString::fromLatin1(words.at(3));
    }

    // True once the job is among the completed ones (not stopped, cancelled or aborted).
    bool waitCompleted(const QString& queue, const QString& job, int ms = 20000)
    {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            const QByteArray done =
                client(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"),
                                                  QStringLiteral("-l"), QStringLiteral("-o"), queue});
            for (const QByteArray& line : done.split('\n'))
                if (line.startsWith(job.toLatin1() + ' '))
                    return true;
            QTest::qWait(100);
        }
        return fail(
            QStringLiteral("job %1 did not complete:\n%2\n%3")
                .arg(job,
                     QString::fromLocal8Bit(client(QStringLiteral("lpstat"),
                                                   {QStringLiteral("-l"), QStringLiteral("-W"),
                                                    QStringLiteral("all"), QStringLiteral("-o"), queue})),
                     errorLogTail()));
    }

    // Prints `file` with lp's `jobOptions` through a new queue to `uri`, the queue made with lpadmin's
    // `queueOptions`; returns the job's id once CUPS has completed it, or nothing (the reason in error()).
    QString printOnNewQueue(const QString& uri, const QStringList& queueOptions, const QString& file,
                            const QStringList& jobOptions = {})
    {
        const QString queue = addQueue(uri, queueOptions);
        if (queue.isEmpty())
            return {};
        const QString id = print(queue, file, jobOptions);
        return !id.isEmpty() && waitCompleted(queue, id) ? id : QString();
    }

    // What went wrong last, with the end of the scheduler's log where it tells more.
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] QString socket() const { return folder_ + QStringLiteral("/cups.sock"); }
    // The scheduler's own log: what the jobs' filters and backends said.
    [[nodiscard]] QString errorLog() const { return folder_ + QStringLiteral("/log/error_log"); }

private:
    // cupsd and lpadmin live in /usr/sbin, which a plain user's PATH may not hold.
    static QString program(const char* name)
    {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        return found.isEmpty()
                   ? QStandardPaths::findExecutable(QString::fromLatin1(name),
                                                    {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                   : found;
    }

    // Runs a CUPS client against this scheduler only, with a home of its own (no ~/.cups of the user's).
    QByteArray client(const QString& name, const QStringList& arguments, int* status = nullptr) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), socket());
        env.insert(QStringLiteral("HOME"), folder_);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program(name.toLatin1().constData()), arguments);
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(2000);
            return name.toUtf8() + " did not end";
        }
        if (status)
            *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return process.readAll();
    }

    bool write(const QString& name, const QString& text) const
    {
        QFile f(QDir(folder_).filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    }

    [[nodiscard]] QString errorLogTail() const
    {
        QFile f(errorLog());
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("(no error_log)");
        const QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
        return lines.mid(std::max<qsizetype>(0, lines.size() - 30)).join(QLatin1Char('\n'));
    }

    bool fail(const QString& why)
    {
        error_ = why;
        return false;
    }

    QTemporaryDir scratch_;
    QString folder_;
    QProcess cupsd_;
    QString error_;
    int queues_ = 0;
};

} // namespace qv::printer::test
