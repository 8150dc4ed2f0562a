// platform
#include "platform/controls/dirlistbox.h"
#include "platform/errorcodes.h"

// Qt
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// std
#include <filesystem>

// system
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A copy of one row, which stays valid when the list deletes its items.
struct Entry {
    QString name;
    int level;
    QString path;
};

// Reads the rows from top to bottom. toString() takes the path's bytes as UTF-8, so a test with
// other names has to read PathRole as bytes.
QList<Entry> entries(const qv::DirListBox& list)
{
    QList<Entry> out;
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem* item = list.item(i);
        out.append(Entry{item->text(), item->data(qv::DirListBox::LevelRole).toInt(),
                         item->data(qv::DirListBox::PathRole).toString()});
    }
    return out;
}

} // namespace

// Each test runs on its own temporary tree and its own list: Qt Test calls init() before and
// cleanup() after every test function, and for each data row as well. The list is really shown,
// since the tests drive it with mouse and key events.
class TestDirListBox : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsAncestorsAndSubfolders();
    void setPathRaisesChangeOnlyWhenItDiffers();
    // Qt Test finds this by the suffix _data and runs it first to get the rows.
    void refusesWhatIsNotAFolder_data();
    void refusesWhatIsNotAFolder();
    void doubleClickOpens();
    void singleClickOnlyHighlights();
    void enterOpens();
    void refreshFollowsTheDisk();
    void vanishedFolderGivesWayToItsParent();
    void listsOnlyWhatIsAFolder();
    void foldersNamedInOtherBytesAreOpened();

private:
    // The first row with exactly this text, or null. Ancestors stand above subfolders, so an
    // ancestor wins when both bear the name.
    QListWidgetItem* itemNamed(const QString& name) const;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<qv::DirListBox> list_;
    // The clean path of the folder most tests open, in the form path() returns it.
    QString data_;
};

