/*
 * Stores the pattern and path for the header's getters; setPath() accepts any string and returns
 * 0, and both mouse handlers pass the event to QListWidget unchanged.
 */
#include "filelistbox.h"
// TODO(files): full implementation pending.
namespace qv {
FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {}
void FileListBox::setPattern(const QString& pattern) { pattern_ = pattern; }
int FileListBox::setPath(const QString& path) { path_ = path; return 0; }
QString FileListBox::fileName() const { return {}; }
void FileListBox::refresh() {}
void FileListBox::mouseReleaseEvent(QMouseEvent* e) { QListWidget::mouseReleaseEvent(e); }
void FileListBox::mouseDoubleClickEvent(QMouseEvent* e) { QListWidget::mouseDoubleClickEvent(e); }
} // namespace qv
