#pragma once

// Qt
#include <QByteArray>
#include <QObject>
#include <QString>

namespace qv::printer
{

// Where the simulated printer's bytes come from and its answers go.
class PrinterLine : public QObject
{
    Q_OBJECT
public:
    // The most one read takes off the line: what the printer has not taken yet stays in the kernel, where
    // it holds the sender back.
    static constexpr qint64 ReadChunk = 64 * 1024;

    using QObject::QObject;

    // The device path the tool opens.
    [[nodiscard]] virtual QString path() const = 0;
    // False when the line has no way back (a parallel port).
    [[nodiscard]] virtual bool canAnswer() const = 0;
    virtual void write(const QByteArray& bytes) = 0;
    // Reads what is waiting on the line now, at most `max` bytes, without waiting for more.
    [[nodiscard]] virtual QByteArray drain(qint64 max) = 0;
    // A printer that is full stops reading: the sender is then held back by the line itself (the TCP
    // window closes, a writer to the pty or FIFO blocks), and nothing is lost.
    virtual void setReading(bool on) = 0;
    // The printer holds a request of the current sender unanswered (a status request behind a fault that
    // stops printing): a line that closes idle connections keeps this one, whose sender waits for it.
    virtual void setRequestHeld(bool held) { Q_UNUSED(held); }
    // The peer whose bytes arrive now ("127.0.0.1:40312"), empty on a line without peers.
    [[nodiscard]] virtual QString client() const { return {}; }
    // The connections the line has accepted since it opened. A pty or FIFO has no connections of its own
    // to count (its writer's opens are not seen from this end), so it stays 0.
    [[nodiscard]] virtual qint64 connections() const { return 0; }

signals:
    void received(const QByteArray& bytes);
    // The sender went away (a network client closed its connection): its job is over.
    void ended();
    // A client connected (accepted, whether its turn has come or it waits).
    void connected();
    // Something about the line the printer's log should tell (an answer lost, a connection dropped).
    void note(const QString& text);
};

} // namespace qv::printer
