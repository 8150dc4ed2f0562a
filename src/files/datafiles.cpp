#include "files/datafiles.h"

// platform
#include "platform/controls/dialogs.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/errorcodes.h"
#include "platform/pane/textpane.h"

// dump
#include "dump/dumpview.h"

// app
#include "app/windowtexts.h"

// files
#include "files/renamenoreplace.h"
#include "files/renamerules.h"

// Qt
#include <QFile>
#include <QPushButton>

// system
#include <unistd.h>

namespace qv
{
namespace
{

bool isRichTextName(const QString& name)
{
    return name.right(4).toLower() == QLatin1String(".rtf");
}

} // namespace

DataFiles::DataFiles(DataFilesView view) : QObject(view.window), view_(std::move(view))
{
    connect(view_.Dir1, &DirListBox::Change, this, &DataFiles::Dir1_Change);
    connect(view_.File1, &FileListBox::DblClick, this, &DataFiles::File1_DblClick);
    connect(view_.File1, &FileListBox::MouseUp, this, &DataFiles::File1_MouseUp);
    connect(view_.TextSave, &QPushButton::clicked, this, &DataFiles::TextSave_Click);
}

QString DataFiles::saveFilter()
{
    return QStringLiteral(
        "ASCII Text Files(*.txt)|*.txt|Batch Files (*.bat)|*.bat|Hexadecimal Files (*.hex)|*.hex|"
        "Rich Text Files (*.rtf)|*.rtf|");
}

QByteArray DataFiles::nativePathOf(const QByteArray& name) const
{
    QByteArray folder = view_.Dir1->nativePath();
    if (!folder.endsWith('/'))
        folder += '/';
    return folder + name;
}

QByteArray DataFiles::selectedNativePath() const
{
    return nativePathOf(view_.File1->nativeFileName());
}

void DataFiles::showError(const QString& text)
{
    (void)Dialogs::current().message(view_.window, text, MsgButtons::Ok, MsgIcon::None,
                                     QStringLiteral("오류"));
}

void DataFiles::Dir1_Change()
{
    // Dir1 only ever holds an existing folder.
    (void)view_.File1->setNativePath(view_.Dir1->nativePath());
}

void DataFiles::File1_DblClick()
{
    const QString name = view_.File1->fileName();
    if (name.isEmpty())
        return;
    if (view_.OutputTextBox->loadNativeFile(selectedNativePath(), isRichTextName(name) ? 0 : 1) == err::Ok)
        return;
    // The file vanished or cannot be read since the list was drawn: the pane keeps its content.
    view_.File1->refresh();
    showError(QStringLiteral("%1 파일을 읽을 수 없습니다.").arg(name));
}

void DataFiles::File1_MouseUp(int button)
{
    if (button == 2)
        deleteSelected();
    else if (button == 4)
        renameSelected();
}

void DataFiles::deleteSelected()
{
    const QString name = view_.File1->fileName();
    if (name.isEmpty())
        return;
    if (Dialogs::current().message(view_.window, QStringLiteral("선택된 파일을 삭제하시겠습니까?"),
                                   MsgButtons::YesNo, MsgIcon::Question, WindowTexts::caption()) != MsgYes)
        return;
    const bool removed = ::unlink(selectedNativePath().constData()) == 0;
    view_.File1->refresh();
    if (!removed)
        showError(QStringLiteral("%1 파일을 삭제할 수 없습니다.").arg(name));
}

void DataFiles::renameSelected()
{
    const QString name = view_.File1->fileName();
    if (name.isEmpty())
        return;
    Dialogs& dialogs = Dialogs::current();
    if (dialogs.message(view_.window, QStringLiteral("선택된 파일의 이름을 변경하시겠습니까?"),
                        MsgButtons::YesNo, MsgIcon::Question, WindowTexts::caption()) != MsgYes)
        return;
    const QString answer = dialogs.input(view_.window, RenameRules::prompt(name), QStringLiteral("이름변경"),
                                         RenameRules::defaultAnswer(name));
    const std::optional<QString> newName = RenameRules::newName(name, answer);
    if (!newName) {
        (void)dialogs.message(view_.window, QStringLiteral("이름이 없습니다. 변경이 취소 되었습니다."),
                              MsgButtons::Ok, MsgIcon::None, QString());
        return;
    }
    // A name holding a path separator would move the file out of the folder shown; it fails like a name the
    // file system refuses. The rename never replaces an existing file. The new name is written in UTF-8, as
    // every name the program writes, whatever the old one was.
    const bool failed =
        !RenameRules::acceptableName(*newName) ||
        renameNoReplace(selectedNativePath(), nativePathOf(QFile::encodeName(*newName))) != err::Ok;
    view_.File1->refresh();
    if (failed)
        showError(QStringLiteral("파일 이름을 변경할 수 없습니다."));
}

void DataFiles::TextSave_Click()
{
    const std::int16_t pane = *view_.focusPane;
    QWidget* source = pane == 1   ? static_cast<QWidget*>(view_.OutputTextBox)
                      : pane == 2 ? static_cast<QWidget*>(view_.InputTextBox)
                                  : nullptr;
    if (source)
        source->setFocus(Qt::OtherFocusReason);

    SaveFileRequest request;
    request.title = pane == 1   ? QStringLiteral("출력창을 저장 합니다")
                    : pane == 2 ? QStringLiteral("입력창의 텍스트를 저장 합니다")
                                : QString();
    request.filter = saveFilter();
    request.filterIndex = 1;
    request.overwritePrompt = true;
    // The dialog opens where the directory list stands, the data folder at first.
    request.directory = view_.Dir1->path();
    request.fileName = saveName_;
    const std::optional<QString> chosen = Dialogs::current().saveFile(view_.window, request);

    // Only the name decides the format; the filter pair chosen in the dialog plays no part.
    int code = err::Ok;
    if (chosen && !chosen->isEmpty() && source) {
        const int kind = isRichTextName(*chosen) ? 0 : 1;
        code = pane == 1 ? view_.OutputTextBox->saveFile(*chosen, kind)
                         : view_.InputTextBox->saveFile(*chosen, kind);
    }
    if (chosen && !chosen->isEmpty())
        saveName_ = code == err::Ok ? QString() : *chosen;
    view_.Dir1->refresh();
    view_.File1->refresh();
    // Cancel stays silent; a write that failed is said, since the old file (if any) is still what is there.
    if (code != err::Ok)
        showError(QStringLiteral("%1 파일을 저장할 수 없습니다.").arg(*chosen));
}

} // namespace qv
