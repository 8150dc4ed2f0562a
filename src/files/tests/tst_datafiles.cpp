// platform
#include "platform/codepage.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/errorcodes.h"
#include "platform/pane/panecontract.h"
#include "platform/pane/rtf.h"
#include "platform/pane/textpane.h"

// files
#include "files/tests/datafilesrig.h"

// support
#include "support/filesizelimit.h"
#include "support/rtfnormalised.h"

// Qt
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// std
#include <filesystem>

// system
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using qv::ScriptedDialogs;
using qv::test::normalised;

namespace
{

// The title expected on the delete and rename questions. QCOMPARE matches it character by
// character, so the run of spaces counts too.
const QString Caption = QStringLiteral("Quorvane              Ver 1.33");
// Label and pattern alternate between the bars, four pairs in all, and the last pattern is closed
// by a bar as well. The save tests compare the dialog's filter with this text as a whole.
const QString Filter =
    QStringLiteral("ASCII Text Files(*.txt)|*.txt|Batch Files (*.bat)|*.bat|Hexadecimal Files "
                   "(*.hex)|*.hex|Rich Text Files (*.rtf)|*.rtf|");
// A taken name, a path separator and a star in the answer all end in this one text; the message
// does not say which rule stopped the rename.
const QString RenameFailed = QStringLiteral("파일 이름을 변경할 수 없습니다.");

// Colours are plain 0xRRGGBB numbers, the form in which rtf runs are built and compared here. The
// default colour is -1, which cannot collide with any of them.
constexpr int Blue = 0x000080;
constexpr int Green = 0x008000;
constexpr int LightGreen = 0x00FF00;

// Replaces what the file held and returns true only when every byte was taken. The file closes as
// the function returns, so a following refresh() or load sees the full content.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// A file that cannot be opened gives the text "<missing>" instead of an empty array, so a
// comparison tells a file that is gone from one that is merely empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A file whose name is the given bytes, as a copy from an older machine leaves it.
bool writeNamed(const QString& folder, const QByteArray& name, const QByteArray& content)
{
    // The name is joined on as bytes and handed straight to open(). Passing it through QString
    // would lose bytes that are not UTF-8, and the file would get another name.
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure: the result is true only when one call took the whole
    // content.
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    // close() stands first in the condition so that the descriptor is released even when the write
    // failed.
    return ::close(fd) == 0 && written;
}

// The names in a folder as the system has them; the folder given as its bytes or as text.
QList<QByteArray> namesOnDisk(const QByteArray& folder)
{
    // A folder that cannot be opened gives an empty list, just as an empty folder does.
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            // This passes over "." and "..", and every other name that begins with a dot along
            // with them.
            if (entry->d_name[0] != '.')
                names.append(QByteArray(entry->d_name));
        }
        ::closedir(dir);
    }
    // readdir() promises no order. Sorted by bytes, "a.txt" comes before a name starting with a
    // byte above 0x7F, and the expected lists are written in that order.
    std::sort(names.begin(), names.end());
    return names;
}

QList<QByteArray> namesOnDisk(const QString& folder)
{
    return namesOnDisk(QFile::encodeName(folder));
}

// The names as the list displays them, in list order, so a comparison checks the order as well as
// the contents. For the real bytes on disk use namesOnDisk().
QStringList listed(const qv::FileListBox& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

// Appends text to a pane as the receive handler does: colour and underline for the text inserted next.
template <qv::PaneContract Pane>
void append(Pane& pane, const QString& text, int colour, bool underline = false)
{
    // The order of these calls matters: first the position at the end of the text, then the
    // format, and the text last, because it takes the format set before it.
    pane.setSelStart(pane.textLength());
    // The number carries only red, green and blue. The OR fills the top byte to make it opaque:
    // Blue, 0x000080, becomes 0xFF000080.
    pane.setSelColor(QColor::fromRgb(static_cast<QRgb>(colour) | 0xFF000000u));
    pane.setSelUnderline(underline);
    pane.setSelText(text);
}

} // namespace

// Drives the data folder browser from outside, through the signals of the file list and the Save
// button, and judges it by the recorded dialogs, the panes and the disk. A typical test writes
// files, refreshes File1 so that they are listed, selects one, queues the dialog answers and only
// then emits DblClick or MouseUp or clicks Save. MouseUp carries the button: 1 left, 2 right
// (delete), 4 middle (rename). A slot ending in _data supplies the rows for the slot of the same
// name.
class TestDataFiles : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test, and for a test with data once per
    // row, so no row sees the files or dialog answers of another.
    void init();
    void cleanup();

    void dirChangePointsTheFileList();
    void load_data();
    void load();
    void loadWithTheMouse();
    void loadFailure_data();
    void loadFailure();
    void loadWithNothingSelected();
    void remove_data();
    void remove();
    void removeVanished();
    void noSelectionNoQuestion();
    void rename_data();
    void rename();
    void renameAnsweredNo();
    void renameFailure_data();
    void renameFailure();
    void fileNamedInOtherBytes_data();
    void fileNamedInOtherBytes();
    void fileInAFolderNamedInOtherBytes_data();
    void fileInAFolderNamedInOtherBytes();
    void save_data();
    void save();
    void saveGivesTheFocusBack();
    void saveWithNoPane();
    void saveCancelled();
    void saveFailure_data();
    void saveFailure();
    void saveDialogOpensInTheListedFolder();
    void failedSaveOffersTheNameAgain();
    void dumpRoundTrip();

private:
    // The path goes through QString, so it suits only names that are valid text; "sub/x" reaches
    // into a subfolder. Files named in other bytes are made with writeNamed().
    QString file(const QString& name) const { return QDir(folder_).filePath(name); }
    void select(const QString& name);

    // Holds the parent of the test folder and must outlive rig_, whose lists show that folder;
    // cleanup() releases them in that order.
    std::unique_ptr<QTemporaryDir> dir_;
    // The folder shown, one level below dir_. That level lets renameFailure() look for a file that
    // escaped through "../".
    QString folder_;
    std::unique_ptr<DataFilesRig> rig_;
    // Not released by this class. init() points it at a newly installed set of dialogs each time,
    // with no records and no queued answers from the test before.
    ScriptedDialogs* dialogs_ = nullptr;
};

