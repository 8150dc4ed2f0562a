// The real program under Xvfb, driven with xdotool: a script typed and printed, a feed, keep-open mode with
// bytes read back from the dump through the clipboard, and closing with the settings saved.
// e2e
#include "e2e/usersession.h"

// Qt
#include <QElapsedTimer>
#include <QRegularExpression>

// std
#include <csignal>

// system
#include <poll.h>
#include <unistd.h>

// Drives one long session of the program: input goes in as simulated clicks and keys, and results
// are checked on the far end of its port, in the clipboard and in Serial.cfg. The steps share one
// running program and build on each other, so their order matters: the box ticked for keep-open
// mode is the change the closing step expects to be asked about. A failed check leaves
// userSession() at once, and the session is then ended in cleanupTestCase().
class E2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void userSession();

private:
    void xdo(const QStringList& args) { session_.x().xdo(args); }
    void click(int leftTwips, int topTwips, int button = 1)
    {
        session_.x().click(leftTwips, topTwips, button);
    }
    void shot(const QString& name) { session_.x().shot(QStringLiteral(QV_SHOT_DIR), name); }
    QByteArray readMaster(int count, int timeoutMs);
    void writeMaster(const QByteArray& bytes);

    UserSession session_;
};

void E2E::initTestCase()
{
    const QString missing = session_.prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void E2E::cleanupTestCase()
{
    session_.end();
}

// Polls in 50 ms slices so the deadline is checked even when nothing arrives. The result can be
// shorter than count after a timeout, or longer, since one read takes whatever is waiting up to
// 4096 bytes; callers compare the whole result, so either fails.
QByteArray E2E::readMaster(int count, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count && clock.elapsed() < timeoutMs) {
        pollfd p{session_.master(), POLLIN, 0};
        if (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(session_.master(), buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
        }
    }
    return got;
}

void E2E::writeMaster(const QByteArray& bytes)
{
    // A short write fails too. QCOMPARE returns only from this helper, so the calling test carries
    // on with the failure recorded.
    QCOMPARE(::write(session_.master(), bytes.constData(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void E2E::userSession()
{
    const QString failure = session_.launch(QStringLiteral(QV_PROGRAM), QStringLiteral(QV_SHOT_DIR));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QTemporaryDir& work = session_.work();
    QProcess& app = session_.app();
    shot(QStringLiteral("01-start"));
    QVERIFY(QFile::exists(work.filePath(QStringLiteral("데이타"))));
    QCOMPARE(QFile(work.filePath(QStringLiteral("Serial.cfg"))).open(QIODevice::ReadOnly), true);

    // A script typed into the upper pane and printed.
    click(120 + 3500, 600 + 1500);
    // Two hex bytes, two quoted characters and one hex byte: 5 bytes at the port, 1b 40 41 42 0a.
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
         QStringLiteral("1b,40 \"AB\" 0a")});
    shot(QStringLiteral("02-script"));
    click(120 + 667, 3720 + 247);
    QCOMPARE(readMaster(5, 5000).toHex(' '), QByteArray("1b 40 41 42 0a"));
    QThread::msleep(300);
    shot(QStringLiteral("03-printed"));

    // A paper feed.
    click(1560 + 667, 3720 + 247);
    QCOMPARE(readMaster(2, 5000).toHex(' '), QByteArray("0a 0a"));

    // Keep-open mode: the port listens without a send; what arrives shows in the dump.
    click(960 + 127, 25 + 97);
    QThread::msleep(500);
    shot(QStringLiteral("04-keep-open"));
    // The length is explicit because the text holds a zero byte: 13 characters plus 6 bytes make
    // 19.
    QByteArray answer("Quorvane dump\x00\x01\x7f\x80\xff!", 19);
    writeMaster(answer);
    QThread::msleep(1000);
    // The click puts the focus in the dump, so that ctrl+a and ctrl+c act on it.
    click(120 + 3500, 6480 + 1400);
    xdo({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdo({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    QThread::msleep(300);
    const QString dump = session_.x().clipboard();
    shot(QStringLiteral("04-dump"));
    const QStringList lines = dump.split(QRegularExpression(QStringLiteral("\r?\n")));
    QVERIFY2(lines.size() >= 2, qPrintable(dump));
    // A row holds 16 bytes, so 13 characters and 00 01 7F fill the first and 80 FF 21 start the
    // second. The leading number counts rows, not bytes.
    QCOMPARE(lines.at(0), QStringLiteral("00000001  51 75 6F 72 76 61 6E 65 20 64 75 6D 70 00 01 7F  "
                                         "Quorvane dump..\x7f"));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("00000002  80 FF 21 ")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(1).endsWith(QStringLiteral("..!")), qPrintable(lines.at(1)));

    // Closing (as a session logout does, with SIGTERM): the changed keep-open box is offered for saving.
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    QThread::msleep(1000);
    shot(QStringLiteral("05-save-question"));
    xdo({QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(app.waitForFinished(10000), "the program did not end");
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QFile cfg(work.filePath(QStringLiteral("Serial.cfg")));
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    // The last digit is the keep-open box, now ticked.
    QCOMPARE(cfg.readAll(), QByteArray("0512001"));
}

QTEST_GUILESS_MAIN(E2E)
#include "tst_e2e.moc"
