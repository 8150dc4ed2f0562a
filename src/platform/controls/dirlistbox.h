#pragma once

// Qt
#include <QByteArray>
#include <QListWidget>

namespace qv
{

// A directory list in the classic manner: the current folder's ancestors (the root first, each indented one
// step further), the folder itself and its subfolders. Opening an entry (double click or Enter) makes it the
// path and raises Change; a single click only highlights it. Every folder is listed whatever the bytes of its
// name, shown as the file list shows a file's (FileNameText), and the path is kept as the system's bytes,
// which alone reach a folder whose name is not UTF-8 (a CP949 name copied from an older machine).
class DirListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit DirListBox(QWidget* parent = nullptr);
    // The path as text; a name that is not UTF-8 has no text that leads back to it: nativePath() does.
    [[nodiscard]] QString path() const;
    [[nodiscard]] QByteArray nativePath() const { return path_; }
    // Sets the path (made absolute) and raises Change when it differs. Returns 0, or err::PathNotFound for
    // a path that is not an existing folder (the list then stays as it was).
    [[nodiscard]] int setPath(const QString& path);
    [[nodiscard]] int setNativePath(const QByteArray& path);
    // Reads the entries again from the disk. A folder that has vanished gives way to its nearest existing
    // ancestor, which raises Change.
    void refresh();

    // Roles of the entries: the folder's full path (the system's bytes) and its indentation level.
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
    QByteArray path_;
};

} // namespace qv
