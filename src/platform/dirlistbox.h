#pragma once

#include <QListWidget>

namespace qv {

// A directory list in the classic manner: the current folder's ancestors, the folder itself and its
// subfolders. Opening an entry (double click or Enter) makes it the path and raises Change.
class DirListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit DirListBox(QWidget* parent = nullptr);
    [[nodiscard]] QString path() const { return path_; }
    // Sets the path (absolute) and raises Change when it differs. Returns 0 or an error code.
    [[nodiscard]] int setPath(const QString& path);
    // Reads the entries again from the disk.
    void refresh();

signals:
    void Change();

private:
    void openEntry(QListWidgetItem* item);
    QString path_;
};

} // namespace qv
