#pragma once

// A private X display (Xvfb on a free display number) with the window of the real program on it, driven
// with xdotool as a user drives it: clicks at positions of the control table (twips of the client area),
// keys, typing, the clipboard and screenshots.

// Qt
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QThread>

class XSession
{
public:
    // The controls' extent and a margin as wide as the left one.
    static constexpr int kClientWidthTwips = 7215 + 120;
    static constexpr int kClientHeightTwips = 9495 + 120;

    static int px(int twips) { return (twips + 7) / 15; } // Xvfb runs at 96 dpi: 15 twips a pixel

    XSession() = default;
    ~XSession() { stop(); }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // The tools the session needs, missing ones by name (the Makefile installs them).
    [[nodiscard]] static QStringList missingTools()
    {
        QStringList missing;
        for (const char* tool : {"Xvfb", "xdotool", "xclip", "import"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                missing << QString::fromLatin1(tool);
        }
        return missing;
    }

    // Xvfb picks a free display itself and says which (-displayfd): two sessions started at the same moment,
    // by parallel test runs, never share one. -noreset: by default the server resets when its last client
    // leaves, and a program that connects during the reset is refused (Qt then aborts before any window),
    // which happens whenever one program ends and the next starts.
    [[nodiscard]] bool start()
    {
        xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                     QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
                     QStringLiteral("-dpi"), QStringLiteral("96"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp")});
        if (!xvfb_.waitForStarted())
            return false;
        QByteArray said;
        QElapsedTimer clock;
        clock.start();
        while (!said.contains('\n') && clock.elapsed() < 10000 && xvfb_.state() == QProcess::Running) {
            xvfb_.waitForReadyRead(100);
            said += xvfb_.readAllStandardOutput();
        }
        bool ok = false;
        const int number = said.trimmed().toInt(&ok);
        if (!ok)
            return false;
        display_ = QStringLiteral(":%1").arg(number);
        return true;
    }

    void stop()
    {
        if (xvfb_.state() != QProcess::NotRunning) {
            xvfb_.terminate();
            xvfb_.waitForFinished(3000);
        }
    }

    [[nodiscard]] const QString& display() const { return display_; }
    // The program's window that findWindow found, as xdotool names it.
    [[nodiscard]] const QString& window() const { return window_; }

    // The environment the program runs in on this display, at 96 dpi.
    [[nodiscard]] QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        return env;
    }

    QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) const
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
    void xdo(const QStringList& args) const { run(QStringLiteral("xdotool"), args); }

    // Waits for the program's window and finds where its client area starts (below the menu bar, at the
    // bottom of the window); false when it does not appear or is too small. The program, when it is another
    // process, is watched meanwhile: one that ends ends the wait. On false, report says why: how the program
    // ended and what it wrote on stderr, or, while it still runs, where its threads wait; the windows there
    // are, and a shot of the screen in shotFolder ("window-missing.png").
    [[nodiscard]] bool findWindow(QString* report, QProcess* program = nullptr,
                                  const QString& shotFolder = QString())
    {
        window_.clear();
        QString geometry;
        if (waitForWindow(program, &geometry))
            return true;
        if (report)
            *report = diagnose(program, geometry, shotFolder);
        return false;
    }

