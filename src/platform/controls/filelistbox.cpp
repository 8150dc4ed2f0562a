#include "platform/controls/filelistbox.h"

// platform
#include "platform/controls/filenametext.h"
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
#include <dirent.h>
#include <sys/stat.h>

namespace qv
{
namespace
{

constexpr int kNameRole = Qt::UserRole;

struct Entry {
    QString shown;
    QByteArray name;
};

// The names of the regular files of a folder, as bytes. Qt's folder listing leaves out without a word every
// name that is not valid UTF-8, such as a CP949 name copied from an older machine.
QList<QByteArray> regularFiles(const QString& folder)
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        // Hidden files, "." and ".." among them, are not listed.
        if (entry->d_name[0] == '.')
            continue;
        // Links are followed: a link to a file is listed, a link to a FIFO or a device is not, since no load
        // could read it to an end.
        struct stat info = {};
        if (::fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode))
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

} // namespace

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

QByteArray FileListBox::nativeFileName() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QByteArray() : selected.first()->data(kNameRole).toByteArray();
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
    // Two names can look alike (a UTF-8 name and its CP949 twin): the bytes say which one was picked.
    const QByteArray selected = nativeFileName();
    clear();
    if (path_.isEmpty())
        return;
    QList<Entry> entries;
    for (QByteArray& name : regularFiles(path_)) {
        QString shown = FileNameText::shown(name);
        if (matches(shown))
            entries.append({std::move(shown), std::move(name)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int c = QString::compare(a.shown, b.shown, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        return a.shown != b.shown ? a.shown < b.shown : a.name < b.name;
    });
    for (const Entry& entry : entries) {
        auto* item = new QListWidgetItem(entry.shown, this);
        item->setData(kNameRole, entry.name);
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
