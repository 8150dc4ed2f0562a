#pragma once

// Qt
#include <QByteArray>
#include <QListWidget>
#include <QRegularExpression>

namespace qv
{

// A file list with a name pattern ("*.txt;*.bat", compared without regard to case), sorted by name, single
// selection. As in the classic list only the left button selects: a right or middle click reports MouseUp
// and leaves the selection as it was. Hidden files (names beginning with '.') are not listed. Every file is
// listed whatever the bytes of its name (FileNameText says how they are shown), and each entry keeps the
// name's real bytes, which alone reach the file.
class FileListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    void setPattern(const QString& pattern);
    [[nodiscard]] QString pattern() const { return pattern_; }
    // The folder as text; a name that is not UTF-8 has no text that leads back to it: nativePath() does.
    [[nodiscard]] QString path() const;
    [[nodiscard]] QByteArray nativePath() const { return path_; }
    // Shows the files of a folder, with nothing selected when it is another folder than the one shown.
    // Returns 0, or err::PathNotFound for a path that is not an existing folder (the list then stays as it
    // was).
    [[nodiscard]] int setPath(const QString& path);
    // The same for a clean absolute path given as the system's bytes (DirListBox::nativePath()).
    [[nodiscard]] int setNativePath(const QByteArray& path);
    // The selected file name alone, without folder, as the list shows it; empty when nothing is selected.
    [[nodiscard]] QString fileName() const;
    // The same name as the bytes the system knows it by.
    [[nodiscard]] QByteArray nativeFileName() const;
    // True when a file name matches the pattern.
    [[nodiscard]] bool matches(const QString& name) const;
    // Reads the folder again; the selected file stays selected while it is still listed.
    void refresh();

signals:
    void DblClick();
    void MouseUp(int button); // 1 left, 2 right, 4 middle

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString pattern_;
    QList<QRegularExpression> patterns_;
    QByteArray path_;
};

} // namespace qv