void TestDataFiles::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The Korean name sends every test through a path that is not ASCII. cleanPath() gives the
    // plain form that later comparisons with path() rely on.
    folder_ = QDir::cleanPath(dir_->filePath(QStringLiteral("데이타")));
    QVERIFY(QDir().mkdir(folder_));
    dialogs_ = &ScriptedDialogs::installNew();
    rig_ = std::make_unique<DataFilesRig>();
    // Zero is success, err::Ok. The path is set after the rig is built, so that the handler is
    // already there to point File1 at the same folder.
    QCOMPARE(rig_->Dir1->setPath(folder_), 0);
}

void TestDataFiles::cleanup()
{
    // The controls go before the folder they show is removed.
    rig_.reset();
    // QTemporaryDir, as Qt's folder listing, passes over names that are not UTF-8.
    std::filesystem::remove_all(QFile::encodeName(dir_->path()).toStdString());
    // The tree is already gone here, so the destructor of QTemporaryDir has nothing left to
    // delete.
    dir_.reset();
}

// Makes a listed file the current one, as a click would. The name must be on the list already, so
// refresh() comes first. A failed check here returns from this helper only: the failure is
// recorded, but the calling test runs on.
void TestDataFiles::select(const QString& name)
{
    const QList<QListWidgetItem*> found = rig_->File1->findItems(name, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name + " is not listed"));
    rig_->File1->setCurrentItem(found.first());
    // Confirms that the list itself reports the chosen item as its file, since that is what the
    // handlers act on.
    QCOMPARE(rig_->File1->fileName(), name);
}

void TestDataFiles::dirChangePointsTheFileList()
{
    // Nothing in this test has touched File1 yet: the setPath() in init() alone brought it here.
    QCOMPARE(rig_->File1->path(), folder_);
    QVERIFY(QDir(folder_).mkdir(QStringLiteral("scripts")));
    QVERIFY(writeFile(file(QStringLiteral("scripts/feed.bat")), "0a 0a"));
    // The subfolder was made after the directory list was read, so the list is refreshed before it
    // is sent there.
    rig_->Dir1->refresh();
    QCOMPARE(rig_->Dir1->setPath(file(QStringLiteral("scripts"))), 0);
    QCOMPARE(rig_->File1->path(), file(QStringLiteral("scripts")));
    QCOMPARE(listed(*rig_->File1), QStringList{"feed.bat"});
}

void TestDataFiles::load_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("firstColour"); // colour of the first character, -1 the default

    // The lone line feed in the file comes out as CR LF in the pane, while the Korean text is kept
    // as it was.
    QTest::newRow("utf-8 text") << "script.txt" << QByteArray("1b 40 \"한글\"\n0a") << "1b 40 \"한글\"\r\n0a"
                                << -1;
    // toAnsi() writes the bytes of the Korean code page, so the file is not valid UTF-8 and must
    // be recognised as Korean. Its line end is CR LF already and stays single.
    QTest::newRow("cp949 text") << "korean.txt"
                                << qv::codepage::toAnsi(QStringLiteral("1b \"시리얼 똠\"\r\n"))
                                << "1b \"시리얼 똠\"\r\n"
                                << -1;
    // Hanja F0 A1 and the syllable B0 A1 are also one four-byte UTF-8 character: the Korean reading.
    QTest::newRow("cp949 that also reads as utf-8")
        << "hanja.txt" << QByteArray("\"\xF0\xA1\xB0\xA1\" 0a") << "\"靜가\" 0a" << -1;
    // The mark promises UTF-8, but the byte after the quote, 0xB0, cannot start a UTF-8 character.
    // The mark is dropped from the text and the rest is read as Korean.
    QTest::newRow("a bom, then cp949")
        << "bom.txt" << QByteArray("\xEF\xBB\xBF\"\xB0\xA1\xB3\xAA\xB4\xD9\"") << "\"가나다\"" << -1;
    QTest::newRow("hex") << "dump.hex" << QByteArray("1B 40 0A\r\n") << "1B 40 0A\r\n" << -1;
    QTest::newRow("bat") << "feed.bat" << QByteArray("\"AB\" 0a 0a") << "\"AB\" 0a 0a" << -1;
    // Three runs with different formats, the last in the default colour. The line feed inside the
    // second run is expected back as CR LF, and the first run's colour is the one the test checks.
    const QByteArray rich = qv::rtf::write(qv::rtf::Document{{{QStringLiteral("00000000"), Blue, false},
                                                              {QStringLiteral(" 41\n"), Green, true},
                                                              {QStringLiteral("가"), -1, false}}},
                                           QStringLiteral("MS Gothic"), 20);
    QTest::newRow("rich text") << "dump.rtf" << rich << "00000000 41\r\n가" << Blue;
    // The capital extension must still select the rich text reader. The header names code page
    // 1252, but the font has the Korean charset 129, so the two escaped bytes form one syllable.
    // Colour 1 is the table's first entry after the default, red 255, hence 0xFF0000.
    QTest::newRow("rich text in capitals")
        << "A.RTF"
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset129 Gulim;}}"
                      "{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\pard\\f0\\fs20\\cf1 1b\\cf0 "
                      "\\'c7\\'d1\\par\r\n}")
        << "1b한" << 0xFF0000;
    // The name decides how a file is read, not its content: under .txt, rich text source is shown
    // as source.
    QTest::newRow("rich text in a plain name")
        << "note.txt" << QByteArray("{\\rtf1 a}") << "{\\rtf1 a}" << -1;
}

