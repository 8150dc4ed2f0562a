// The real program under Xvfb, driven with xdotool: a script typed and printed, a feed, keep-open mode with
// bytes read back from the dump through the clipboard, and closing with the settings saved.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kClientWidthTwips = 7215 + 120; // the controls' extent and a margin as wide as the left one
constexpr int kClientHeightTwips = 9495 + 120;

int px(int twips)
{
    return (twips + 7) / 15; // Xvfb runs at 96 dpi: 15 twips a pixel
}

} // namespace

class E2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void userSession();

private:
    QString run(const QString& program, const QStringList& args, int* exitCode = nullptr);
    void xdo(const QStringList& args) { run(QStringLiteral("xdotool"), args); }
    void click(int leftTwips, int topTwips, int button = 1);
    void shot(const QString& name);
    QByteArray readMaster(int count, int timeoutMs);
    void writeMaster(const QByteArray& bytes);

    QProcess xvfb_;
    QProcess app_;
    QString display_;
    QTemporaryDir work_;
    int master_ = -1;
    QString slavePath_;
    int clientX_ = 0;
    int clientY_ = 0;
    QString window_;
};

QString E2E::run(const QString& program, const QStringList& args, int* exitCode)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(20000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

void E2E::initTestCase()
{
    for (const char* tool : {"Xvfb", "xdotool", "xclip", "import"}) {
        const QString name = QString::fromLatin1(tool);
        QVERIFY2(!QStandardPaths::findExecutable(name).isEmpty(),
                 qPrintable(QStringLiteral("%1 is not installed (make test installs it)").arg(name)));
    }
    QVERIFY(work_.isValid());
    for (int n = 90 + getpid() % 100; n < 300; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
            display_ = QStringLiteral(":%1").arg(n);
            break;
        }
    }
    QVERIFY(!display_.isEmpty());
    xvfb_.start(QStringLiteral("Xvfb"), {display_, QStringLiteral("-screen"), QStringLiteral("0"),
                                         QStringLiteral("1024x768x24"), QStringLiteral("-dpi"),
                                         QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(xvfb_.waitForStarted());
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display_.mid(1));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);

    int slave = -1;
    char name[256] = {};
    QVERIFY(openpty(&master_, &slave, name, nullptr, nullptr) == 0);
    termios tio{};
    tcgetattr(master_, &tio);
    cfmakeraw(&tio);
    tcsetattr(master_, TCSANOW, &tio);
    ::close(slave); // the program opens the slave by its path
    slavePath_ = QString::fromLocal8Bit(name);
    QDir().mkpath(QStringLiteral(QV_SHOT_DIR));
}

void E2E::cleanupTestCase()
{
    if (app_.state() != QProcess::NotRunning) {
        app_.kill();
        app_.waitForFinished(3000);
    }
    if (xvfb_.state() != QProcess::NotRunning) {
        xvfb_.terminate();
        xvfb_.waitForFinished(3000);
    }
    if (master_ >= 0)
        ::close(master_);
}

void E2E::click(int leftTwips, int topTwips, int button)
{
    xdo({QStringLiteral("mousemove"), QString::number(clientX_ + px(leftTwips)),
         QString::number(clientY_ + px(topTwips))});
    xdo({QStringLiteral("click"), QString::number(button)});
    QThread::msleep(250);
}

void E2E::shot(const QString& name)
{
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                   QStringLiteral(QV_SHOT_DIR "/") + name + QStringLiteral(".png")});
}

QByteArray E2E::readMaster(int count, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count && clock.elapsed() < timeoutMs) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
        }
    }
    return got;
}

void E2E::writeMaster(const QByteArray& bytes)
{
    QCOMPARE(::write(master_, bytes.constData(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void E2E::userSession()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
    env.insert(QStringLiteral("QUORVANE_COM1"), slavePath_);
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    app_.setProcessEnvironment(env);
    app_.setWorkingDirectory(work_.path());
    app_.setProcessChannelMode(QProcess::ForwardedChannels);
    app_.start(QStringLiteral(QV_PROGRAM), {});
    QVERIFY(app_.waitForStarted());

    // The window, and where its client area starts (below the menu bar, at the bottom of the window).
    QElapsedTimer clock;
    clock.start();
    while (window_.isEmpty() && clock.elapsed() < 15000) {
        window_ = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), QStringLiteral("^Quorvane ")})
                      .section(QLatin1Char('\n'), 0, 0)
                      .trimmed();
        if (window_.isEmpty())
            QThread::msleep(200);
    }
    QVERIFY2(!window_.isEmpty(), "the window did not appear");
    QThread::msleep(700);
    const QString geometry =
        run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window_});
    int x = 0, y = 0, width = 0, height = 0;
    for (const QString& line : geometry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("X=")))
            x = line.mid(2).toInt();
        else if (line.startsWith(QLatin1String("Y=")))
            y = line.mid(2).toInt();
        else if (line.startsWith(QLatin1String("WIDTH=")))
            width = line.mid(6).toInt();
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            height = line.mid(7).toInt();
    }
    QVERIFY2(width >= px(kClientWidthTwips) && height > px(kClientHeightTwips), qPrintable(geometry));
    clientX_ = x;
    clientY_ = y + height - px(kClientHeightTwips);
    xdo({QStringLiteral("windowfocus"), window_});
    shot(QStringLiteral("01-start"));
    QVERIFY(QFile::exists(work_.filePath(QStringLiteral("데이타"))));
    QCOMPARE(QFile(work_.filePath(QStringLiteral("Serial.cfg"))).open(QIODevice::ReadOnly), true);

    // A script typed into the upper pane and printed.
    click(120 + 3500, 600 + 1500);
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("1b,40 \"AB\" 0a")});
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
    QByteArray answer("Quorvane dump\x00\x01\x7f\x80\xff!", 19);
    writeMaster(answer);
    QThread::msleep(1000);
    click(120 + 3500, 6480 + 1400);
    xdo({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdo({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    QThread::msleep(300);
    const QString dump = run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                        QStringLiteral("clipboard")});
    shot(QStringLiteral("04-dump"));
    const QStringList lines = dump.split(QRegularExpression(QStringLiteral("\r?\n")));
    QVERIFY2(lines.size() >= 2, qPrintable(dump));
    QCOMPARE(lines.at(0), QStringLiteral("00000001  51 75 6F 72 76 61 6E 65 20 64 75 6D 70 00 01 7F  "
                                         "Quorvane dump..\x7f"));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("00000002  80 FF 21 ")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(1).endsWith(QStringLiteral("..!")), qPrintable(lines.at(1)));

    // Closing (as a session logout does, with SIGTERM): the changed keep-open box is offered for saving.
    ::kill(static_cast<pid_t>(app_.processId()), SIGTERM);
    QThread::msleep(1000);
    shot(QStringLiteral("05-save-question"));
    xdo({QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(app_.waitForFinished(10000), "the program did not end");
    QCOMPARE(app_.exitStatus(), QProcess::NormalExit);
    QFile cfg(work_.filePath(QStringLiteral("Serial.cfg")));
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    QCOMPARE(cfg.readAll(), QByteArray("0512001"));
}

QTEST_GUILESS_MAIN(E2E)
#include "tst_e2e.moc"