void TestDirListBox::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    data_ = QDir::cleanPath(dir_->filePath(QStringLiteral("데이타")));
    QDir root(dir_->path());
    // "sub b" is made before "Sub a", the reverse of the order the list must show. ".hidden" must
    // not be listed, and "deeper" gives a second level to open and to lose.
    for (const char* d : {"데이타", "데이타/sub b", "데이타/Sub a", "데이타/.hidden", "데이타/sub b/deeper"})
        QVERIFY(root.mkpath(QString::fromUtf8(d)));
    // A plain file, which must neither be listed as a folder nor be accepted as a path.
    QFile file(data_ + QStringLiteral("/a.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    list_ = std::make_unique<qv::DirListBox>();
    list_->resize(300, 600);
    list_->show();
    // The clicks aim at item rectangles, so the window has to be up before a test begins.
    QVERIFY(QTest::qWaitForWindowExposed(list_.get()));
}

void TestDirListBox::cleanup()
{
    list_.reset();
    // QTemporaryDir, as Qt's folder listing, passes over names that are not UTF-8.
    std::filesystem::remove_all(QFile::encodeName(dir_->path()).toStdString());
    // The tree has been removed by its bytes above, so this only lets go of the object.
    dir_.reset();
}

QListWidgetItem* TestDirListBox::itemNamed(const QString& name) const
{
    const QList<QListWidgetItem*> found = list_->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void TestDirListBox::showsAncestorsAndSubfolders()
{
    QCOMPARE(list_->setPath(data_), 0);
    QCOMPARE(list_->path(), data_);
    const QList<Entry> e = entries(*list_);
    // For a data folder "/tmp/x/데이타" there are 3 parts, so 3 + 1 + 2 = 6 rows: the root at 0, the
    // data folder at 3 and its two subfolders at 4 and 5, both at level 4.
    const QStringList parts = data_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // "/", each folder down to the data folder, then its subfolders one level further; hidden ones are not
    // shown.
    QCOMPARE(e.size(), parts.size() + 1 + 2);
    QCOMPARE(e.at(0).name, QStringLiteral("/"));
    QCOMPARE(e.at(0).path, QStringLiteral("/"));
    // Row 0 is the root, so part i stands in row i + 1, and its level equals its row.
    for (int i = 0; i < parts.size(); ++i) {
        QCOMPARE(e.at(i + 1).name, parts.at(i));
        QCOMPARE(e.at(i + 1).level, i + 1);
    }
    const int current = parts.size();
    QCOMPARE(e.at(current).path, data_);
    QCOMPARE(list_->currentItem(), list_->item(current));
    QCOMPARE(e.at(current + 1).name, QStringLiteral("Sub a"));
    QCOMPARE(e.at(current + 2).name, QStringLiteral("sub b"));
    QCOMPARE(e.at(current + 2).level, current + 1);
    QCOMPARE(e.at(current + 2).path, data_ + QStringLiteral("/sub b"));
}

void TestDirListBox::setPathRaisesChangeOnlyWhenItDiffers()
{
    // Connected before the first setPath(), so the step from no path to the data folder counts as
    // one change.
    QSignalSpy change(list_.get(), &qv::DirListBox::Change);
    QCOMPARE(list_->setPath(data_), 0);
    QCOMPARE(change.size(), 1);
    // Both spellings name an existing folder and clean to data_, so they are accepted with 0 and
    // raise nothing.
    QCOMPARE(list_->setPath(data_ + QStringLiteral("/")), 0);
    QCOMPARE(list_->setPath(data_ + QStringLiteral("/sub b/..")), 0);
    QCOMPARE(change.size(), 1);
    QCOMPARE(list_->setPath(data_ + QStringLiteral("/sub b")), 0);
    QCOMPARE(change.size(), 2);
    QCOMPARE(list_->path(), data_ + QStringLiteral("/sub b"));
}

void TestDirListBox::refusesWhatIsNotAFolder_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing") << "데이타/none";
    QTest::newRow("a file") << "데이타/a.txt";
    QTest::newRow("empty") << "";
}

void TestDirListBox::refusesWhatIsNotAFolder()
{
    QFETCH(QString, relative);
    // A good path comes first, so that the refusal has a path and a list it could spoil. The spy
    // is made after it and counts only what the refused call raises.
    QCOMPARE(list_->setPath(data_), 0);
    const int count = list_->count();
    QSignalSpy change(list_.get(), &qv::DirListBox::Change);
    // The empty row is passed as an empty string, because filePath("") would name the temporary
    // folder itself, which exists.
    QCOMPARE(list_->setPath(relative.isEmpty() ? QString() : dir_->filePath(relative)),
             qv::err::PathNotFound);
    QCOMPARE(list_->path(), data_);
    QCOMPARE(list_->count(), count);
    QCOMPARE(change.size(), 0);
}

void TestDirListBox::doubleClickOpens()
{
    QCOMPARE(list_->setPath(data_), 0);
    QSignalSpy change(list_.get(), &qv::DirListBox::Change);
    // Sent to the viewport, since visualItemRect() gives its coordinates.
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {},
                       list_->visualItemRect(itemNamed(QStringLiteral("sub b"))).center());
    QCOMPARE(list_->path(), data_ + QStringLiteral("/sub b"));
    QCOMPARE(change.size(), 1);
    // "deeper" lies inside "sub b", so finding it shows that the entries were read anew.
    QVERIFY(itemNamed(QStringLiteral("deeper")));
    // Up again through an ancestor.
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {},
                       list_->visualItemRect(itemNamed(QStringLiteral("데이타"))).center());
    QCOMPARE(list_->path(), data_);
    QCOMPARE(change.size(), 2);
    // The current folder itself changes nothing.
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {},
                       list_->visualItemRect(list_->currentItem()).center());
    // openEntry() returns when the entry's path is the current one.
    QCOMPARE(change.size(), 2);
}

void TestDirListBox::singleClickOnlyHighlights()
{
    QCOMPARE(list_->setPath(data_), 0);
    QSignalSpy change(list_.get(), &qv::DirListBox::Change);
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {},
                      list_->visualItemRect(itemNamed(QStringLiteral("Sub a"))).center());
    // The highlight has moved while the path has not: the two are separate until an entry is
    // opened.
    QCOMPARE(list_->currentItem(), itemNamed(QStringLiteral("Sub a")));
    QCOMPARE(list_->path(), data_);
    QCOMPARE(change.size(), 0);
}

