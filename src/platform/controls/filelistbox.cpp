/*
 * Lists the regular files of one folder whose shown names match a set of patterns, and reports
 * clicks on them as signals. Setting the folder or the pattern ends in refresh(), which rebuilds
 * the items from path_ and patterns_ and picks the selected file out again by its bytes. The mouse
 * handlers pass only the left button to the base class, so the other buttons cannot move the
 * selection.
 */
#include "platform/controls/filelistbox.h"

// platform
#include "platform/controls/folderentries.h"
#include "platform/errorcodes.h"
#include "platform/pane/buttoncode.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>

// std
#include <algorithm>

// system
#include <sys/stat.h>

namespace qv
{
namespace
{

// Holds the name's bytes without the folder, since the item's text may not lead back to them.
constexpr int kNameRole = Qt::UserRole;

} // namespace

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // path_ is still empty here, so this sets the pattern without reading a folder.
    setPattern(QStringLiteral("*"));
}

void FileListBox::setPattern(const QString& pattern)
{
    pattern_ = pattern;
    patterns_.clear();
    for (const QString& part : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // "*.txt; *.bat" gives two patterns, and ";;" gives none. Each expression must fit the
        // whole name: "*.txt" does not take "a.txt.bak".
        const QString p = part.trimmed();
        if (!p.isEmpty())
            patterns_.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                                QRegularExpression::CaseInsensitiveOption));
    }
    if (!path_.isEmpty())
        refresh();
}

QString FileListBox::path() const
{
    return QFile::decodeName(path_);
}

int FileListBox::setPath(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return err::PathNotFound;
    return setNativePath(QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath())));
}

int FileListBox::setNativePath(const QByteArray& path)
{
    struct stat info = {};
    if (!path.startsWith('/') || ::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return err::PathNotFound;
    // A name selected in one folder is not a choice made in another: a delete or rename would strike a
    // file of the same name there that the user never picked.
    if (path != path_)
        clear();
    // refresh() reads the selected name from the items, so clear() has to come before it. For the
    // same folder the items are still there and the selection survives.
    path_ = path;
    refresh();
    return err::Ok;
}

QString FileListBox::fileName() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

QByteArray FileListBox::nativeFileName() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QByteArray() : selected.first()->data(kNameRole).toByteArray();
}

bool FileListBox::matches(const QString& name) const
{
    // With no pattern every name passes; any_of over an empty list would be false.
    if (patterns_.isEmpty())
        return true;
    return std::any_of(patterns_.cbegin(), patterns_.cend(),
                       [&name](const QRegularExpression& re) { return re.match(name).hasMatch(); });
}

void FileListBox::refresh()
{
    // Two names can look alike (a UTF-8 name and its CP949 twin): the bytes say which one was picked.
    const QByteArray selected = nativeFileName();
    clear();
    if (path_.isEmpty())
        return;
    for (const FolderEntry& entry : folderEntries(path_, EntryKind::RegularFile)) {
        if (!matches(entry.shown))
            continue;
        auto* item = new QListWidgetItem(entry.shown, this);
        item->setData(kNameRole, entry.name);
        // A file that is gone or no longer matches is not found here, and the list is left with
        // nothing selected.
        if (!selected.isEmpty() && entry.name == selected)
            setCurrentItem(item);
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
    // Raised after the base class has handled the release, and on blank space too. A button with
    // code 0 raises nothing.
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