void TestDataFiles::load()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(int, firstColour);
    QVERIFY(writeFile(file(name), content));
    rig_->File1->refresh();
    // Both panes are filled beforehand, so the test can tell replacing from appending in the upper
    // one and see that the lower one is left alone.
    rig_->OutputTextBox->setText(QStringLiteral("former content"));
    rig_->InputTextBox->setText(QStringLiteral("lower pane"));
    select(name);
    emit rig_->File1->DblClick();
    QCOMPARE(rig_->OutputTextBox->text(), text);
    const qv::rtf::Document doc = rig_->OutputTextBox->richDocument();
    QVERIFY(!doc.runs.isEmpty());
    QCOMPARE(doc.runs.first().colour, firstColour);
    QCOMPARE(rig_->InputTextBox->text(), QStringLiteral("lower pane"));
    QVERIFY(dialogs_->records.isEmpty());
}

// The same load and delete as elsewhere, but with real mouse events, which shows that the list
// turns them into the signals the other tests emit by hand.
void TestDataFiles::loadWithTheMouse()
{
    QVERIFY(writeFile(file(QStringLiteral("b.hex")), "1b 40"));
    rig_->File1->refresh();
    rig_->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig_->window));
    QListWidgetItem* item = rig_->File1->findItems(QStringLiteral("b.hex"), Qt::MatchExactly).value(0);
    QVERIFY(item);
    // visualItemRect() is given in viewport coordinates, so the events go to the viewport and not
    // to the list widget.
    QTest::mouseDClick(rig_->File1->viewport(), Qt::LeftButton, {},
                       rig_->File1->visualItemRect(item).center());
    QCOMPARE(rig_->OutputTextBox->text(), QStringLiteral("1b 40"));
    // The right button then deletes it, after the question.
    dialogs_->answerButton(qv::MsgYes);
    QTest::mouseClick(rig_->File1->viewport(), Qt::RightButton, {},
                      rig_->File1->visualItemRect(item).center());
    QCOMPARE(dialogs_->records.size(), 1);
    QVERIFY(!QFile::exists(file(QStringLiteral("b.hex"))));
    QCOMPARE(rig_->File1->count(), 0);
}

// The vanished files are removed after they were selected; bad.rtf stays on disk but its content
// does not fit its extension. Both kinds must fail with the same message.
void TestDataFiles::loadFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("vanish");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("vanished text") << "gone.txt" << true << QByteArray("x");
    QTest::newRow("vanished rich text") << "gone.rtf" << true << QByteArray("{\\rtf1 x}");
    QTest::newRow("not rich text") << "bad.rtf" << false << QByteArray("1b 40 is not rich text");
}

void TestDataFiles::loadFailure()
{
    QFETCH(QString, name);
    QFETCH(bool, vanish);
    QFETCH(QByteArray, content);
    QVERIFY(writeFile(file(name), content));
    rig_->File1->refresh();
    select(name);
    // Removed only now, because a file must be on the list to be selected. The list still shows a
    // name that the disk no longer has.
    if (vanish)
        QVERIFY(QFile::remove(file(name)));
    rig_->OutputTextBox->setText(QStringLiteral("former content"));
    emit rig_->File1->DblClick();
    // A failed load leaves the pane as it was; it is not emptied first.
    QCOMPARE(rig_->OutputTextBox->text(), QStringLiteral("former content"));
    QCOMPARE(dialogs_->records.size(), 1);
    const ScriptedDialogs::Record& r = dialogs_->records.first();
    QCOMPARE(r.text, name + QStringLiteral(" 파일을 읽을 수 없습니다."));
    QCOMPARE(r.title, QStringLiteral("오류"));
    QCOMPARE(r.buttons, qv::MsgButtons::Ok);
    QCOMPARE(listed(*rig_->File1).contains(name), !vanish); // the list shows the disk again
}

// refresh() leaves no file selected, and the signal is emitted by hand, so the handler must cope
// with an empty selection: no load and no message.
void TestDataFiles::loadWithNothingSelected()
{
    QVERIFY(writeFile(file(QStringLiteral("a.txt")), "x"));
    rig_->File1->refresh();
    rig_->OutputTextBox->setText(QStringLiteral("kept"));
    emit rig_->File1->DblClick();
    QCOMPARE(rig_->OutputTextBox->text(), QStringLiteral("kept"));
    QVERIFY(dialogs_->records.isEmpty());
}

void TestDataFiles::remove_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("removed");
    QTest::newRow("yes") << qv::MsgYes << true;
    QTest::newRow("no") << qv::MsgNo << false;
}

void TestDataFiles::remove()
{
    QFETCH(int, answer);
    QFETCH(bool, removed);
    QVERIFY(writeFile(file(QStringLiteral("a.txt")), "a"));
    QVERIFY(writeFile(file(QStringLiteral("b.txt")), "b"));
    rig_->File1->refresh();
    select(QStringLiteral("a.txt"));
    dialogs_->answerButton(answer);
    emit rig_->File1->MouseUp(2);
    QCOMPARE(dialogs_->records.size(), 1);
    const ScriptedDialogs::Record& r = dialogs_->records.first();
    QCOMPARE(r.text, QStringLiteral("선택된 파일을 삭제하시겠습니까?"));
    QCOMPARE(r.buttons, qv::MsgButtons::YesNo);
    QCOMPARE(r.icon, qv::MsgIcon::Question);
    QCOMPARE(r.title, Caption);
    QCOMPARE(QFile::exists(file(QStringLiteral("a.txt"))), !removed);
    // The neighbour shows that only the selected file is deleted, whatever the answer.
    QCOMPARE(readFile(file(QStringLiteral("b.txt"))), QByteArray("b"));
    QCOMPARE(listed(*rig_->File1), removed ? QStringList{"b.txt"} : (QStringList{"a.txt", "b.txt"}));
}

