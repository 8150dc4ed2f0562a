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
    using QObject::QObject;

    // The device path the tool opens.
    [[nodiscard]] virtual QString path() const = 0;
    // False when the line has no way back (a parallel port).
    [[nodiscard]] virtual bool canAnswer() const = 0;
    virtual void write(const QByteArray& bytes) = 0;
    // Reads what is waiting on the line now, without waiting for more.
    [[nodiscard]] virtual QByteArray drain() = 0;

signals:
    void received(const QByteArray& bytes);
    // The sender went away (a network client closed its connection): its job is over.
    void ended();
};

} // namespace qv::printer
