#pragma once

// printer
#include "printer/lines/onewayline.h"

class QSocketNotifier;

namespace qv::printer
{

// A named pipe standing in for the parallel port: the tool opens it for writing, once per send. A writer
// end is held open here as well, so that a writer closing does not leave the pipe at end-of-file; should
// the pipe report end-of-file anyway, it is opened again. A parallel port has no way back.
class FifoLine : public OneWayLine
{
    Q_OBJECT
public:
    explicit FifoLine(QObject* parent = nullptr);
    ~FifoLine() override;
    FifoLine(const FifoLine&) = delete;
    FifoLine& operator=(const FifoLine&) = delete;

    // Makes the FIFO when it is missing (anything else at the path is reported) and opens it.
    bool open(const QString& path, QString* error);

    [[nodiscard]] QByteArray drain(qint64 max) override;
    void setReading(bool on) override;

private:
    bool openEnds(QString* error);
    void closeEnds();
    void readAvailable();

    int reader_ = -1;
    int keepAlive_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    bool reading_ = true;
};

} // namespace qv::printer
