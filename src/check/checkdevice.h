#pragma once

// Qt
#include <QByteArray>
#include <QObject>
#include <QString>

namespace qv::check
{

// One port as a check run uses it: opened at its first step, written, read, closed at the end of the file.
// The real one goes through the serial component or the device file (PortDevice); a test gives a device of
// its own. Every call returns 0 or a code of errorcodes.h; failure() then says why in one line.
class CheckDevice : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // settings: the Settings text; handshaking 0 none, 1 XON/XOFF, 2 RTS/CTS (ignored by a write-only port).
    [[nodiscard]] virtual int open(const QString& settings, int handshaking) = 0;
    // New line settings while open.
    [[nodiscard]] virtual int setLine(const QString& settings, int handshaking) = 0;
    [[nodiscard]] virtual int write(const QByteArray& bytes) = 0;
    // Every byte received and not taken yet (none is no failure).
    [[nodiscard]] virtual int take(QByteArray* bytes) = 0;
    // Sends what is still queued first.
    [[nodiscard]] virtual int close() = 0;
    // The port, its target and the reason: "COM1 (/dev/ttyUSB0): no such device".
    [[nodiscard]] virtual QString failure() const = 0;

signals:
    // Bytes wait to be taken, or the device failed (the next take says which).
    void received();
};

} // namespace qv::check
