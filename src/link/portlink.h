#pragma once

#include <QObject>
#include <QString>

namespace qv
{

class FrmSerial;

// The link to the port chosen in Combo1, and keep-open mode (Check1).
class PortLink : public QObject
{
    Q_OBJECT
public:
    explicit PortLink(FrmSerial& form);

    void OpenLink();
    // Returns 0 or the code of a failing close; the caller decides what a failure means.
    [[nodiscard]] int CloseLink();
    void LockLineSettings();
    void UnlockLineSettings();
    // The click behaviour of Check1 (runs on every real change of its value, by the user or by code).
    void Check1_Click();

protected:
    // Combo1's tooltip is written afresh each time it is about to show: a device may come or go meanwhile.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void describePorts();
    void reportOpenFailure(const QString& portName);
    // The end of a failed open: untick Check1, focus on Combo1, linkOpen 0.
    void endFailedOpen();

    FrmSerial& form_;
};

} // namespace qv
