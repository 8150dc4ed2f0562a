#pragma once

// Qt
#include <QObject>

class QSocketNotifier;

namespace qv
{

// SIGTERM, SIGINT and SIGHUP as a Qt signal: the handler only writes to a pipe, and the event loop reads
// it, so that the work done on termination runs outside the signal handler.
class TerminationSignal : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    // False when the handlers could not be installed (the program then simply dies on those signals).
    [[nodiscard]] bool installed() const { return notifier_ != nullptr; }

signals:
    void terminate(int signalNumber);

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace qv
