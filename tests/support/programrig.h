#pragma once

// platform
#include "platform/controls/scripteddialogs.h"
#include "platform/pane/textpane.h"

// app
#include "app/frmserial.h"
#include "app/windowtexts.h"

// program
#include "program/program.h"

// support
#include "support/scratch.h"

// Qt
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

// std
#include <functional>
#include <memory>

// The whole program in a scratch working directory with scripted dialogs, run the way main() runs it.
class ProgramRig
{
public:
    // What runToEnd returns when the program had not ended within its bound.
    static constexpr int kStuck = 99;

    ProgramRig() { dialogs_ = &qv::ScriptedDialogs::installNew(); }
    // The program goes before the scratch folder, and the previous working directory comes back.
    ~ProgramRig() { program_.reset(); }
    ProgramRig(const ProgramRig&) = delete;
    ProgramRig& operator=(const ProgramRig&) = delete;

    [[nodiscard]] bool isValid() const { return scratch_.isValid(); }
    [[nodiscard]] QString filePath(const QString& name) const
    {
        return QDir(scratch_.folder()).filePath(name);
    }
    [[nodiscard]] const Scratch& scratch() const { return scratch_; }
    [[nodiscard]] qv::ScriptedDialogs& dialogs() { return *dialogs_; }
    [[nodiscard]] qv::Program& program() { return *program_; }
    [[nodiscard]] qv::FrmSerial& w() { return program_->window(); }

    // Serial.cfg before the start: seven digits.
    bool writeSettings(const QByteArray& digits) const
    {
        QFile f(filePath(QStringLiteral("Serial.cfg")));
        return f.open(QIODevice::WriteOnly) && f.write(digits) == digits.size();
    }

    // See Scratch::portsNowhere.
    void portsNowhere() const { scratch_.portsNowhere(); }

    // Creates the program (the window and its handlers) without starting it.
    void create() { program_ = std::make_unique<qv::Program>(); }
    // Runs the start-up (creating the program first if needed); the window is shown and active unless show
    // is false or the start-up closed it.
    void start(bool show = true)
    {
        if (!program_)
            create();
        program_->start(show);
        if (!show || program_->window().unloaded())
            return;
        program_->window().activateWindow();
        (void)QTest::qWaitForWindowActive(&program_->window());
    }

    // The program goes; the next start makes a new one in the same scratch folder.
    void end() { program_.reset(); }

    // Runs scenario from inside the application's event loop, as main() runs the program, and returns what
    // exec() returned: 0 once the window has closed and every handler has returned. The bound counts from
    // the fault (markFault) or, without one, from the start: kStuck when the loop had not ended by then.
    int runToEnd(std::function<void()> scenario, int boundMs)
    {
        boundMs_ = boundMs;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QApplication::exit(kStuck); });
        watchdog_ = &watchdog;
        watchdog.start(boundMs);
        QTimer::singleShot(0, &w(), std::move(scenario));
        const int code = QApplication::exec();
        watchdog_ = nullptr;
        return code;
    }
    // The fault happens now: the bound of runToEnd counts from here, and so does msSinceFault().
    void markFault()
    {
        sinceFault_.start();
        if (watchdog_)
            watchdog_->start(boundMs_);
    }
    [[nodiscard]] qint64 msSinceFault() const { return sinceFault_.isValid() ? sinceFault_.elapsed() : -1; }

    void clickPrinting(const QString& script)
    {
        w().OutputTextBox->setText(script);
        QTest::mouseClick(w().cmdPrinting, Qt::LeftButton);
    }
    void clickFeeding() { QTest::mouseClick(w().cmdFeeding, Qt::LeftButton); }

    // Runs action once, inside the walk's yield that follows the pass that set the progress bar to value or
    // beyond.
    void atProgress(int value, std::function<void()> action)
    {
        auto done = std::make_shared<bool>(false);
        QObject::connect(w().OutputProgressBar, &QProgressBar::valueChanged, &w(),
                         [value, action = std::move(action), done](int v) {
                             if (*done || v < value)
                                 return;
                             *done = true;
                             QTimer::singleShot(0, action);
                         });
    }

    // The code shown by the message of AbortOnTransferError, or -1 when text is not that message.
    [[nodiscard]] static int abortCode(const QString& text)
    {
        if (text == qv::WindowTexts::abortMessage(5))
            return 5;
        static const QRegularExpression form(
            QStringLiteral("^오류코드 (\\d+) 번 에러로 프로그램을 종료합니다\\.$"));
        const QRegularExpressionMatch m = form.match(text);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // Every text shown, one a line, for failure messages.
    [[nodiscard]] QString shown() const
    {
        QStringList texts;
        for (const qv::ScriptedDialogs::Record& r : dialogs_->records)
            texts << QStringLiteral("[%1] %2").arg(r.title, r.text);
        return texts.join(QLatin1Char('\n'));
    }

private:
    Scratch scratch_;
    qv::ScriptedDialogs* dialogs_ = nullptr;
    std::unique_ptr<qv::Program> program_;
    QTimer* watchdog_ = nullptr;
    int boundMs_ = 0;
    QElapsedTimer sinceFault_;
};
