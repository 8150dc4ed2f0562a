#pragma once

#include <QObject>

namespace qv {

class FrmSerial;

// The data folder browser (Dir1, File1) and saving a pane (TextSave).
class DataFiles : public QObject
{
    Q_OBJECT
public:
    explicit DataFiles(FrmSerial& form);

    void Dir1_Change();
    void File1_DblClick();
    void File1_MouseUp(int button);
    void TextSave_Click();

private:
    FrmSerial& form_;
};

} // namespace qv
