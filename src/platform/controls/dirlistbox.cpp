/*
 * Shows one folder as a path from the root down, with its subfolders below, and lets the user move
 * through the tree by opening entries. A new path, whether set by a caller or opened in the list,
 * goes through setNativePath(), which checks it, cleans it, stores it in path_, rebuilds the
 * entries with fill() and raises Change last. refresh() rebuilds from the same path_ and moves up
 * when the folder is gone. Once set, path_ is a clean absolute path, which the comparisons and the
 * walk up to the root rely on.
 */
#include "platform/controls/dirlistbox.h"

// platform
#include "platform/controls/filenametext.h"
#include "platform/controls/folderentries.h"
#include "platform/errorcodes.h"

// Qt
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

// system
#include <sys/stat.h>

namespace qv
{
namespace
{

// Shifts each entry right by its level, so that the list reads as a path from the root down.
class IndentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted(option);
        shifted.rect.setLeft(option.rect.left() + indent(option, index));
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += indent(option, index);
        return size;
    }

private:
    static int indent(const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        // Multiplied before it is halved, so the odd pixel is not lost at each level: level 3 with
        // a height of 17 gives 51 / 2 = 25, not 3 * 8 = 24.
        return index.data(DirListBox::LevelRole).toInt() * option.fontMetrics.height() / 2;
    }
};

// A path as the system's bytes made absolute, without "." and ".." and doubled separators, as QDir::cleanPath
// does for text; nothing is resolved.
QByteArray absoluteClean(const QByteArray& path)
{
    const QByteArray absolute =
        path.startsWith('/') ? path : QFile::encodeName(QDir::currentPath()) + '/' + path;
    QList<QByteArray> parts;
    for (const QByteArray& part : absolute.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // A ".." at the root stays there: "/a/../../b" becomes "/b".
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

bool isFolder(const QByteArray& path)
{
    struct stat info = {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder part of a clean absolute path; the root is its own.
QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "/home/a" gives "/home"; "/home", whose only slash is at 0, gives "/", so that repeated
    // calls end at the root.
    return slash <= 0 ? QByteArray("/") : path.first(slash);
}

} // namespace

DirListBox::DirListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new IndentDelegate(this));
}

QString DirListBox::path() const
{
    return QFile::decodeName(path_);
}

int DirListBox::setPath(const QString& path)
{
    return path.isEmpty() ? err::PathNotFound : setNativePath(QFile::encodeName(path));
}

int DirListBox::setNativePath(const QByteArray& path)
{
    if (path.isEmpty() || !isFolder(path))
        return err::PathNotFound;
    const QByteArray clean = absoluteClean(path);
    // Compared after cleaning, so that "/a/" is no change from "/a". The entries are not read
    // again here; refresh() does that.
    if (clean == path_)
        return err::Ok;
    path_ = clean;
    fill();
    emit Change();
    return err::Ok;
}

void DirListBox::refresh()
{
    if (path_.isEmpty()) {
        clear();
        return;
    }
    if (isFolder(path_)) {
        fill();
        return;
    }
    QByteArray up = path_;
    // Each step drops the last name, and the test for "/" ends the walk even if the root cannot be
    // read.
    while (!isFolder(up) && up != "/")
        up = parentOf(up);
    path_ = up;
    fill();
    emit Change();
}

void DirListBox::fill()
{
    clear();
    // The ancestors from the root down to the folder itself.
    QList<QByteArray> chain;
    // The root is added before the loop ends. For "/a/b" the chain is "/", "/a", "/a/b" at levels
    // 0, 1 and 2, and the subfolders all get level 3.
    for (QByteArray p = path_;; p = parentOf(p)) {
        chain.prepend(p);
        if (p == "/")
            break;
    }
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    int level = 0;
    QListWidgetItem* current = nullptr;
    for (const QByteArray& p : std::as_const(chain)) {
        const QString name =
            p == "/" ? QStringLiteral("/") : FileNameText::shown(p.sliced(p.lastIndexOf('/') + 1));
        auto* item = new QListWidgetItem(open, name, this);
        item->setData(PathRole, p);
        item->setData(LevelRole, level++);
        current = item;
    }
    // The root already ends in a slash; "//usr" would not equal the clean "/usr" that path_ holds.
    const QByteArray prefix = path_ == "/" ? path_ : path_ + '/';
    for (const FolderEntry& sub : folderEntries(path_, EntryKind::Folder)) {
        auto* item = new QListWidgetItem(closed, sub.shown, this);
        item->setData(PathRole, prefix + sub.name);
        item->setData(LevelRole, level);
    }
    setCurrentItem(current);
}

void DirListBox::openEntry(QListWidgetItem* item)
{
    if (!item)
        return;
    // The path is taken out of the item first, because a successful setNativePath() deletes the
    // items.
    const QByteArray target = item->data(PathRole).toByteArray();
    if (target == path_)
        return;
    // A folder removed since the list was read leaves the path as it is; the list shows the disk again.
    if (setNativePath(target) != err::Ok)
        refresh();
}

void DirListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    // Opened after the base class is done with the event, as this may rebuild the list. A click on
    // blank space gives a null item, which openEntry() ignores.
    if (event->button() == Qt::LeftButton)
        openEntry(itemAt(event->position().toPoint()));
}

void DirListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openEntry(currentItem());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace qv