void TestDataFiles::removeVanished()
{
    QVERIFY(writeFile(file(QStringLiteral("a.txt")), "a"));
    rig_->File1->refresh();
    select(QStringLiteral("a.txt"));
    dialogs_->answerButton(qv::MsgYes);
    // Another program removes the file while the question is open.
    dialogs_->onShow = [this](const ScriptedDialogs::Record& r) {
        // The hook runs for each dialog, the failure message included. The test on the buttons
        // ties the removal to the moment the question is open.
        if (r.buttons == qv::MsgButtons::YesNo)
            QFile::remove(file(QStringLiteral("a.txt")));
    };
    emit rig_->File1->MouseUp(2);
    // The question and then the failure. The list is read again even after a failed delete, so the
    // vanished name drops out, as the count of 0 below shows.
    QCOMPARE(dialogs_->records.size(), 2);
    QCOMPARE(dialogs_->records.at(1).text, QStringLiteral("a.txt 파일을 삭제할 수 없습니다."));
    QCOMPARE(dialogs_->records.at(1).title, QStringLiteral("오류"));
    QCOMPARE(rig_->File1->count(), 0);
}

void TestDataFiles::noSelectionNoQuestion()
{
    QVERIFY(writeFile(file(QStringLiteral("a.txt")), "a"));
    rig_->File1->refresh();
    dialogs_->answerButton(qv::MsgYes);
    // Without a selection, the delete and rename buttons must be as silent as the left one and as
    // a button with no task, here 8.
    for (int button : {2, 4, 1, 8})
        emit rig_->File1->MouseUp(button);
    QVERIFY(dialogs_->records.isEmpty());
    // With a file selected, the left button still asks nothing.
    select(QStringLiteral("a.txt"));
    emit rig_->File1->MouseUp(1);
    QVERIFY(dialogs_->records.isEmpty());
    QVERIFY(QFile::exists(file(QStringLiteral("a.txt"))));
}

void TestDataFiles::rename_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("answered"); // false: the input box is cancelled
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("renamed"); // empty: cancelled with the message

    // RenameRules::newName() finds no recognised extension at the end of "b", so it appends the
    // old one: "b" and ".txt" give "b.txt".
    QTest::newRow("b") << "a.txt" << true << "b"
                       << "*.txt"
                       << "b.txt";
    // The tail ".TXT" is recognised once lower-cased, and the last four characters give way to it.
    // The extension comes out in lower case while the rest of the name keeps its case, as "B.Bat"
    // below shows.
    QTest::newRow("b.TXT") << "a.txt" << true << "b.TXT"
                           << "*.txt"
                           << "b.txt";
    QTest::newRow("b.hex") << "a.txt" << true << "b.hex"
                           << "*.txt"
                           << "b.hex";
    QTest::newRow("B.Bat") << "a.bat" << true << "B.Bat"
                           << "*.bat"
                           << "B.bat";
    QTest::newRow("rtf b") << "a.rtf" << true << "b"
                           << "*.rtf"
                           << "b.rtf";
    // ".rtf" is not one of the recognised kinds, but it equals the old extension, so it is
    // replaced by itself and not doubled into "b.rtf.rtf".
    QTest::newRow("rtf b.rtf") << "a.rtf" << true << "b.rtf"
                               << "*.rtf"
                               << "b.rtf";
    // Here ".rtf" is neither recognised nor the old extension. It counts as part of the name, and
    // ".txt" is added behind it.
    QTest::newRow("b.rtf for text") << "a.txt" << true << "b.rtf"
                                    << "*.txt"
                                    << "b.rtf.txt";
    // The last four characters are the whole answer, "b.tx", which is no extension, so ".txt" is
    // appended in full.
    QTest::newRow("b.tx") << "a.txt" << true << "b.tx"
                          << "*.txt"
                          << "b.tx.txt";
    // Each of the three templates cancels, not only the one offered: the box showed "*.hex", and
    // "*.txt" still names nothing.
    QTest::newRow("template") << "a.hex" << true << "*.txt"
                              << "*.hex"
                              << "";
    QTest::newRow("empty") << "a.hex" << true << ""
                           << "*.hex"
                           << "";
    QTest::newRow("cancel") << "a.hex" << false << ""
                            << "*.hex"
                            << "";
    QTest::newRow("offered default") << "a.txt" << true << "*.txt"
                                     << "*.txt"
                                     << "";
    // The old extension is lower-cased before it is offered or appended, so renaming A.RTF also
    // changes its extension to ".rtf". The answer has exactly four characters, so its tail is the
    // entire name and matches no extension.
    QTest::newRow("capital selected") << "A.RTF" << true << "새 이름"
                                      << "*.rtf"
                                      << "새 이름.rtf";
}

void TestDataFiles::rename()
{
    QFETCH(QString, selected);
    QFETCH(bool, answered);
    QFETCH(QString, answer);
    QFETCH(QString, defaultText);
    QFETCH(QString, renamed);
    QVERIFY(writeFile(file(selected), "content"));
    rig_->File1->refresh();
    select(selected);
    dialogs_->answerButton(qv::MsgYes);
    if (answered)
        dialogs_->answerText(answer);
    emit rig_->File1->MouseUp(4);

    // Checked before at(0) and at(1) are used, which must not be asked for missing records. The
    // exact number depends on the outcome and is compared further down.
    QVERIFY(dialogs_->records.size() >= 2);
    const ScriptedDialogs::Record& question = dialogs_->records.at(0);
    QCOMPARE(question.text, QStringLiteral("선택된 파일의 이름을 변경하시겠습니까?"));
    QCOMPARE(question.buttons, qv::MsgButtons::YesNo);
    QCOMPARE(question.icon, qv::MsgIcon::Question);
    QCOMPARE(question.title, Caption);
    const ScriptedDialogs::Record& input = dialogs_->records.at(1);
    QCOMPARE(input.kind, ScriptedDialogs::Kind::Input);
    QCOMPARE(input.text, QStringLiteral("새로운 이름을 입력하세요\r\n\r\n"
                                        "    확장자를 생략하면 기존 형식으로 저장 됩니다\r\n"
                                        "    확장자가 기존형식과 다르면 변경됩니다.\r\n"
                                        "    *.(txt) 또는 *.(bat) 또는 *.(hex)\r\n\r\n"
                                        "기존화일명 : ") +
                             selected);
    QCOMPARE(input.title, QStringLiteral("이름변경"));
    QCOMPARE(input.defaultText, defaultText);

    if (renamed.isEmpty()) {
        QCOMPARE(dialogs_->records.size(), 3);
        const ScriptedDialogs::Record& cancelled = dialogs_->records.at(2);
        QCOMPARE(cancelled.text, QStringLiteral("이름이 없습니다. 변경이 취소 되었습니다."));
        QCOMPARE(cancelled.buttons, qv::MsgButtons::Ok);
        QCOMPARE(cancelled.title, QString()); // the application's title
        QCOMPARE(readFile(file(selected)), QByteArray("content"));
        // Apart from the message nothing has happened: the folder holds the selected file alone,
        // under its old name.
        QCOMPARE(QDir(folder_).entryList(QDir::Files), QStringList{selected});
        return;
    }
    QCOMPARE(dialogs_->records.size(), 2);
    QVERIFY(!QFile::exists(file(selected)));
    QCOMPARE(readFile(file(renamed)), QByteArray("content"));
    QCOMPARE(listed(*rig_->File1), QStringList{renamed});
}

