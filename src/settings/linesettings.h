#pragma once

#include <QObject>

namespace qv {

class FrmSerial;
class PortLink;

// Start-up (load), closing (unload), Comm Default and the refused flow-control list.
class LineSettings : public QObject
{
    Q_OBJECT
public:
    LineSettings(FrmSerial& form, PortLink& link);

    void Form_Load();
    void Form_Unload();
    void cmdCommDefault_Click();
    void Combo6_GotFocus();

private:
    FrmSerial& form_;
    PortLink& link_;
};

} // namespace qv
