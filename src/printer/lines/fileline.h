#pragma once

// printer
#include "printer/lines/onewayline.h"

// Qt
#include <QTimer>

class QSocketNotifier;

namespace qv::printer
{

// A job read from a file, or from standard input ("-"): its bytes arrive as from a line, and the end of the
// file is the end of the job (ended), after which a headless printer ends too. Nothing is answered.
class FileLine : public OneWayLine
{
    Q_OBJECT
public:
    explicit FileLine(QObject* parent = nullptr);
    ~FileLine() override;
    FileLine(const FileLine&) = delete;
    FileLine& operator=(const FileLine&) = delete;

    // Opens the file (or takes standard input); reading starts once the event loop runs.
    bool open(const QString& path, QString* error);

    [[nodiscard]] QByteArray drain(qint64 max) override;
    void setReading(bool on) override;

private:
    // One read: a chunk on, or the end of the file.
    void readChunk();

    int fd_ = -1;
    bool ownsFd_ = false;
    // A regular file is always readable: it is read a chunk at each turn of the event loop. A pipe or a
    // terminal is read when it has bytes.
    QTimer turn_;
    QSocketNotifier* notifier_ = nullptr;
    bool done_ = false;
};

} // namespace qv::printer