void TestDataFiles::renameAnsweredNo()
{
    QVERIFY(writeFile(file(QStringLiteral("a.txt")), "content"));
    rig_->File1->refresh();
    select(QStringLiteral("a.txt"));
    dialogs_->answerButton(qv::MsgNo);
    // This answer must stay unused. The single record below shows that No ends the rename before
    // the input box opens.
    dialogs_->answerText(QStringLiteral("b"));
    emit rig_->File1->MouseUp(4);
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(QDir(folder_).entryList(QDir::Files), QStringList{"a.txt"});
}

void TestDataFiles::fileNamedInOtherBytes_data()
{
    // Beside a.txt, a file whose name is not UTF-8: loaded, deleted and renamed by its real name. The new
    // name is written in UTF-8, as every name the program writes.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("action"); // 0 load, 2 delete (right button), 4 rename (middle button)
    const QByteArray ansi("\xC7\xD1\xB1\xDB \xC0\xCE\xBC\xE2.txt"); // 한글 인쇄.txt in CP949
    // The literal is split because a hex escape takes every hex digit that follows it: joined up,
    // the letters of "feed" would be read as part of the escape after FF.
    const QByteArray neither("\xFF\xFE"
                             "feed.hex");
    const QByteArray ansiRich("\xB1\xE8.RTF");
    // Three names times three actions make nine rows. Except for 0, the action is also the button
    // number that the test passes to MouseUp().
    for (int action : {0, 2, 4}) {
        const char* what = action == 0 ? "load" : action == 2 ? "delete" : "rename";
        QTest::addRow("cp949, %s", what) << ansi << QStringLiteral("한글 인쇄.txt") << action;
        // Bytes that are neither UTF-8 nor Korean are listed as escapes written out in lower case,
        // a backslash and an x before each value.
        QTest::addRow("neither, %s", what) << neither << QStringLiteral("\\xff\\xfefeed.hex") << action;
        QTest::addRow("cp949 rich text, %s", what) << ansiRich << QStringLiteral("김.RTF") << action;
    }
}

void TestDataFiles::fileNamedInOtherBytes()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QFETCH(int, action);
    const bool rich = shown.endsWith(QLatin1String(".RTF"));
    const QByteArray content =
        rich ? QByteArray("{\\rtf1\\ansi\\ansicpg949 1b 40 \\'c7\\'d1\\par\r\n}") : QByteArray("1b 40 0a");
    QVERIFY(writeNamed(folder_, name, content));
    QVERIFY(writeFile(file(QStringLiteral("a.txt")), "other"));
    rig_->File1->refresh();
    QCOMPARE(listed(*rig_->File1).size(), 2);
    select(shown);
    // The list shows readable text but hands out the bytes from the disk. Loading, deleting and
    // renaming have to use these bytes, since the shown text names no file here.
    QCOMPARE(rig_->File1->nativeFileName(), name);
    const QByteArray other("a.txt");

    if (action == 0) {
        emit rig_->File1->DblClick();
        QCOMPARE(rig_->OutputTextBox->text(), rich ? QStringLiteral("1b 40 한") : QStringLiteral("1b 40 0a"));
        QVERIFY(dialogs_->records.isEmpty());
        QCOMPARE(namesOnDisk(folder_), (QList<QByteArray>{other, name}));
        return;
    }
    dialogs_->answerButton(qv::MsgYes);
    if (action == 4)
        dialogs_->answerText(QStringLiteral("새 이름"));
    emit rig_->File1->MouseUp(action);
    if (action == 2) {
        QCOMPARE(dialogs_->records.size(), 1); // the question alone: no failure
        QCOMPARE(namesOnDisk(folder_), QList<QByteArray>{other});
        QCOMPARE(listed(*rig_->File1), QStringList{"a.txt"});
        return;
    }
    QCOMPARE(dialogs_->records.size(), 2); // the question and the input box: no failure
    QVERIFY(dialogs_->records.at(1).text.endsWith(QStringLiteral("기존화일명 : ") + shown));
    // The old extension in lower case is added to the answer: "김.RTF" becomes "새 이름.rtf", and the
    // escaped name ends in ".hex" as before.
    const QString renamed = QStringLiteral("새 이름") + shown.right(4).toLower();
    QCOMPARE(namesOnDisk(folder_), (QList<QByteArray>{other, renamed.toUtf8()}));
    QCOMPARE(readFile(file(renamed)), content);
    QCOMPARE(listed(*rig_->File1), (QStringList{"a.txt", renamed}));
}

void TestDataFiles::fileInAFolderNamedInOtherBytes_data()
{
    QTest::addColumn<int>("action"); // 0 load, 2 delete (right button), 4 rename (middle button)
    QTest::newRow("load") << 0;
    QTest::newRow("delete") << 2;
    QTest::newRow("rename") << 4;
}

