#pragma once

// Qt
#include <QListWidget>

namespace qv
{

// A directory list in the classic manner: the current folder's ancestors (the root first, each indented one
// step further), the folder itself and its subfolders. Opening an entry (double click or Enter) makes it the
// path and raises Change; a single click only highlights it.
class DirListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit DirListBox(QWidget* parent = nullptr);
    [[nodiscard]] QString path() const { return path_; }
    // Sets the path (made absolute) and raises Change when it differs. Returns 0, or err::PathNotFound for
    // a path that is not an existing folder (the list then stays as it was).
    [[nodiscard]] int setPath(const QString& path);
    // Reads the entries again from the disk. A folder that has vanished gives way to its nearest existing
    // ancestor, which raises Change.
    void refresh();

    // Roles of the entries: the folder's full path and its indentation level.
    static constexpr int PathRole = Qt::UserRole;
    static constexpr int LevelRole = Qt::UserRole + 1;

signals:
    void Change();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openEntry(QListWidgetItem* item);
    void fill();
    QString path_;
};

} // namespace qv
