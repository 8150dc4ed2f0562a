#include "platform/controls/filelistbox.h"

// platform
#include "platform/errorcodes.h"
#include "platform/pane/buttoncode.h"

// Qt
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>

// std
#include <algorithm>

namespace qv
{

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setPattern(QStringLiteral("*"));
}

void FileListBox::setPattern(const QString& pattern)
{
    pattern_ = pattern;
    patterns_.clear();
    for (const QString& part : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        if (!p.isEmpty())
            patterns_.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                                QRegularExpression::CaseInsensitiveOption));
    }
    if (!path_.isEmpty())
        refresh();
}

int FileListBox::setPath(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return err::PathNotFound;
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // A name selected in one folder is not a choice made in another: a delete or rename would strike a
    // file of the same name there that the user never picked.
    if (folder != path_)
        clear();
    path_ = folder;
    refresh();
    return err::Ok;
}

QString FileListBox::fileName() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

bool FileListBox::matches(const QString& name) const
{
    if (patterns_.isEmpty())
        return true;
    return std::any_of(patterns_.cbegin(), patterns_.cend(),
                       [&name](const QRegularExpression& re) { return re.match(name).hasMatch(); });
}

void FileListBox::refresh()
{
    const QString selected = fileName();
    clear();
    if (path_.isEmpty())
        return;
    QStringList names;
    for (const QFileInfo& info : QDir(path_).entryInfoList(QDir::Files, QDir::Unsorted)) {
        // The file filter also passes links to FIFOs and devices, which no load could read to an end.
        if (info.isFile() && matches(info.fileName()))
            names.append(info.fileName());
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    addItems(names);
    if (!selected.isEmpty()) {
        const QList<QListWidgetItem*> again = findItems(selected, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!again.isEmpty())
            setCurrentItem(again.first());
    }
}

void FileListBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept(); // only the left button selects
        return;
    }
    QListWidget::mousePressEvent(event);
}

void FileListBox::mouseReleaseEvent(QMouseEvent* event)
{
    const int code = buttonCode(event->button());
    if (code == 1)
        QListWidget::mouseReleaseEvent(event);
    else
        event->accept();
    if (code != 0)
        emit MouseUp(code);
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
    if (itemAt(event->position().toPoint()))
        emit DblClick();
}

} // namespace qv
