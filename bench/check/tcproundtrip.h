// A status request and its answer over tcp:// to the simulated printer, the median of kRounds round trips
// after one to warm up: through the check command's port (tcp_roundtrip_ms: the request written at once, its
// answer taken) and through the window's link in keep-open mode (tcp_roundtrip_ms_window: a send of
// "10 04 01", from the walk's write of the last byte to the answer coming off the line, both where the
// serial component's traffic tap sees them; the walk itself yields between characters and takes longer than
// the line).
#pragma once

// platform
#include "platform/comm/serialcomm.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/pane/textpane.h"

// app
#include "app/frmserial.h"

// check
#include "check/portdevice.h"

// send
#include "send/sender.h"

// program
#include "program/program.h"

// Qt
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

// std
#include <algorithm>
#include <cstdio>
#include <vector>

namespace qv::bench
{

inline constexpr int kRounds = 101;
inline const QByteArray kStatusRequest("\x10\x04\x01", 3);

// quorvane-printer, headless, on a TCP port of its own choosing on the loopback.
class TcpPrinter
{
public:
    TcpPrinter()
    {
        process_.setProgram(QStringLiteral(QV_PRINTER_BINARY));
        process_.setArguments({QStringLiteral("--headless"), QStringLiteral("--out"), out_.path(),
                               QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (process_.waitForStarted(10000) && process_.waitForReadyRead(10000) && process_.canReadLine())
            url_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~TcpPrinter()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    TcpPrinter(const TcpPrinter&) = delete;
    TcpPrinter& operator=(const TcpPrinter&) = delete;

    // tcp://127.0.0.1:PORT; empty when the printer did not start.
    [[nodiscard]] const QString& url() const { return url_; }

private:
    QTemporaryDir out_;
    QProcess process_;
    QString url_;
};

[[nodiscard]] inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until done() or two seconds; false at the end of them. Each turn waits for the next
// event, so that an answer is seen the moment it wakes the loop.
template <typename Done> bool runUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(2000);
    while (!done()) {
        if (clock.elapsed() >= 2000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

[[nodiscard]] inline double checkRoundTripMs(const QString& url)
{
    qputenv("QUORVANE_COM1", url.toLocal8Bit());
    check::PortDevice port(QStringLiteral("COM1"), nullptr);
    if (port.open(QStringLiteral("9600,N,8,1"), 0) != 0) {
        std::fprintf(stderr, "bench_check: %s\n", qPrintable(port.failure()));
        return -1;
    }
    std::vector<double> times;
    for (int round = 0; round <= kRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        if (port.write(kStatusRequest) != 0)
            return -1;
        QByteArray answer;
        bool failed = false;
        const auto answered = [&] {
            QByteArray more;
            failed = failed || port.take(&more) != 0;
            answer += more;
            return failed || !answer.isEmpty();
        };
        if (!runUntil(answered) || failed)
            return -1;
        if (round > 0)
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    (void)port.close();
    return medianOf(times);
}

[[nodiscard]] inline double windowRoundTripMs(const QString& url)
{
    const QString previous = QDir::currentPath();
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return -1;
    qputenv("QUORVANE_COM1", url.toLocal8Bit());
    ScriptedDialogs& dialogs = ScriptedDialogs::installNew();
    std::vector<double> times;
    {
        Program program;
        program.start(true);
        FrmSerial& window = program.window();
        window.Check1->setChecked(true);
        if (window.state().linkOpen != 1) {
            std::fprintf(stderr, "bench_check: the window's link did not open\n");
            QDir::setCurrent(previous);
            return -1;
        }
        window.OutputTextBox->setText(QStringLiteral("10 04 01"));
        QElapsedTimer clock;
        clock.start();
        qint64 sentNs = -1;
        qint64 answeredNs = -1;
        // The program's link has no log here: the tap is the bench's.
        window.MSComm1->setTrafficTap([&](bool received, const QByteArray&) {
            if (!received)
                sentNs = clock.nsecsElapsed();
            else if (answeredNs < 0)
                answeredNs = clock.nsecsElapsed();
        });
        for (int round = 0; round <= kRounds; ++round) {
            answeredNs = -1;
            program.sender().cmdPrinting_Click();
            if (!runUntil([&] { return answeredNs >= 0; }))
                break;
            if (round > 0)
                times.push_back(double(answeredNs - sentNs) / 1e6);
            // The receive event takes the answer before the next send.
            QCoreApplication::processEvents();
        }
        window.Check1->setChecked(false);
        window.MSComm1->setTrafficTap(nullptr);
    }
    QDir::setCurrent(previous);
    if (!dialogs.records.isEmpty())
        std::fprintf(stderr, "bench_check: unexpected message: %s\n",
                     qPrintable(dialogs.records.first().text));
    return times.size() == size_t(kRounds) ? medianOf(times) : -1;
}

} // namespace qv::bench