void TestDirListBox::enterOpens()
{
    QCOMPARE(list_->setPath(data_), 0);
    QSignalSpy change(list_.get(), &qv::DirListBox::Change);
    list_->setFocus();
    // Moves the highlight only; the path changes with the key press that follows.
    list_->setCurrentItem(itemNamed(QStringLiteral("Sub a")));
    QTest::keyClick(list_.get(), Qt::Key_Return);
    QCOMPARE(list_->path(), data_ + QStringLiteral("/Sub a"));
    QCOMPARE(change.size(), 1);
}

void TestDirListBox::refreshFollowsTheDisk()
{
    QCOMPARE(list_->setPath(data_), 0);
    QVERIFY(QDir(data_).mkdir(QStringLiteral("new")));
    // The list does not watch the disk, so the new folder is missing until refresh() is called.
    QVERIFY(!itemNamed(QStringLiteral("new")));
    QSignalSpy change(list_.get(), &qv::DirListBox::Change);
    list_->refresh();
    QVERIFY(itemNamed(QStringLiteral("new")));
    // The entries changed but the path did not, and Change speaks only of the path.
    QCOMPARE(change.size(), 0);
    // A folder removed after it was listed: opening it leaves the path and reads the disk again.
    QVERIFY(QDir(data_ + QStringLiteral("/new")).removeRecursively());
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {},
                       list_->visualItemRect(itemNamed(QStringLiteral("new"))).center());
    QCOMPARE(list_->path(), data_);
    QVERIFY(!itemNamed(QStringLiteral("new")));
    // setNativePath() refused the folder and openEntry() called refresh(), which found path_ still
    // there and refilled the list in silence.
    QCOMPARE(change.size(), 0);
}

void TestDirListBox::vanishedFolderGivesWayToItsParent()
{
    QCOMPARE(list_->setPath(data_ + QStringLiteral("/sub b/deeper")), 0);
    // Takes "deeper" along, so refresh() has to climb two steps: "sub b" is gone as well, and
    // data_ is the first folder that exists.
    QVERIFY(QDir(data_ + QStringLiteral("/sub b")).removeRecursively());
    QSignalSpy change(list_.get(), &qv::DirListBox::Change);
    list_->refresh();
    QCOMPARE(list_->path(), data_);
    // One change for the whole climb, not one for each step.
    QCOMPARE(change.size(), 1);
    QVERIFY(!itemNamed(QStringLiteral("sub b")));
}

