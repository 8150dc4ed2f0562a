#pragma once

// port
#include "port/port.h"

// link
#include "link/portlinkview.h"

// Qt
#include <QByteArrayView>
#include <QObject>
#include <QString>

// std
#include <memory>

namespace qv
{

class LinkHold;
class TrafficLog;

// The link to the port chosen in Combo1, and keep-open mode (Check1). It sees the window only through its
// view (PortLinkView).
//
// Principles of operation
// - One link at a time, to the port Combo1 names; linkOpen says whether it is open. The link is a Port over
//   the window's serial component (MSComm1) and its device file (linkFile): COM1 and COM2 opened from the
//   lists (the port number, then the Settings text), LPT1 as a device file that only writes, so that the
//   receive reads find nothing there. The Port logs every byte where it crosses the line.
// - Keep-open mode: ticking Check1 locks the six lists and opens the link, which stays open until the box
//   is unticked (the lists unlock, the link closes); unticked, a send opens the link for itself and closes it
//   afterwards. A close that fails on unticking is told in a box and the link counts as gone.
// - Holds: an open, a write and a close may wait on the line, yielding to the event loop meanwhile; a
//   LinkHold disables the controls that could change or close the link for as long as such a wait yields.
//   A window that closed during the wait gets no message and no further change.
// - Failures, in this order: first the one line on stderr and in the log (the Port's: the port, its
//   target, the reason in the system's words), then the window's box for a failed open ("... 포트를 열 수
//   없습니다 ..."), then the failed open's end (Check1 unticked, the focus on Combo1, linkOpen 0). A write or
//   read that fails returns its code after the line; the caller (the send or the receive loop) ends the
//   transfer, and the log notes the program's end when the window's abort begins.
//
// Index: OpenLink and CloseLink open and close; write and writeText are the one write path; holdControls
// holds the controls for a write outside a send; receivedRun and takeReceived are the
// receive loop's reads; setTrafficLog names the log; LockLineSettings and UnlockLineSettings lock and unlock
// the lists; Check1_Click is keep-open mode's click.
class PortLink : public QObject
{
    Q_OBJECT
public:
    explicit PortLink(PortLinkView view);

    void OpenLink();
    [[nodiscard]] bool isOpen() const;
    // Returns 0 or the code of a failing close; the caller decides what a failure means.
    [[nodiscard]] int CloseLink();
    // The one write path of a transfer: the bytes go to the device file for LPT1, to the serial component for
    // the COM ports. Text goes out in the ANSI code page. 0 or the failure's code; the write may yield.
    [[nodiscard]] int write(const QByteArray& bytes);
    [[nodiscard]] int writeText(const QString& text);
    // Holds the controls that could change or close the link while a write of a transfer without the send's
    // transfer lock (a feed) waits on the line; see LinkHold.
    [[nodiscard]] std::unique_ptr<LinkHold> holdControls();
    // The reads of the receive loop, through the serial component (see SerialComm::receivedRun). A port
    // that is not open has nothing to give and is no failure.
    [[nodiscard]] int receivedRun(QByteArrayView* run);
    void takeReceived(qsizetype n);
    // Every open, close, byte and failure goes to the log as well (none by default). Not owned. The port
    // hands the log its bytes where it reads and writes them.
    void setTrafficLog(TrafficLog* log);
    void LockLineSettings();
    void UnlockLineSettings();
    // The click behaviour of Check1 (runs on every real change of its value, by the user or by code).
    void Check1_Click();

protected:
    // Combo1's tooltip is written afresh each time it is about to show: a device may come or go meanwhile.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The port Combo1 names.
    [[nodiscard]] Port& port();
    void describePorts();
    void reportOpenFailure(const QString& portName);
    void transferAborting(int code);
    // The end of a failed open: untick Check1, focus on Combo1, linkOpen 0.
    void endFailedOpen();

    PortLinkView view_;
    // The list whose tooltip the filter fills, kept apart from view_: the filter still sees its events while
    // the window is being destroyed, when the window's members must not be read.
    QObject* portList_;
    TrafficLog* log_ = nullptr;
    Port port_;
};

} // namespace qv
