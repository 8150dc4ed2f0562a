// platform
#include "platform/controls/filelistbox.h"
#include "platform/errorcodes.h"

// Qt
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// std
#include <algorithm>
#include <filesystem>

// system
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A failed QVERIFY2 records the failure and returns from this helper only, so the calling test
// runs on. The file is closed when f goes out of scope.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
}

// A file whose name is the given bytes, as a copy from another machine leaves it.
void touchBytes(const QString& folder, const QByteArray& name)
{
    // The name is appended as raw bytes and goes straight to ::open(); bytes that are not valid
    // UTF-8 would not survive a way through QString.
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    // O_EXCL makes a name that already exists fail here, so a test cannot mistake an old file for
    // the one it makes.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    ::close(fd);
}

// The texts in row order, so that one comparison checks the sorting together with the contents.
QStringList names(const qv::FileListBox& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test, and again for each data row, so every
// run has a fresh folder and a fresh list. A slot ending in _data fills the table for the test of
// the same name.
class TestFileListBox : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsThePatternOnly();
    void patternChangeRereads();
    void refusesWhatIsNotAFolder_data();
    void refusesWhatIsNotAFolder();
    void refreshFollowsTheDisk();
    void namesThatAreNotUtf8_data();
    void namesThatAreNotUtf8();
    void lookAlikeNamesKeepTheirOwnSelection();
    void anotherFolderHasNoSelection_data();
    void anotherFolderHasNoSelection();
    void leftSelectsRightAndMiddleDoNot();
    void otherButtonsReportNothing();
    void doubleClickOnAFileOnly();

private:
    // The middle of the row in viewport coordinates, which is why the clicks are sent to
    // viewport() and not to the list itself.
    QPoint centreOf(const QString& name) const;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<qv::FileListBox> list_;
};

void TestFileListBox::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Matching names stand beside near misses: "txt" has no dot, "readme.txt.bak" ends in another
    // extension, and "x.doc" is there for patternChangeRereads().
    for (const char* n : {"a.txt", "A.RTF", "B.BAT", "c.hex", "데이타.txt", "x.doc", "txt", ".hidden.txt",
                          "b.Hex", "readme.txt.bak"})
        touch(dir_->filePath(QString::fromUtf8(n)));
    // A folder whose name fits the pattern, so that leaving it out cannot come from the name
    // alone.
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("folder.txt")));
    QVERIFY(QFile::link(dir_->filePath(QStringLiteral("a.txt")), dir_->filePath(QStringLiteral("link.txt"))));
    // Nothing named "gone" is ever made, so this link leads nowhere, while link.txt above leads to
    // a real file and is expected in the list.
    QVERIFY(
        QFile::link(dir_->filePath(QStringLiteral("gone")), dir_->filePath(QStringLiteral("dangling.txt"))));
    // Links to what is no file: a FIFO and a pseudo-terminal.
    const QString fifo = dir_->filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QFile::link(fifo, dir_->filePath(QStringLiteral("fifo.txt"))));
    QVERIFY(QFile::link(QStringLiteral("/dev/ptmx"), dir_->filePath(QStringLiteral("pty.hex"))));
    list_ = std::make_unique<qv::FileListBox>();
    list_->setPattern(QStringLiteral("*.txt;*.bat;*.hex;*.rtf"));
    list_->resize(200, 400);
    QCOMPARE(list_->setPath(dir_->path()), 0);
    list_->show();
    // The tests click at positions taken from the rows' rectangles, so the window has to be on
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(list_.get()));
}

void TestFileListBox::cleanup()
{
    // The list goes before the folder it was pointed at.
    list_.reset();
    // QTemporaryDir, as Qt's folder listing, passes over names that are not UTF-8.
    std::filesystem::remove_all(QFile::encodeName(dir_->path()).toStdString());
    dir_.reset();
}

QPoint TestFileListBox::centreOf(const QString& name) const
{
    // A name that is not listed gives (0, 0), so the click lands in the corner instead of failing
    // here; the check of fileName() after it has to notice. Of two rows with the same text the
    // first is taken.
    const QList<QListWidgetItem*> found = list_->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? QPoint() : list_->visualItemRect(found.first()).center();
}

void TestFileListBox::listsThePatternOnly()
{
    // Extensions without regard to case, sorted by name the same way; folders, hidden files, links to
    // nothing and links to a FIFO or a device are not files of the list.
    QCOMPARE(names(*list_),
             (QStringList{"A.RTF", "a.txt", "B.BAT", "b.Hex", "c.hex", "link.txt", "데이타.txt"}));
    QCOMPARE(list_->path(), QDir::cleanPath(dir_->path()));
    QCOMPARE(list_->fileName(), QString());
}