void TestDataFiles::fileInAFolderNamedInOtherBytes()
{
    // A folder named in CP949 ("김치"), opened in the folder list: its file is listed, loaded, deleted and
    // renamed through the folder's real bytes; the file beside it, of the same name, in a folder whose name
    // is the UTF-8 twin, is never touched.
    QFETCH(int, action);
    // Joined as bytes, like the names in writeNamed(). As text, this folder and its twin would
    // have the same name.
    const QByteArray kimchi = QFile::encodeName(folder_) + "/\xB1\xE8\xC4\xA1";
    const QString twin = file(QStringLiteral("김치"));
    QVERIFY(QDir().mkdir(twin));
    QVERIFY(writeFile(twin + QStringLiteral("/a.txt"), "twin"));
    // Made with the system call because QDir takes its names as QString and could not write these
    // bytes.
    QCOMPARE(::mkdir(kimchi.constData(), 0700), 0);
    QVERIFY(writeNamed(folder_, "\xB1\xE8\xC4\xA1/a.txt", "1b 40 0a"));
    rig_->Dir1->refresh();
    QCOMPARE(rig_->Dir1->setNativePath(kimchi), 0);
    QCOMPARE(rig_->File1->nativePath(), kimchi);
    QCOMPARE(listed(*rig_->File1), QStringList{"a.txt"});
    select(QStringLiteral("a.txt"));

    if (action == 0) {
        emit rig_->File1->DblClick();
        QCOMPARE(rig_->OutputTextBox->text(), QStringLiteral("1b 40 0a"));
    } else {
        dialogs_->answerButton(qv::MsgYes);
        if (action == 4)
            dialogs_->answerText(QStringLiteral("b"));
        emit rig_->File1->MouseUp(action);
        QCOMPARE(dialogs_->records.size(), action == 2 ? 1 : 2); // the questions alone: no failure
        // The deleted file leaves the folder empty; the rename turns the answer "b" into "b.txt"
        // inside the same folder.
        QCOMPARE(namesOnDisk(kimchi), action == 2 ? QList<QByteArray>{} : QList<QByteArray>{"b.txt"});
        QCOMPARE(listed(*rig_->File1), action == 2 ? QStringList{} : QStringList{"b.txt"});
    }
    // A path built from the folder's shown name would lead to the twin. Its file still being there
    // with its own content proves that the real bytes were used throughout.
    QCOMPARE(readFile(twin + QStringLiteral("/a.txt")), QByteArray("twin"));
}

void TestDataFiles::renameFailure_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("answer");
    // The answer "b" becomes "b.txt", which the test has already created. The rename must fail
    // rather than replace it.
    QTest::newRow("existing target") << "a.txt"
                                     << "b";
    QTest::newRow("existing target in capitals") << "a.txt"
                                                 << "b.TXT";
    // "a" becomes "a.txt", the selected file itself. It counts as an existing target, so keeping
    // the name is reported as a failure too.
    QTest::newRow("the same name") << "a.txt"
                                   << "a";
    // The answer becomes "sub/c.txt", and sub does exist, so the system would carry out this
    // rename. Only the rule against path separators stops it.
    QTest::newRow("into a subfolder") << "a.txt"
                                      << "sub/c";
    QTest::newRow("out of the folder") << "a.txt"
                                       << "../c";
    // "*.rtf" is offered for a rich text file but is not among the templates that cancel. It
    // therefore passes as the name "*.rtf", which acceptableName() refuses because of the star.
    QTest::newRow("offered default for rich text") << "a.rtf"
                                                   << "*.rtf";
    // On Linux a backslash is an ordinary character in a file name, yet acceptableName() refuses
    // it.
    QTest::newRow("backslash") << "a.txt"
                               << "sub\\c";
}

void TestDataFiles::renameFailure()
{
    QFETCH(QString, selected);
    QFETCH(QString, answer);
    QVERIFY(writeFile(file(selected), "first"));
    QVERIFY(writeFile(file(QStringLiteral("b.txt")), "second"));
    QVERIFY(QDir(folder_).mkdir(QStringLiteral("sub")));
    rig_->File1->refresh();
    select(selected);
    dialogs_->answerButton(qv::MsgYes);
    dialogs_->answerText(answer);
    emit rig_->File1->MouseUp(4);
    QCOMPARE(dialogs_->records.size(), 3);
    const ScriptedDialogs::Record& failure = dialogs_->records.at(2);
    QCOMPARE(failure.text, RenameFailed);
    QCOMPARE(failure.title, QStringLiteral("오류"));
    QCOMPARE(failure.buttons, qv::MsgButtons::Ok);
    // Both files keep their names and contents; nothing left the folder.
    QCOMPARE(readFile(file(selected)), QByteArray("first"));
    QCOMPARE(readFile(file(QStringLiteral("b.txt"))), QByteArray("second"));
    QCOMPARE(QDir(folder_).entryList(QDir::Files).size(), 2);
    QVERIFY(QDir(file(QStringLiteral("sub"))).isEmpty());
    // "../c" would have become c.txt one level up, in dir_, which the checks on the folder itself
    // would not notice.
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("c.txt"))));
}

// The last two columns are separate matters: rich says whether the name's end selects rich text,
// shown whether the file list's pattern lets the saved file appear.
void TestDataFiles::save_data()
{
    QTest::addColumn<int>("pane");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rich");
    QTest::addColumn<bool>("shown");
    QTest::newRow("upper pane plain") << 1 << "out.txt" << false << true;
    QTest::newRow("lower pane plain") << 2 << "in.hex" << false << true;
    QTest::newRow("upper pane rich") << 1 << "out.rtf" << true << true;
    QTest::newRow("lower pane rich in capitals") << 2 << "IN.RTF" << true << true;
    QTest::newRow("no extension") << 1 << "noext" << false << false;
    // Only the end of the name decides: ".rtf" in the middle still gives plain text.
    QTest::newRow("rtf not at the end") << 2 << "x.rtf.txt" << false << true;
    // The name is shorter than an extension with its dot, so it must be taken as plain text even
    // though it spells rtf.
    QTest::newRow("short name") << 1 << "rtf" << false << false;
}

