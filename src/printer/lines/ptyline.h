#pragma once

// printer
#include "printer/lines/printerline.h"

class QSocketNotifier;

namespace qv::printer
{

// A pseudo-terminal pair in raw mode: the tool opens the slave (or a symbolic link to it), the printer
// reads the master. The slave stays open here too, so that the tool may open and close it at will
// without the master seeing a hang-up. A pty ignores the baud rate: any setting of the line works.
class PtyLine : public PrinterLine
{
    Q_OBJECT
public:
    explicit PtyLine(QObject* parent = nullptr);
    ~PtyLine() override;
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // Opens the pair; with a link path, also makes a symbolic link there to the slave (a stale link is
    // replaced; anything else at that path is left alone and reported). False with `error` set on failure.
    bool open(const QString& linkPath, QString* error);

    [[nodiscard]] QString path() const override { return slavePath_; }
    [[nodiscard]] bool canAnswer() const override { return true; }
    void write(const QByteArray& bytes) override;
    [[nodiscard]] QByteArray drain(qint64 max) override;
    void setReading(bool on) override;

private:
    void readAvailable();

    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
    QString linkPath_;
    QSocketNotifier* notifier_ = nullptr;
    bool reading_ = true;
};

} // namespace qv::printer
