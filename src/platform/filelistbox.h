#pragma once

#include <QListWidget>

namespace qv {

// A file list with a name pattern ("*.txt;*.bat", compared without regard to case), single selection.
class FileListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    void setPattern(const QString& pattern);
    [[nodiscard]] QString pattern() const { return pattern_; }
    [[nodiscard]] QString path() const { return path_; }
    [[nodiscard]] int setPath(const QString& path);
    // The selected file name alone, without folder; empty when nothing is selected.
    [[nodiscard]] QString fileName() const;
    void refresh();

signals:
    void DblClick();
    void MouseUp(int button); // 1 left, 2 right, 4 middle

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString pattern_;
    QString path_;
};

} // namespace qv
