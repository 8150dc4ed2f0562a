#pragma once

// files
#include "files/datafilesview.h"

// Qt
#include <QObject>
#include <QString>

namespace qv
{

// The data folder browser (Dir1, File1) and saving a pane (TextSave). It sees the window only through its
// view (DataFilesView).
class DataFiles : public QObject
{
    Q_OBJECT
public:
    explicit DataFiles(DataFilesView view);

    void Dir1_Change();
    void File1_DblClick();
    void File1_MouseUp(int button);
    void TextSave_Click();

    // The save dialog's filter pairs.
    [[nodiscard]] static QString saveFilter();

private:
    void deleteSelected();
    void renameSelected();
    // A file's full path in the folder shown, as the bytes the system knows it by: the folder's name or the
    // file's may not be UTF-8, and only their real bytes reach it.
    [[nodiscard]] QByteArray nativePathOf(const QByteArray& name) const;
    // The same for the selected file.
    [[nodiscard]] QByteArray selectedNativePath() const;
    void showError(const QString& text);

    DataFilesView view_;
    // The save dialog's file name: what the user chose for a save that failed, offered again next time;
    // emptied by a save that succeeded.
    QString saveName_;
};

} // namespace qv
