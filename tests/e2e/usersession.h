#pragma once

// The real program on a private X display, its COM1 a pseudo-terminal whose far end the test plays, in a
// scratch working directory: what the end-to-end tests of a user's session share, from the tools' check to
// the window on the screen and everything stopped again.

// e2e
#include "e2e/xsession.h"

// Qt
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// system
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class UserSession
{
public:
    enum MasterMode {
        BlockingMaster,
        NonBlockingMaster, // the test's reads and writes of the far end return at once
    };

    explicit UserSession(MasterMode mode = BlockingMaster) : mode_(mode) {}
    ~UserSession() { end(); }
    UserSession(const UserSession&) = delete;
    UserSession& operator=(const UserSession&) = delete;

    // The tools, the scratch folder, the X server and the line; empty when all are there, else what is not.
    [[nodiscard]] QString prepare()
    {
        const QStringList missing = XSession::missingTools();
        if (!missing.isEmpty())
            return missing.join(QLatin1Char(' ')) +
                   QStringLiteral(" not installed (make test installs them)");
        if (!work_.isValid())
            return QStringLiteral("no scratch folder");
        if (!x_.start())
            return QStringLiteral("no X server");
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0)
            return QStringLiteral("no pseudo-terminal");
        termios tio{};
        ::tcgetattr(master_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(master_, TCSANOW, &tio);
        ::close(slave); // the program opens the slave by its path
        if (mode_ == NonBlockingMaster)
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        linePath_ = QString::fromLocal8Bit(name);
        return {};
    }

    // Starts the program with COM1 on the line; empty once its window is there, else why it is not.
    [[nodiscard]] QString launch(const QString& program, const QString& shotFolder)
    {
        QProcessEnvironment env = x_.programEnvironment();
        env.insert(QStringLiteral("QUORVANE_COM1"), linePath_);
        app_.setProcessEnvironment(env);
        app_.setWorkingDirectory(work_.path());
        // What the program writes goes on to the test's output, stderr too once the window is there; before,
        // a window that does not appear shows it in the failure.
        app_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        app_.start(program, {});
        if (!app_.waitForStarted())
            return QStringLiteral("the program did not start: ") + app_.errorString();
        QString report;
        if (!x_.findWindow(&report, &app_, shotFolder))
            return QStringLiteral("the window did not appear: ") + report;
        return {};
    }

    // The program killed if it still runs, the X server stopped, the line's far end closed.
    void end()
    {
        if (app_.state() != QProcess::NotRunning) {
            app_.kill();
            app_.waitForFinished(3000);
        }
        x_.stop();
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    [[nodiscard]] XSession& x() { return x_; }
    [[nodiscard]] QProcess& app() { return app_; }
    [[nodiscard]] const QTemporaryDir& work() const { return work_; }
    // The far end of COM1.
    [[nodiscard]] int master() const { return master_; }

private:
    MasterMode mode_;
    XSession x_;
    QProcess app_;
    QTemporaryDir work_;
    int master_ = -1;
    QString linePath_;
};
