/*
 * Shows a folder as a path, with its ancestors from the root down, the folder itself and then its
 * subfolders, each entry carrying its full path and level as item data. A double click or Enter
 * goes through openEntry() to setPath(), which stores the cleaned path, rebuilds the list with
 * fill() and then emits Change. refresh() rebuilds from the same stored path, and the delegate
 * turns each level into an indent.
 */
#include "platform/controls/dirlistbox.h"

// platform
#include "platform/errorcodes.h"

// Qt
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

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
        // The width grows by the same indent that paint() applies, so deep entries keep room for
        // their names.
        size.rwidth() += indent(option, index);
        return size;
    }

private:
    static int indent(const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        // Half a font height per level, multiplied before dividing so that rounding does not add
        // up: level 3 at height 15 gives 45 / 2 = 22, not 3 * 7 = 21.
        return index.data(DirListBox::LevelRole).toInt() * option.fontMetrics.height() / 2;
    }
};

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

DirListBox::DirListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new IndentDelegate(this));
}

int DirListBox::setPath(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return err::PathNotFound;
    const QString clean = absoluteClean(path);
    // Both sides are cleaned, so "/home/" counts as "/home" and neither rereads the disk nor emits
    // Change.
    if (clean == path_)
        return err::Ok;
    // fill() reads path_, so it is set first; Change comes last so that its handlers find the new
    // path and list.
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
    if (QFileInfo(path_).isDir()) {
        fill();
        return;
    }
    // With /a/b/c stored and b gone, this stops at /a; the root test ends the climb in any case.
    QString up = path_;
    while (!QFileInfo(up).isDir() && up != QDir::rootPath())
        up = QFileInfo(up).path();
    path_ = up;
    fill();
    emit Change();
}

void DirListBox::fill()
{
    clear();
    // The ancestors from the root down to the folder itself.
    QStringList chain;
    for (QString p = path_;; p = QFileInfo(p).path()) {
        chain.prepend(p);
        if (QDir(p).isRoot() || QFileInfo(p).path() == p)
            break;
    }
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    int level = 0;
    QListWidgetItem* current = nullptr;
    for (const QString& p : std::as_const(chain)) {
        // The root has an empty file name, so its path is shown instead.
        const QString name = QDir(p).isRoot() ? p : QFileInfo(p).fileName();
        auto* item = new QListWidgetItem(open, name, this);
        item->setData(PathRole, p);
        item->setData(LevelRole, level++);
        current = item;
    }
    const QFileInfoList subfolders =
        QDir(path_).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : subfolders) {
        // The folder filter also passes links to devices and FIFOs: only what leads to a folder is one.
        if (!info.isDir())
            continue;
        auto* item = new QListWidgetItem(closed, info.fileName(), this);
        item->setData(PathRole, QDir::cleanPath(info.absoluteFilePath()));
        // The level is not raised here: below /home/u the chain takes 0 to 2 and every subfolder
        // gets 3.
        item->setData(LevelRole, level);
    }
    setCurrentItem(current);
}

void DirListBox::openEntry(QListWidgetItem* item)
{
    if (!item)
        return;
    // Copied out first, because a successful setPath() clears the list and deletes the item.
    const QString target = item->data(PathRole).toString();
    if (target == path_)
        return;
    // A folder removed since the list was read leaves the path as it is; the list shows the disk again.
    if (setPath(target) != err::Ok)
        refresh();
}

void DirListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        openEntry(itemAt(event->position().toPoint()));
}

void DirListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openEntry(currentItem());
        // Accepted so that Enter does not travel on to the parent widget.
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace qv