    // A click at a point of the client area, in twips.
    void click(int leftTwips, int topTwips, int button = 1) const
    {
        xdo({QStringLiteral("mousemove"), QString::number(clientX_ + px(leftTwips)),
             QString::number(clientY_ + px(topTwips))});
        xdo({QStringLiteral("click"), QString::number(button)});
        QThread::msleep(250);
    }
    // The same without the pause after it.
    void clickNow(int leftTwips, int topTwips) const
    {
        xdo({QStringLiteral("mousemove"), QString::number(clientX_ + px(leftTwips)),
             QString::number(clientY_ + px(topTwips))});
        xdo({QStringLiteral("click"), QStringLiteral("1")});
    }
    void doubleClick(int leftTwips, int topTwips) const
    {
        xdo({QStringLiteral("mousemove"), QString::number(clientX_ + px(leftTwips)),
             QString::number(clientY_ + px(topTwips))});
        xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        QThread::msleep(250);
    }
    // A click on the menu bar's first item ("Test").
    void clickFirstMenuItem() const
    {
        xdo({QStringLiteral("mousemove"), QString::number(clientX_ + 20),
             QString::number(clientY_ - menuBarHeight_ / 2)});
        xdo({QStringLiteral("click"), QStringLiteral("1")});
        QThread::msleep(250);
    }
    [[nodiscard]] QString clipboard() const
    {
        return run(QStringLiteral("xclip"),
                   {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    }
    void shot(const QString& folder, const QString& name) const
    {
        QDir().mkpath(folder);
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                       folder + QLatin1Char('/') + name + QStringLiteral(".png")});
    }

private:
    [[nodiscard]] bool waitForWindow(QProcess* program, QString* geometryText)
    {
        QElapsedTimer clock;
        clock.start();
        // Generous: a loaded machine can take many seconds to start a program under a fresh X server.
        while (window_.isEmpty() && clock.elapsed() < 30000) {
            window_ =
                run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QStringLiteral("^Quorvane ")})
                    .section(QLatin1Char('\n'), 0, 0)
                    .trimmed();
            if (!window_.isEmpty())
                break;
            // The pause itself watches the program: QProcess learns of an end only in its own waits or in
            // an event loop, and without either a program that died stays "running" for ever.
            if (program && program->state() == QProcess::NotRunning)
                return false;
            if (program)
                (void)program->waitForFinished(200);
            else
                QThread::msleep(200);
        }
        if (window_.isEmpty())
            return false;
        QThread::msleep(700);
        const QString geometry = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                                 QStringLiteral("--shell"), window_});
        *geometryText = geometry;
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
        if (width < px(kClientWidthTwips) || height <= px(kClientHeightTwips))
            return false;
        clientX_ = x;
        clientY_ = y + height - px(kClientHeightTwips);
        menuBarHeight_ = height - px(kClientHeightTwips);
        xdo({QStringLiteral("windowfocus"), window_});
        return true;
    }

    // Why no window came: a crash and a hang look alike from the screen alone.
    [[nodiscard]] QString diagnose(QProcess* program, const QString& geometry,
                                   const QString& shotFolder) const
    {
        QString said;
        if (!shotFolder.isEmpty())
            shot(shotFolder, QStringLiteral("window-missing"));
        if (!geometry.isEmpty())
            said += QStringLiteral("a window too small: ") + geometry + QLatin1Char(' ');
        QStringList windows;
        const QString ids = run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral(".")});
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            windows
                << run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id.trimmed()}).trimmed();
        said += QStringLiteral("windows: [") + windows.join(QStringLiteral("] [")) + QStringLiteral("]");
        if (!program)
            return said;
        if (program->state() == QProcess::NotRunning) {
            said += program->exitStatus() == QProcess::CrashExit
                        ? QStringLiteral("; the program crashed, signal %1").arg(program->exitCode())
                        : QStringLiteral("; the program ended, exit code %1").arg(program->exitCode());
        } else {
            said += QStringLiteral("; the program still runs");
            // Where its threads wait, from the kernel's side, and their stacks.
            const QString proc = QStringLiteral("/proc/%1/task").arg(program->processId());
            for (const QString& task : QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile wchan(proc + QLatin1Char('/') + task + QStringLiteral("/wchan"));
                QFile comm(proc + QLatin1Char('/') + task + QStringLiteral("/comm"));
                if (wchan.open(QIODevice::ReadOnly) && comm.open(QIODevice::ReadOnly))
                    said += QStringLiteral(" [%1 %2: %3]")
                                .arg(task, QString::fromLocal8Bit(comm.readAll().trimmed()),
                                     QString::fromLocal8Bit(wchan.readAll()));
            }
            QProcess gdb;
            gdb.start(QStringLiteral("gdb"),
                      {QStringLiteral("-p"), QString::number(program->processId()), QStringLiteral("-batch"),
                       QStringLiteral("-ex"), QStringLiteral("thread apply all bt 25")});
            if (gdb.waitForFinished(30000))
                said += QLatin1Char('\n') + QString::fromLocal8Bit(gdb.readAllStandardOutput());
        }
        const QString err = QString::fromLocal8Bit(program->readAllStandardError());
        said +=
            err.isEmpty() ? QStringLiteral("; nothing on stderr") : QStringLiteral("; its stderr:\n") + err;
        return said;
    }

    QProcess xvfb_;
    QString display_;
    QString window_;
    int clientX_ = 0;
    int clientY_ = 0;
    int menuBarHeight_ = 0;
};
