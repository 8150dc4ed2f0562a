#include "dirlistbox.h"
// TODO(files): full implementation pending.
namespace qv {
DirListBox::DirListBox(QWidget* parent) : QListWidget(parent) {}
int DirListBox::setPath(const QString& path) { path_ = path; emit Change(); return 0; }
void DirListBox::refresh() {}
void DirListBox::openEntry(QListWidgetItem*) {}
} // namespace qv