void TestFileListBox::patternChangeRereads()
{
    list_->setPattern(QStringLiteral("*.doc"));
    QCOMPARE(names(*list_), QStringList{"x.doc"});
    // Spaces around a pattern and empty parts between semicolons must not matter: only "*.RTF"
    // counts here. No refresh() is called, since setPattern() alone has to bring the new rows.
    list_->setPattern(QStringLiteral(" *.RTF ; ;"));
    QCOMPARE(names(*list_), QStringList{"A.RTF"});
}

void TestFileListBox::refusesWhatIsNotAFolder_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing") << "no such folder";
    QTest::newRow("a file") << "a.txt";
    QTest::newRow("empty") << "";
}

void TestFileListBox::refusesWhatIsNotAFolder()
{
    QFETCH(QString, relative);
    // The empty row needs a path that is really empty: filePath() of an empty name would give the
    // test folder itself, which is a valid target.
    const QString target = relative.isEmpty() ? QString() : dir_->filePath(relative);
    // A refused path must change nothing, so both the old path and the old rows are compared after
    // the call.
    const QStringList before = names(*list_);
    QCOMPARE(list_->setPath(target), qv::err::PathNotFound);
    QCOMPARE(list_->path(), QDir::cleanPath(dir_->path()));
    QCOMPARE(names(*list_), before);
}

void TestFileListBox::refreshFollowsTheDisk()
{
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, centreOf(QStringLiteral("c.hex")));
    QCOMPARE(list_->fileName(), QStringLiteral("c.hex"));
    touch(dir_->filePath(QStringLiteral("new.bat")));
    // This takes away two rows, because link.txt now leads to nothing. With new.bat added, the
    // seven rows become six.
    QVERIFY(QFile::remove(dir_->filePath(QStringLiteral("a.txt"))));
    QCOMPARE(names(*list_).contains(QStringLiteral("new.bat")), false); // not before a refresh
    list_->refresh();
    QCOMPARE(names(*list_), (QStringList{"A.RTF", "B.BAT", "b.Hex", "c.hex", "new.bat", "데이타.txt"}));
    QCOMPARE(list_->fileName(), QStringLiteral("c.hex")); // still listed, still selected
    // Once the selected file itself is gone, the refresh has to end with no selection and not move
    // it to a neighbour.
    QVERIFY(QFile::remove(dir_->filePath(QStringLiteral("c.hex"))));
    list_->refresh();
    QCOMPARE(list_->fileName(), QString());
}

void TestFileListBox::namesThatAreNotUtf8_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    // The first column holds the bytes on disk, the second the text of the row. Bytes that fit
    // neither encoding appear as \xNN each, so FF FE becomes "\xff\xfe".
    QTest::newRow("cp949") << QByteArray("\xC5\xD7\xBD\xBA\xC6\xAE.txt") << QStringLiteral("테스트.txt");
    QTest::newRow("cp949 in capitals") << QByteArray("\xB1\xE8.HEX") << QStringLiteral("김.HEX");
    QTest::newRow("neither utf-8 nor cp949")
        << QByteArray("\xFF\xFE.bat") << QStringLiteral("\\xff\\xfe.bat");
}

void TestFileListBox::namesThatAreNotUtf8()
{
    // Listed among the others, matched by the pattern, and picked by their real bytes; a hidden one or one
    // of another pattern is not listed.
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    touchBytes(dir_->path(), name);
    touchBytes(dir_->path(), "." + name);
    touchBytes(dir_->path(), name + ".doc");
    list_->refresh();
    QStringList expected{"A.RTF", "a.txt", "B.BAT", "b.Hex", "c.hex", "link.txt", "데이타.txt", shown};
    // The row's place depends on the shown text, so the expected list is sorted by the same rule:
    // without regard to case, then by case on a tie. "\xff\xfe.bat" comes first, as a backslash
    // sorts before "a"; "김.HEX" falls between link.txt and 데이타.txt, and "테스트.txt" comes last.
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    QCOMPARE(names(*list_), expected);
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, centreOf(shown));
    QCOMPARE(list_->fileName(), shown);
    // fileName() is compared with the shown text and nativeFileName() with the bytes on disk; the
    // two differ in every row of this table.
    QCOMPARE(list_->nativeFileName(), name);
    list_->refresh();
    QCOMPARE(list_->nativeFileName(), name);
}

void TestFileListBox::lookAlikeNamesKeepTheirOwnSelection()
{
    // The same name in UTF-8 and in CP949, as a copy from an older machine leaves it beside the new one:
    // both listed, and a refresh keeps the one that was picked.
    const QByteArray ansi("\xB1\xE8.txt");
    const QByteArray utf8 = QStringLiteral("김.txt").toUtf8();
    touchBytes(dir_->path(), ansi);
    touchBytes(dir_->path(), utf8);
    list_->refresh();
    QCOMPARE(names(*list_).count(QStringLiteral("김.txt")), 2);
    for (const QByteArray& name : {ansi, utf8}) {
        // Both rows carry the same text, so centreOf() could not tell them apart; the rows are
        // tried until the native name fits. If none does, the last row stays current and the
        // comparison after the loop fails.
        for (int row = 0; row < list_->count(); ++row) {
            list_->setCurrentRow(row);
            if (list_->nativeFileName() == name)
                break;
        }
        QCOMPARE(list_->nativeFileName(), name);
        list_->refresh();
        QCOMPARE(list_->nativeFileName(), name);
        QCOMPARE(list_->fileName(), QStringLiteral("김.txt"));
    }
}