void TestDirListBox::listsOnlyWhatIsAFolder()
{
    // Links beside the folders, as `make demo` leaves one to the printer's pseudo-terminal.
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // Fills name with the path of the slave's device. Both ends stay open until the list has been
    // read, so that the link leads to a live device and not to nothing.
    QCOMPARE(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const QString fifo = data_ + QStringLiteral("/fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // One link for each kind of target; only the last leads to a folder.
    const struct {
        const char* link;
        QString target;
    } links[] = {
        {"printer-link", QString::fromLocal8Bit(name)},
        {"to a file", data_ + QStringLiteral("/a.txt")},
        {"to a fifo", fifo},
        {"to nothing", data_ + QStringLiteral("/gone")},
        {"to a folder", data_ + QStringLiteral("/sub b/deeper")},
    };
    // A symbolic link may be made to a target that does not exist, as "to nothing" needs.
    for (const auto& l : links)
        QVERIFY(QFile::link(l.target, data_ + QLatin1Char('/') + QString::fromUtf8(l.link)));

    QCOMPARE(list_->setPath(data_), qv::err::Ok);
    QStringList subfolders;
    for (const Entry& e : entries(*list_)) {
        // Keeps the direct children of the data folder. The ancestors and the data folder itself
        // have other parents and drop out.
        if (QFileInfo(e.path).path() == data_)
            subfolders << e.name;
    }
    ::close(slave);
    ::close(master);
    // Folders only, a link to one included; no link to a device, a file, a FIFO or nothing.
    QCOMPARE(subfolders,
             (QStringList{QStringLiteral("Sub a"), QStringLiteral("sub b"), QStringLiteral("to a folder")}));
}

void TestDirListBox::foldersNamedInOtherBytesAreOpened()
{
    // Folders copied from an older machine: one named in CP949 ("김치"), one whose name is neither UTF-8 nor
    // CP949. Both are listed among the others, in the list's order; the first opens with a double click,
    // shows its own subfolder, stands in the chain of ancestors under its name, and leads back up.
    const QByteArray data = QFile::encodeName(data_);
    // Two characters of two bytes each. 0xB1 cannot begin a UTF-8 character, so the name is not
    // valid UTF-8 and is read as CP949.
    const QByteArray kimchi = data + "/\xB1\xE8\xC4\xA1";
    // 0xFF and 0xFE are each shown as an escape and the "x" as itself, which gives the text
    // \xff\xfex.
    const QByteArray neither = data + "/\xFF\xFE"
                                      "x";
    // Made with the system call, which takes the bytes as they are; a QString could not carry
    // these names.
    QCOMPARE(::mkdir(kimchi.constData(), 0700), 0);
    QCOMPARE(::mkdir((kimchi + "/inner").constData(), 0700), 0);
    QCOMPARE(::mkdir(neither.constData(), 0700), 0);
    QCOMPARE(list_->setPath(data_), 0);
    QStringList subfolders;
    // The current item is the folder itself, so the rows after it are its subfolders.
    for (int i = list_->row(list_->currentItem()) + 1; i < list_->count(); ++i)
        subfolders << list_->item(i)->text();
    // Without regard to case the backslash (0x5C) sorts before "s" (0x73), and Hangul comes after
    // the Latin letters.
    QCOMPARE(subfolders, (QStringList{QStringLiteral("\\xff\\xfex"), QStringLiteral("Sub a"),
                                      QStringLiteral("sub b"), QStringLiteral("김치")}));
    QCOMPARE(itemNamed(QStringLiteral("김치"))->data(qv::DirListBox::PathRole).toByteArray(), kimchi);

    QSignalSpy change(list_.get(), &qv::DirListBox::Change);
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {},
                       list_->visualItemRect(itemNamed(QStringLiteral("김치"))).center());
    QCOMPARE(change.size(), 1);
    QCOMPARE(list_->nativePath(), kimchi);
    QCOMPARE(list_->currentItem()->text(), QStringLiteral("김치"));
    QVERIFY(itemNamed(QStringLiteral("inner")));
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {},
                       list_->visualItemRect(itemNamed(QStringLiteral("inner"))).center());
    // The child's path is built from the parent's bytes, so the CP949 part is carried down
    // unchanged.
    QCOMPARE(list_->nativePath(), kimchi + "/inner");
    // Refreshing and going up keep the real bytes.
    list_->refresh();
    QCOMPARE(list_->nativePath(), kimchi + "/inner");
    // "김치" is now an ancestor row, and it must hold the same bytes as it did as a subfolder.
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {},
                       list_->visualItemRect(itemNamed(QStringLiteral("김치"))).center());
    QCOMPARE(list_->nativePath(), kimchi);
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {},
                       list_->visualItemRect(itemNamed(QStringLiteral("데이타"))).center());
    QCOMPARE(list_->path(), data_);
    // Into "김치", into "inner", back to "김치" and back to the data folder make four; the refresh in
    // between adds none.
    QCOMPARE(change.size(), 4);

    // The other one opens the same way, and a folder that vanished gives way to its parent by its bytes.
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {},
                       list_->visualItemRect(itemNamed(QStringLiteral("\\xff\\xfex"))).center());
    // The row shows escapes, but it opens by the bytes in PathRole, not by its text.
    QCOMPARE(list_->nativePath(), neither);
    QCOMPARE(list_->setNativePath(kimchi + "/inner"), 0);
    QCOMPARE(::rmdir((kimchi + "/inner").constData()), 0);
    list_->refresh();
    // The parent is cut from the path at its last slash, as bytes, so the CP949 name comes through
    // whole.
    QCOMPARE(list_->nativePath(), kimchi);
}

// Supplies main() with the application object that widgets need. The moc file is included below it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestDirListBox)
#include "tst_dirlistbox.moc"