void TestDataFiles::save()
{
    QFETCH(int, pane);
    QFETCH(QString, name);
    QFETCH(bool, rich);
    QFETCH(bool, shown);
    rig_->OutputTextBox->setText(QStringLiteral("1b 40 \"한글\"\r\n0a"));
    append(*rig_->InputTextBox, QStringLiteral("00000000"), Blue);
    append(*rig_->InputTextBox, QStringLiteral(" 41"), Green, true);
    append(*rig_->InputTextBox, QStringLiteral("\r\nA"), LightGreen);
    const auto sourceText = [&] {
        return pane == 1 ? rig_->OutputTextBox->text() : rig_->InputTextBox->text();
    };
    const auto sourceRich = [&] {
        return pane == 1 ? rig_->OutputTextBox->richDocument() : rig_->InputTextBox->richDocument();
    };
    // 1 stands for the upper pane and 2 for the lower one. The rig does not follow the focus, so
    // the test sets the field itself.
    rig_->focusPane = static_cast<std::int16_t>(pane);
    dialogs_->answerFile(file(name));
    rig_->TextSave->click();

    QCOMPARE(dialogs_->records.size(), 1);
    const ScriptedDialogs::Record& r = dialogs_->records.first();
    QCOMPARE(r.kind, ScriptedDialogs::Kind::Save);
    QCOMPARE(r.request.title, pane == 1 ? QStringLiteral("출력창을 저장 합니다")
                                        : QStringLiteral("입력창의 텍스트를 저장 합니다"));
    QCOMPARE(r.request.filter, Filter);
    QCOMPARE(r.request.filterIndex, 1);
    QVERIFY(r.request.overwritePrompt);

    const QByteArray written = readFile(file(name));
    // The file's first bytes tell the kind really written, independently of the reader used below.
    QCOMPARE(written.startsWith("{\\rtf1"), rich);
    // Read back as the kind it was written in: the same text, and for rich text the same formats.
    qv::TextPane probe;
    // The second argument is the kind to read: 0 for rich text, 1 for plain. The result 0 is
    // success.
    QCOMPARE(probe.loadFile(file(name), rich ? 0 : 1), 0);
    QCOMPARE(probe.text(), sourceText());
    if (rich)
        QCOMPARE(normalised(probe.richDocument()), normalised(sourceRich()));
    QCOMPARE(QDir(folder_).entryList(QDir::Files),
             QStringList{name}); // exactly that name, no extension added
    QCOMPARE(listed(*rig_->File1), shown ? QStringList{name} : QStringList{});
}

void TestDataFiles::saveGivesTheFocusBack()
{
    rig_->window.show();
    // A widget gets the keyboard focus only in an active window, so the window is shown and
    // activated before any focus is set.
    QApplication::setActiveWindow(&rig_->window);
    QVERIFY(QTest::qWaitForWindowActive(&rig_->window));
    rig_->File1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), rig_->File1);
    rig_->focusPane = 2;
    QWidget* focusedWhileOpen = nullptr;
    // The focus is noted while the dialog is open, because the pane must have it by then and not
    // just after the click. The hook writes to a local variable, which is still alive since the
    // dialog runs inside click().
    dialogs_->onShow = [&focusedWhileOpen](const ScriptedDialogs::Record&) {
        focusedWhileOpen = QApplication::focusWidget();
    };
    rig_->TextSave->click();
    QCOMPARE(focusedWhileOpen, rig_->InputTextBox);
}

// With focus field 0 there is no pane to write. The dialog still opens, with an empty title, but
// the chosen file is not created and no failure is reported.
void TestDataFiles::saveWithNoPane()
{
    rig_->OutputTextBox->setText(QStringLiteral("upper"));
    rig_->focusPane = 0;
    dialogs_->answerFile(file(QStringLiteral("x.txt")));
    rig_->TextSave->click();
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(dialogs_->records.first().request.title, QString());
    QCOMPARE(dialogs_->records.first().request.filter, Filter);
    QVERIFY(!QFile::exists(file(QStringLiteral("x.txt"))));
}

void TestDataFiles::saveCancelled()
{
    rig_->OutputTextBox->setText(QStringLiteral("upper"));
    rig_->focusPane = 1;
    // Files and folders that appeared since the lists were read show after the click, Cancel or not.
    QVERIFY(writeFile(file(QStringLiteral("late.txt")), "x"));
    QVERIFY(QDir(folder_).mkdir(QStringLiteral("later")));
    // An empty answer stands for Cancel in the file dialog.
    dialogs_->answerFile(std::nullopt);
    rig_->TextSave->click();
    QCOMPARE(dialogs_->records.size(), 1); // no message
    QCOMPARE(listed(*rig_->File1), QStringList{"late.txt"});
    QVERIFY(!rig_->Dir1->findItems(QStringLiteral("later"), Qt::MatchExactly).isEmpty());
}

void TestDataFiles::saveFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("limited"); // the write fails part way (file size limit)
    QTest::newRow("write fails over an old file") << "old.txt" << true;
    QTest::newRow("rich text fails over an old file") << "old.rtf" << true;
    QTest::newRow("missing folder") << "no/such/x.txt" << false;
    QTest::newRow("a folder") << "sub" << false;
}