void TestFileListBox::anotherFolderHasNoSelection_data()
{
    // The same folder written otherwise keeps the selection; another folder, even one holding a file of
    // the selected name, shows its files with none selected.
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("selected");
    QTest::newRow("a sub-folder with the same name in it") << "sub"
                                                           << "";
    QTest::newRow("the parent") << ".."
                                << "";
    QTest::newRow("the same folder") << "."
                                     << "a.txt";
    QTest::newRow("the same folder by way of a sub-folder") << "sub/.."
                                                            << "a.txt";
}

void TestFileListBox::anotherFolderHasNoSelection()
{
    QFETCH(QString, relative);
    QFETCH(QString, selected);
    // Made for every data row, since "sub/.." can only be resolved when sub exists. Its own a.txt
    // would expose a selection carried over by name alone.
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("sub")));
    touch(dir_->filePath(QStringLiteral("sub/a.txt")));
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, centreOf(QStringLiteral("a.txt")));
    QCOMPARE(list_->fileName(), QStringLiteral("a.txt"));
    QCOMPARE(list_->setPath(dir_->filePath(relative)), 0);
    QCOMPARE(list_->fileName(), selected);
    QCOMPARE(list_->selectedItems().size(), selected.isEmpty() ? 0 : 1);
    // Qt keeps a current item apart from the selection, so a current row is allowed here as long
    // as it is not selected.
    if (selected.isEmpty())
        QVERIFY(!list_->currentItem() || !list_->currentItem()->isSelected());
    // The list refreshed in its new folder still holds no selection.
    list_->refresh();
    QCOMPARE(list_->fileName(), selected);
}

void TestFileListBox::leftSelectsRightAndMiddleDoNot()
{
    // The spy records from here on, so it has to exist before the first click.
    QSignalSpy mouseUp(list_.get(), &qv::FileListBox::MouseUp);
    // Nothing selected yet: a right click reports its button and selects nothing.
    QTest::mouseClick(list_->viewport(), Qt::RightButton, {}, centreOf(QStringLiteral("B.BAT")));
    QCOMPARE(list_->fileName(), QString());
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, centreOf(QStringLiteral("B.BAT")));
    QCOMPARE(list_->fileName(), QStringLiteral("B.BAT"));
    QTest::mouseClick(list_->viewport(), Qt::RightButton, {}, centreOf(QStringLiteral("c.hex")));
    QCOMPARE(list_->fileName(), QStringLiteral("B.BAT"));
    QTest::mouseClick(list_->viewport(), Qt::MiddleButton, {}, centreOf(QStringLiteral("a.txt")));
    QCOMPARE(list_->fileName(), QStringLiteral("B.BAT"));
    QCOMPARE(list_->selectedItems().size(), 1);
    // Each of the four clicks reports once, also those that leave the selection alone: right 2,
    // left 1, right 2, middle 4.
    QCOMPARE(mouseUp.size(), 4);
    QCOMPARE(mouseUp.at(0).at(0).toInt(), 2);
    QCOMPARE(mouseUp.at(1).at(0).toInt(), 1);
    QCOMPARE(mouseUp.at(2).at(0).toInt(), 2);
    QCOMPARE(mouseUp.at(3).at(0).toInt(), 4);
}

void TestFileListBox::otherButtonsReportNothing()
{
    QSignalSpy mouseUp(list_.get(), &qv::FileListBox::MouseUp);
    // The back button must neither raise MouseUp nor select the row under it.
    QTest::mouseClick(list_->viewport(), Qt::BackButton, {}, centreOf(QStringLiteral("a.txt")));
    QCOMPARE(mouseUp.size(), 0);
    QCOMPARE(list_->fileName(), QString());
}

void TestFileListBox::doubleClickOnAFileOnly()
{
    QSignalSpy dblClick(list_.get(), &qv::FileListBox::DblClick);
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, centreOf(QStringLiteral("A.RTF")));
    QCOMPARE(dblClick.size(), 1);
    QCOMPARE(list_->fileName(), QStringLiteral("A.RTF"));
    // Below the last entry and with the right button: no DblClick, the selection stays.
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, QPoint(10, list_->viewport()->height() - 3));
    QTest::mouseDClick(list_->viewport(), Qt::RightButton, {}, centreOf(QStringLiteral("a.txt")));
    QCOMPARE(dblClick.size(), 1);
    QCOMPARE(list_->fileName(), QStringLiteral("A.RTF"));
}

// The list is a widget, so the test needs a main with a full GUI application.
QTEST_MAIN(TestFileListBox)
#include "tst_filelistbox.moc"