void TestDataFiles::saveFailure()
{
    QFETCH(QString, name);
    QFETCH(bool, limited);
    QVERIFY(writeFile(file(QStringLiteral("old.txt")), "old"));
    QVERIFY(writeFile(file(QStringLiteral("old.rtf")), "{\\rtf1 old}"));
    QVERIFY(QDir(folder_).mkdir(QStringLiteral("sub")));
    // Hidden entries are included, so that a temporary file left behind under a dotted name would
    // also show up in the comparison at the end.
    const QStringList before =
        QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Far more than the limit of 64 set below, so that the write cannot finish in the limited
    // rows.
    rig_->OutputTextBox->setText(QString(200, QLatin1Char('x')));
    rig_->focusPane = 1;
    dialogs_->answerFile(file(name));
    {
        // The inner block ends the limit's life right after the click, so that the checks
        // afterwards run without it. The rows that fail for other reasons never create it.
        std::optional<FileSizeLimit> limit;
        if (limited) {
            limit.emplace(64);
            QVERIFY(limit->ok());
        }
        rig_->TextSave->click();
    }
    QCOMPARE(dialogs_->records.size(), 2);
    const ScriptedDialogs::Record& failure = dialogs_->records.at(1);
    // The save message names the full path, since the dialog may point to any folder; the load and
    // delete messages give the bare file name.
    QCOMPARE(failure.text, file(name) + QStringLiteral(" 파일을 저장할 수 없습니다."));
    QCOMPARE(failure.title, QStringLiteral("오류"));
    QCOMPARE(failure.buttons, qv::MsgButtons::Ok);
    // Both old files are checked in every row: a save that fails part way must leave the former
    // content whole.
    QCOMPARE(readFile(file(QStringLiteral("old.txt"))), QByteArray("old"));
    QCOMPARE(readFile(file(QStringLiteral("old.rtf"))), QByteArray("{\\rtf1 old}"));
    // No half-written file is left beside them.
    QCOMPARE(QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

void TestDataFiles::saveDialogOpensInTheListedFolder()
{
    QVERIFY(QDir(folder_).mkdir(QStringLiteral("sub")));
    rig_->focusPane = 1;
    rig_->TextSave->click();
    QCOMPARE(rig_->Dir1->path(), folder_);
    QCOMPARE(dialogs_->records.last().request.directory, folder_);
    // No save has failed so far, so no name is offered.
    QCOMPARE(dialogs_->records.last().request.fileName, QString());

    // The user opened another folder in the directory list: the dialog follows it.
    QCOMPARE(rig_->Dir1->setPath(file(QStringLiteral("sub"))), qv::err::Ok);
    rig_->TextSave->click();
    QCOMPARE(dialogs_->records.last().request.directory, file(QStringLiteral("sub")));
}

void TestDataFiles::failedSaveOffersTheNameAgain()
{
    // A folder already has the name, so no file can be written there and the save fails.
    QVERIFY(QDir(folder_).mkdir(QStringLiteral("taken.txt")));
    rig_->OutputTextBox->setText(QStringLiteral("1b 40"));
    rig_->focusPane = 1;
    const QString failing = file(QStringLiteral("taken.txt"));
    dialogs_->answerFile(failing);
    rig_->TextSave->click();
    QCOMPARE(dialogs_->records.size(), 2); // the dialog and the failure
    QCOMPARE(dialogs_->records.last().text, failing + QStringLiteral(" 파일을 저장할 수 없습니다."));

    // The next dialog offers the name that failed; Cancel keeps it offered.
    dialogs_->answerFile(std::nullopt);
    rig_->TextSave->click();
    QCOMPARE(dialogs_->records.last().kind, ScriptedDialogs::Kind::Save);
    QCOMPARE(dialogs_->records.last().request.fileName, failing);
    dialogs_->answerFile(file(QStringLiteral("taken2.txt")));
    rig_->TextSave->click();
    // This dialog opened before the second name was chosen, so it still offers the failed one.
    QCOMPARE(dialogs_->records.last().request.fileName, failing);
    QCOMPARE(readFile(file(QStringLiteral("taken2.txt"))), QByteArray("1b 40"));

    // A save that succeeded clears the name.
    rig_->TextSave->click();
    QCOMPARE(dialogs_->records.last().request.fileName, QString());
}

void TestDataFiles::dumpRoundTrip()
{
    // A received dump with the caret mark underlined in both columns, saved as rich text from the lower pane
    // and loaded into the upper one.
    qv::DumpView& dump = *rig_->InputTextBox;
    append(dump, QStringLiteral("00000000"), Blue);
    append(dump, QStringLiteral(" 1B 40 "), Green);
    append(dump, QStringLiteral("41"), Green, true);
    append(dump, QStringLiteral(" 42 B0 A1 7B 5C 7D"), Green);
    append(dump, QStringLiteral("                          "), Green);
    append(dump, QStringLiteral(".@"), LightGreen);
    append(dump, QStringLiteral("A"), LightGreen, true);
    // Braces and the backslash are syntax in rich text. They come back unchanged only if the
    // writer escapes them and the reader undoes it.
    append(dump, QStringLiteral("B가{\\}\r\n"), LightGreen);
    append(dump, QStringLiteral("00000001"), Blue);
    append(dump, QStringLiteral(" 0A"), Green);
    rig_->focusPane = 2;
    dialogs_->answerFile(file(QStringLiteral("dump.rtf")));
    rig_->TextSave->click();
    QCOMPARE(dialogs_->records.size(), 1);

    // No refresh() is needed here: the save has already read the list again, and the new file is
    // on it.
    select(QStringLiteral("dump.rtf"));
    emit rig_->File1->DblClick();
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(rig_->OutputTextBox->text(), dump.text());
    // Both documents go through normalised(), so the comparison does not depend on how each pane
    // happens to cut its text into runs.
    const qv::rtf::Document saved = normalised(dump.richDocument());
    const qv::rtf::Document loaded = normalised(rig_->OutputTextBox->richDocument());
    QCOMPARE(loaded, saved);
    // Not equal by accident: the three colours and both marks are there.
    int underlined = 0;
    QSet<int> colours;
    for (const qv::rtf::Run& run : loaded.runs) {
        colours.insert(run.colour);
        underlined += run.underline ? 1 : 0;
    }
    QCOMPARE(colours, (QSet<int>{Blue, Green, LightGreen}));
    // The two marked runs are the "41" in the hex column and the "A" in the text column. Their
    // neighbours are not underlined, so each stays a run of its own.
    QCOMPARE(underlined, 2);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestDataFiles)
#include "tst_datafiles.moc"
