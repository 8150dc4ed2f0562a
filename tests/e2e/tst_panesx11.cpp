// The window's panes on a real X display (Xvfb), driven with xdotool as a user's hands drive them: what only
// X11 shows (a middle click pastes the primary selection, Shift+Enter typed on the keyboard), and a full dump
// with its scroll bar, checked and shot into e2e-shots. QV_SHOT_NAME names the shot, so that the run with
// the fallback fonts keeps its own.
// platform
#include "platform/codepage.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/controls/qtdialogs.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/pane/textpane.h"

// dump
#include "dump/dumpview.h"

// app
#include "app/frmserial.h"

// program
#include "program/program.h"

// support
#include "support/dumplayout.h"
#include "support/testpty.h"

// e2e
#include "e2e/xsession.h"

// Qt
#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// std
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// system
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

XSession* session = nullptr;

// The two panes by the place a user's hand goes to, in twips of the client area.
struct PaneSpot {
    const char* name;
    int left;
    int top;
};
constexpr PaneSpot kScript{"OutputTextBox", 120 + 3500, 600 + 1500};
constexpr PaneSpot kDump{"InputTextBox", 120 + 3500, 6480 + 1400};

// A file whose name is the given bytes, as a copy from another machine leaves it.
bool writeNamed(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

bool existsNamed(const QByteArray& path)
{
    return ::access(path.constData(), F_OK) == 0;
}

// Acts on each modal box as it opens, one step a box in turn, from inside the box's own event loop: a
// click that opens a box holds the test there until the box is answered.
class BoxSteps : public QObject
{
public:
    using Step = std::function<void(QWidget* box)>;
    explicit BoxSteps(std::vector<Step> steps) : steps_(std::move(steps))
    {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, &BoxSteps::poll);
        timer_.start();
    }
    [[nodiscard]] std::size_t taken() const { return next_; }

private:
    void poll()
    {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == last_ || !box->isVisible() || next_ >= steps_.size())
            return;
        last_ = box;
        steps_[next_++](box);
    }

    QTimer timer_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QPointer<QWidget> last_;
};

// What a label shows, as a screen reader is told it: for a label that takes its text for HTML, the text
// as that HTML lays it out.
QString shownText(const QLabel* label)
{
    QAccessibleInterface* face =
        label ? QAccessible::queryAccessibleInterface(const_cast<QLabel*>(label)) : nullptr;
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no label>");
}

// The program's real boxes in place of the scripted ones while it lives.
class RealDialogs
{
public:
    RealDialogs() : scripted_(qv::Dialogs::install(std::make_unique<qv::QtDialogs>())) {}
    ~RealDialogs() { (void)qv::Dialogs::install(std::move(scripted_)); }
    RealDialogs(const RealDialogs&) = delete;
    RealDialogs& operator=(const RealDialogs&) = delete;

private:
    std::unique_ptr<qv::Dialogs> scripted_;
};

} // namespace

class PanesX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fullDumpShowsEveryCellUnderItsHeader();
    void middleClickChangesNoPane_data();
    void middleClickChangesNoPane();
    void shiftEnterTypesALineEnd();
    void noDeleteOrRenameInAnotherFolder_data();
    void noDeleteOrRenameInAnotherFolder();
    void inputMethodTypesKorean_data();
    void inputMethodTypesKorean();
    void keysStepOverACharacterBeyondThePlane_data();
    void keysStepOverACharacterBeyondThePlane();
    void aWideHangulLineScrollsToItsEnd();
    void aSavedScriptLoadsBackAsItWas_data();
    void aSavedScriptLoadsBackAsItWas();
    void filesNamedInOtherBytesAreLoadedRenamedAndDeleted();
    void aFolderNamedInOtherBytesIsOpened();
    void theBoxesShowTheirTextAsGiven_data();
    void theBoxesShowTheirTextAsGiven();

private:
    [[nodiscard]] qv::FrmSerial& w() { return program_->window(); }
    // Lets the window handle what the X server sent it while xdotool ran.
    static void settle() { QTest::qWait(400); }
    [[nodiscard]] bool setPrimarySelection(const QByteArray& text) const;
    // A click of a mouse button (1 left, 2 middle, 3 right: X's numbers) on a point of a widget, or two.
    static void clickAt(const QWidget& widget, QPoint point, int button, int count = 1);

    QTemporaryDir work_;
    QString previousDir_;
    std::unique_ptr<qv::test::TestPty> pty_;
    std::unique_ptr<qv::Program> program_;
    qv::ScriptedDialogs* dialogs_ = nullptr;
    QString dataFolder_; // where the lists stand at start
};

void PanesX11::initTestCase()
{
    QVERIFY(work_.isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(work_.path());
    // Keep-open mode on COM1, a pseudo-terminal whose far end plays the device.
    QFile cfg(QStringLiteral("Serial.cfg"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    QCOMPARE(cfg.write("0512001"), 7);
    cfg.close();
    pty_ = std::make_unique<qv::test::TestPty>();
    QVERIFY(pty_->isValid());
    pty_->pointCom1Here();
    dialogs_ = &qv::ScriptedDialogs::installNew();

    program_ = std::make_unique<qv::Program>();
    program_->start();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    QCOMPARE(w().state().linkOpen, 1);
    settle();
    QString report;
    QVERIFY2(session->findWindow(&report), qPrintable(report));
    settle();
    dataFolder_ = w().Dir1->path();
}

void PanesX11::cleanupTestCase()
{
    program_.reset();
    pty_.reset();
    QDir::setCurrent(previousDir_);
    // QTemporaryDir, as Qt's folder listing, passes over names that are not UTF-8 (a test that failed part
    // way leaves some).
    std::filesystem::remove_all(QFile::encodeName(work_.path()).toStdString());
}

bool PanesX11::setPrimarySelection(const QByteArray& text) const
{
    QProcess xclip;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), session->display());
    xclip.setProcessEnvironment(env);
    // xclip stays behind as the owner of the selection until another client takes it.
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("primary")});
    if (!xclip.waitForStarted())
        return false;
    xclip.write(text);
    xclip.closeWriteChannel();
    xclip.waitForFinished(5000);
    return session->run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                  QStringLiteral("primary")}) == QString::fromUtf8(text);
}

void PanesX11::fullDumpShowsEveryCellUnderItsHeader()
{
    qv::DumpView* pane = w().InputTextBox;
    pane->setText(QString());
    // Three times every byte value: 48 full lines, more than the pane shows.
    QByteArray bytes;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b)
            bytes.append(char(b));
    }
    QCOMPARE(::write(pty_->master(), bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    QTRY_COMPARE_WITH_TIMEOUT(pane->textLength(), qint64(48 * 77 - 2), 10000);
    settle();

    QVERIFY(pane->verticalScrollBar()->isVisible());
    // Every text cell is in sight: no horizontal scroll bar over the last line, and the end of every line
    // inside the viewport.
    QVERIFY(!pane->horizontalScrollBar()->isVisible());
    QCOMPARE(pane->horizontalScrollBar()->value(), 0);
    const QRect lineEnd = pane->cursorRect(47 * 77 + 75);
    QVERIFY2(
        lineEnd.left() < pane->viewport()->width(),
        qPrintable(
            QStringLiteral("a line ends at %1 of %2").arg(lineEnd.left()).arg(pane->viewport()->width())));

    const struct {
        const char* header;
        int first;
        int last;
    } headers[] = {{"Label7", 0, 7}, {"Label8", 10, 56}, {"Label9", 59, 74}};
    for (const auto& h : headers) {
        const auto* label = w().findChild<QLabel*>(QString::fromLatin1(h.header));
        QVERIFY(label);
        const qv::test::HeaderOffsets o = qv::test::headerOffsets(w(), *label, 47, h.first, h.last);
        QVERIFY2(std::abs(o.middle) <= o.cell / 2,
                 qPrintable(QStringLiteral("%1 stands %2 px beside its columns (a cell is %3 px)")
                                .arg(QString::fromLatin1(h.header))
                                .arg(o.middle)
                                .arg(o.cell)));
    }
    const QString name = qEnvironmentVariableIsSet("QV_SHOT_NAME") ? qEnvironmentVariable("QV_SHOT_NAME")
                                                                   : QStringLiteral("panes-dump-full");
    session->shot(QStringLiteral(QV_SHOT_DIR), name);
}

void PanesX11::middleClickChangesNoPane_data()
{
    QTest::addColumn<QString>("pane");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::newRow("the dump") << QString::fromLatin1(kDump.name) << kDump.left << kDump.top;
    QTest::newRow("the script") << QString::fromLatin1(kScript.name) << kScript.left << kScript.top;
}

void PanesX11::middleClickChangesNoPane()
{
    QFETCH(QString, pane);
    QFETCH(int, left);
    QFETCH(int, top);
    const bool dump = pane == QLatin1String(kDump.name);
    if (dump && w().InputTextBox->textLength() == 0)
        QCOMPARE(::write(pty_->master(), "ABCDEFGHIJKLMNOPQRS", 19), ssize_t(19));
    if (!dump)
        w().OutputTextBox->setText(QStringLiteral("1b 40\r\n0a"));
    const auto text = [&] { return dump ? w().InputTextBox->text() : w().OutputTextBox->text(); };
    const auto caret = [&] { return dump ? w().InputTextBox->selStart() : w().OutputTextBox->selStart(); };
    QTRY_VERIFY(!text().isEmpty());
    if (dump)
        w().InputTextBox->setSelStart(2);
    else
        w().OutputTextBox->setSelStart(2);
    settle();
    const QString before = text();
    QVERIFY(setPrimarySelection("HELLO"));

    // A wheel pressed while scrolling: on X11 the platform would paste the primary selection there.
    session->click(left, top, 2);
    settle();
    QVERIFY(!text().contains(QStringLiteral("HELLO")));
    QCOMPARE(text(), before);
    QCOMPARE(caret(), qint64(2));
}

void PanesX11::shiftEnterTypesALineEnd()
{
    w().OutputTextBox->setText(QString());
    session->click(kScript.left, kScript.top, 1);
    settle();
    QCOMPARE(QApplication::focusWidget(), w().OutputTextBox);
    session->xdo({QStringLiteral("type"), QStringLiteral("\"A")});
    session->xdo({QStringLiteral("key"), QStringLiteral("shift+Return")});
    session->xdo({QStringLiteral("type"), QStringLiteral("B\"")});
    settle();
    QCOMPARE(w().OutputTextBox->text(), QStringLiteral("\"A\r\nB\""));
}

void PanesX11::clickAt(const QWidget& widget, QPoint point, int button, int count)
{
    const QPoint at = widget.mapToGlobal(point);
    session->xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    session->xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
                  QString::number(button)});
    settle();
}

void PanesX11::noDeleteOrRenameInAnotherFolder_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("after");
    QTest::newRow("right button deletes")
        << 3 << QStringLiteral("선택된 파일을 삭제하시겠습니까?") << QString();
    QTest::newRow("middle button renames")
        << 2 << QStringLiteral("선택된 파일의 이름을 변경하시겠습니까?") << QStringLiteral("b.txt");
}

void PanesX11::noDeleteOrRenameInAnotherFolder()
{
    // a.txt selected in the data folder, then a sub-folder that holds an a.txt of its own opened: a right
    // (or middle) click on the file list, every question answered Yes, touches no file there. Once the
    // user has picked the file in the sub-folder, the same click does strike it.
    QFETCH(int, button);
    QFETCH(QString, question);
    QFETCH(QString, after);
    qv::FrmSerial& form = w();
    QCOMPARE(form.Dir1->setPath(dataFolder_), 0);
    const QString data = dataFolder_;
    QDir sub(QDir(data).filePath(QStringLiteral("sub")));
    QVERIFY(sub.removeRecursively());
    QVERIFY(QDir(data).mkdir(QStringLiteral("sub")));
    for (const QString& path :
         {QDir(data).filePath(QStringLiteral("a.txt")), sub.filePath(QStringLiteral("a.txt"))}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("0a"), 2);
    }
    form.Dir1->refresh();
    form.File1->refresh();
    settle();
    const auto answerYes = [&] {
        dialogs_->answers.clear();
        dialogs_->records.clear();
        dialogs_->answerButton(qv::MsgYes);
        dialogs_->answerText(QStringLiteral("b"));
    };
    const auto item = [](const QListWidget& list, const QString& text) {
        const QList<QListWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    };

    QListWidgetItem* file = item(*form.File1, QStringLiteral("a.txt"));
    QVERIFY(file);
    clickAt(*form.File1->viewport(), form.File1->visualItemRect(file).center(), 1);
    QCOMPARE(form.File1->fileName(), QStringLiteral("a.txt"));
    QListWidgetItem* folder = item(*form.Dir1, QStringLiteral("sub"));
    QVERIFY(folder);
    clickAt(*form.Dir1->viewport(), form.Dir1->visualItemRect(folder).center(), 1, 2);
    QCOMPARE(form.Dir1->path(), sub.absolutePath());
    QCOMPARE(form.File1->path(), sub.absolutePath());
    file = item(*form.File1, QStringLiteral("a.txt"));
    QVERIFY(file);
    const QPoint onFile = form.File1->visualItemRect(file).center();

    answerYes();
    clickAt(*form.File1->viewport(), onFile, button);
    QVERIFY2(sub.entryList(QDir::Files) == QStringList{QStringLiteral("a.txt")},
             qPrintable(QStringLiteral("the sub-folder holds: ") + sub.entryList(QDir::Files).join(u' ')));
    QVERIFY(QFile::exists(QDir(data).filePath(QStringLiteral("a.txt"))));
    QCOMPARE(dialogs_->records.size(), 0);
    session->shot(QStringLiteral(QV_SHOT_DIR), QStringLiteral("files-another-folder-%1").arg(button));

    clickAt(*form.File1->viewport(), onFile, 1);
    QCOMPARE(form.File1->fileName(), QStringLiteral("a.txt"));
    answerYes();
    clickAt(*form.File1->viewport(), onFile, button);
    QVERIFY(!dialogs_->records.isEmpty());
    QCOMPARE(dialogs_->records.first().text, question);
    QCOMPARE(sub.entryList(QDir::Files), after.isEmpty() ? QStringList() : QStringList{after});
    QVERIFY(QFile::exists(QDir(data).filePath(QStringLiteral("a.txt"))));

    QCOMPARE(form.Dir1->setPath(data), 0);
    QVERIFY(sub.removeRecursively());
    QVERIFY(QFile::remove(QDir(data).filePath(QStringLiteral("a.txt"))));
    form.Dir1->refresh();
    form.File1->refresh();
}

void PanesX11::inputMethodTypesKorean_data()
{
    QTest::addColumn<QString>("pane");
    QTest::newRow("the dump") << QString::fromLatin1(kDump.name);
    QTest::newRow("the script") << QString::fromLatin1(kScript.name);
}

void PanesX11::inputMethodTypesKorean()
{
    // The compose input method of the platform stands for a Korean one: its table (main() writes it)
    // turns F12 h a n into "한" and F12 g u l into "글", which it hands to the pane with the focus as
    // input-method text, as an input method commits a syllable.
    QFETCH(QString, pane);
    const bool dump = pane == QLatin1String(kDump.name);
    QWidget* widget =
        dump ? static_cast<QWidget*>(w().InputTextBox) : static_cast<QWidget*>(w().OutputTextBox);
    const auto text = [&] { return dump ? w().InputTextBox->text() : w().OutputTextBox->text(); };
    if (dump)
        w().InputTextBox->setText(QStringLiteral("\"\""));
    else
        w().OutputTextBox->setText(QStringLiteral("\"\""));
    const PaneSpot spot = dump ? kDump : kScript;
    session->click(spot.left, spot.top, 1);
    settle();
    QCOMPARE(QApplication::focusWidget(), widget);
    session->xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"),
                  QStringLiteral("End"), QStringLiteral("Left")});
    settle();
    session->xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"),
                  QStringLiteral("F12"), QStringLiteral("h"), QStringLiteral("a"), QStringLiteral("n"),
                  QStringLiteral("F12"), QStringLiteral("g"), QStringLiteral("u"), QStringLiteral("l")});
    settle();
    QCOMPARE(text(), QStringLiteral("\"한글\""));
    session->shot(QStringLiteral(QV_SHOT_DIR),
                  QStringLiteral("panes-input-method-%1").arg(dump ? "dump" : "script"));
}

void PanesX11::keysStepOverACharacterBeyondThePlane_data()
{
    inputMethodTypesKorean_data();
}

void PanesX11::keysStepOverACharacterBeyondThePlane()
{
    // A line holding 😀 (a surrogate pair of the contract's positions), then arrow keys, Backspace and
    // Delete on the keyboard: each steps over it or removes it whole, never half of the pair.
    QFETCH(QString, pane);
    const bool dump = pane == QLatin1String(kDump.name);
    const auto text = [&] { return dump ? w().InputTextBox->text() : w().OutputTextBox->text(); };
    const auto caret = [&] { return dump ? w().InputTextBox->selStart() : w().OutputTextBox->selStart(); };
    const PaneSpot spot = dump ? kDump : kScript;
    session->click(spot.left, spot.top, 1);
    settle();
    const auto keys = [](const QString& names) {
        session->xdo(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} +
                     names.split(u' '));
        settle();
    };
    const QString line = QStringLiteral("a😀b😀c");
    if (dump)
        w().InputTextBox->setText(line);
    else
        w().OutputTextBox->setText(line);
    keys(QStringLiteral("ctrl+Home Right Right"));
    QCOMPARE(caret(), qint64(3));
    keys(QStringLiteral("End Left Left"));
    QCOMPARE(caret(), qint64(4));
    keys(QStringLiteral("BackSpace"));
    QCOMPARE(text(), QStringLiteral("a😀😀c"));
    QCOMPARE(caret(), qint64(3));
    keys(QStringLiteral("Delete"));
    QCOMPARE(text(), QStringLiteral("a😀c"));
    QCOMPARE(caret(), qint64(3));
    keys(QStringLiteral("Left Delete"));
    QCOMPARE(text(), QStringLiteral("ac"));
    QCOMPARE(caret(), qint64(1));
}

void PanesX11::aWideHangulLineScrollsToItsEnd()
{
    // A note of Hangul wider than the dump pane, typed between dump lines: End brings its end into view.
    qv::DumpView* pane = w().InputTextBox;
    QString note;
    for (int i = 0; i < 90; ++i)
        note += QChar(0xAC00 + i * 37);
    pane->setText(QStringLiteral("00000001 41 42  AB\r\n") + note + QStringLiteral("\r\n00000002"));
    session->click(kDump.left, kDump.top, 1);
    settle();
    QCOMPARE(QApplication::focusWidget(), pane);
    session->xdo(
        {QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("Down"), QStringLiteral("End")});
    settle();
    QCOMPARE(pane->selStart(), qint64(20 + note.size()));
    const QRect caret = pane->cursorRect();
    QVERIFY2(caret.left() >= 0 && caret.right() <= pane->viewport()->width(),
             qPrintable(QStringLiteral("the caret stands at %1, the pane is %2 wide (scrolled %3 of %4)")
                            .arg(caret.left())
                            .arg(pane->viewport()->width())
                            .arg(pane->horizontalScrollBar()->value())
                            .arg(pane->horizontalScrollBar()->maximum())));
    // The scroll bar's end shows the line's end, and no more than a cell or two beyond it.
    pane->horizontalScrollBar()->setValue(pane->horizontalScrollBar()->maximum());
    settle();
    const QRect end = pane->cursorRect();
    const int cell = pane->fontMetrics().horizontalAdvance(QChar(0xAC00));
    QVERIFY2(end.right() <= pane->viewport()->width() && end.left() >= pane->viewport()->width() - 3 * cell,
             qPrintable(QStringLiteral("at the scroll bar's end the line ends at %1 of %2")
                            .arg(end.left())
                            .arg(pane->viewport()->width())));
    session->shot(QStringLiteral(QV_SHOT_DIR), QStringLiteral("panes-dump-wide-hangul"));
}

void PanesX11::aSavedScriptLoadsBackAsItWas_data()
{
    inputMethodTypesKorean_data();
}

void PanesX11::aSavedScriptLoadsBackAsItWas()
{
    // A script of syllables whose CP949 pairs also read as UTF-8 ("창" C3 A2 is "â"), saved from a pane
    // with Save and loaded again with a double click in the file list: the upper pane shows it as it was,
    // and the file holds CP949, as older files do.
    QFETCH(QString, pane);
    const bool dump = pane == QLatin1String(kDump.name);
    qv::FrmSerial& form = w();
    QCOMPARE(form.Dir1->setPath(dataFolder_), 0);
    const QString script = QStringLiteral("\"창\" 0a\r\n\"짝 치킨 체크\" 0a");
    const QString name = QStringLiteral("창-%1.txt").arg(dump ? "dump" : "script");
    const QString path = QDir(dataFolder_).filePath(name);
    QFile::remove(path);
    if (dump)
        form.InputTextBox->setText(script);
    else
        form.OutputTextBox->setText(script);
    const PaneSpot spot = dump ? kDump : kScript;
    session->click(spot.left, spot.top, 1);
    dialogs_->answers.clear();
    dialogs_->records.clear();
    dialogs_->answerFile(path);
    clickAt(*form.TextSave, form.TextSave->rect().center(), 1);
    QVERIFY(QFile::exists(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), qv::codepage::toAnsi(script));

    form.OutputTextBox->setText(QString());
    const QList<QListWidgetItem*> found = form.File1->findItems(name, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    form.File1->scrollToItem(found.first());
    settle();
    clickAt(*form.File1->viewport(), form.File1->visualItemRect(found.first()).center(), 1, 2);
    QCOMPARE(form.OutputTextBox->text(), script);
    QVERIFY(dialogs_->records.size() == 1 &&
            dialogs_->records.first().kind == qv::ScriptedDialogs::Kind::Save);
    QVERIFY(QFile::remove(path));
    form.File1->refresh();
}

void PanesX11::filesNamedInOtherBytesAreLoadedRenamedAndDeleted()
{
    // Two files copied from an older machine: one named in CP949 ("김치.txt"), one whose name is neither
    // UTF-8 nor CP949. Both are listed; the first loads with a double click and takes a Korean name with the
    // middle button (written in UTF-8, as every name the program writes), the other goes with the right one.
    qv::FrmSerial& form = w();
    QCOMPARE(form.Dir1->setPath(dataFolder_), 0);
    const QByteArray folder = QFile::encodeName(dataFolder_) + '/';
    const QByteArray ansi = folder + QByteArray("\xB1\xE8\xC4\xA1.txt");
    const QByteArray neither = folder + QByteArray("\xFF\xFE"
                                                   "feed.hex");
    const QByteArray renamed = folder + QStringLiteral("새 이름.txt").toUtf8();
    ::unlink(renamed.constData());
    QVERIFY(writeNamed(ansi, "\"A\" 0a"));
    QVERIFY(writeNamed(neither, "0a 0a"));
    form.File1->refresh();
    settle();
    const auto item = [&form](const QString& text) {
        const QList<QListWidgetItem*> found = form.File1->findItems(text, Qt::MatchExactly);
        if (found.isEmpty())
            return QPoint();
        form.File1->scrollToItem(found.first());
        return form.File1->visualItemRect(found.first()).center();
    };
    const QPoint kimchi = item(QStringLiteral("김치.txt"));
    session->shot(QStringLiteral(QV_SHOT_DIR), QStringLiteral("files-named-in-other-bytes"));
    QVERIFY2(!kimchi.isNull(), qPrintable(QStringLiteral("listed: ") + [&form] {
        QStringList names;
        for (int i = 0; i < form.File1->count(); ++i)
            names << form.File1->item(i)->text();
        return names.join(QStringLiteral(", "));
    }()));

    form.OutputTextBox->setText(QString());
    dialogs_->answers.clear();
    dialogs_->records.clear();
    clickAt(*form.File1->viewport(), kimchi, 1, 2);
    QCOMPARE(form.OutputTextBox->text(), QStringLiteral("\"A\" 0a"));
    QVERIFY(dialogs_->records.isEmpty());

    dialogs_->answerButton(qv::MsgYes);
    dialogs_->answerText(QStringLiteral("새 이름"));
    clickAt(*form.File1->viewport(), item(QStringLiteral("김치.txt")), 2);
    QCOMPARE(dialogs_->records.size(), 2); // the question and the input box, no failure
    QVERIFY(!existsNamed(ansi));
    QVERIFY(existsNamed(renamed));
    QFile moved(QFile::decodeName(renamed));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), QByteArray("\"A\" 0a"));
    QVERIFY(!item(QStringLiteral("새 이름.txt")).isNull());

    const QPoint other = item(QStringLiteral("\\xff\\xfefeed.hex"));
    QVERIFY(!other.isNull());
    clickAt(*form.File1->viewport(), other, 1);
    QCOMPARE(form.File1->nativeFileName(), QByteArray("\xFF\xFE"
                                                      "feed.hex"));
    dialogs_->records.clear();
    dialogs_->answerButton(qv::MsgYes);
    clickAt(*form.File1->viewport(), other, 3);
    QCOMPARE(dialogs_->records.size(), 1);
    QVERIFY(!existsNamed(neither));
    QVERIFY(item(QStringLiteral("\\xff\\xfefeed.hex")).isNull());

    QCOMPARE(::unlink(renamed.constData()), 0);
    form.File1->refresh();
}

void PanesX11::aFolderNamedInOtherBytesIsOpened()
{
    // A folder copied from an older machine, named in CP949 ("김치"), holding a script: the folder list
    // shows it, a double click opens it, the file list shows its file, a double click loads that; a double
    // click on the data folder's own entry leads back.
    qv::FrmSerial& form = w();
    QCOMPARE(form.Dir1->setPath(dataFolder_), 0);
    const QByteArray kimchi = QFile::encodeName(dataFolder_) + "/\xB1\xE8\xC4\xA1";
    std::filesystem::remove_all(kimchi.toStdString());
    QCOMPARE(::mkdir(kimchi.constData(), 0700), 0);
    QVERIFY(writeNamed(kimchi + "/inside.txt", "\"\xB1\xE8\xC4\xA1\" 0a"));
    form.Dir1->refresh();
    settle();
    const auto at = [](QListWidget& list, const QString& text) {
        const QList<QListWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
        if (found.isEmpty())
            return QPoint();
        list.scrollToItem(found.first());
        return list.visualItemRect(found.first()).center();
    };
    const QPoint folder = at(*form.Dir1, QStringLiteral("김치"));
    QVERIFY2(!folder.isNull(), qPrintable(QStringLiteral("listed: ") + [&form] {
        QStringList names;
        for (int i = 0; i < form.Dir1->count(); ++i)
            names << form.Dir1->item(i)->text();
        return names.join(QStringLiteral(", "));
    }()));
    clickAt(*form.Dir1->viewport(), folder, 1, 2);
    QCOMPARE(form.Dir1->nativePath(), kimchi);
    QCOMPARE(form.File1->nativePath(), kimchi);
    const QPoint file = at(*form.File1, QStringLiteral("inside.txt"));
    QVERIFY(!file.isNull());
    session->shot(QStringLiteral(QV_SHOT_DIR), QStringLiteral("folder-named-in-other-bytes"));

    form.OutputTextBox->setText(QString());
    dialogs_->records.clear();
    clickAt(*form.File1->viewport(), file, 1, 2);
    QCOMPARE(form.OutputTextBox->text(), QStringLiteral("\"김치\" 0a"));
    QVERIFY(dialogs_->records.isEmpty());

    const QPoint data = at(*form.Dir1, QFileInfo(dataFolder_).fileName());
    QVERIFY(!data.isNull());
    clickAt(*form.Dir1->viewport(), data, 1, 2);
    QCOMPARE(form.Dir1->path(), dataFolder_);
    QCOMPARE(form.File1->path(), dataFolder_);
    std::filesystem::remove_all(kimchi.toStdString());
    form.Dir1->refresh();
}

void PanesX11::theBoxesShowTheirTextAsGiven_data()
{
    // The real boxes, opened as a user opens them: the rename prompt (the middle button on a file, Yes to
    // the question) and the message of a load that fails (a double click on a file removed behind the
    // list's back). What the label shows is the text to the character: the rename prompt's blanks at the
    // start of its three middle lines, and a file name that looks like markup.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rename"); // else a load that fails
    QTest::addColumn<QString>("shown");
    QTest::newRow("the rename prompt") << QStringLiteral("a  b.txt") << true
                                       << QStringLiteral("새로운 이름을 입력하세요\r\n\r\n"
                                                         "    확장자를 생략하면 기존 형식으로 저장 됩니다\r\n"
                                                         "    확장자가 기존형식과 다르면 변경됩니다.\r\n"
                                                         "    *.(txt) 또는 *.(bat) 또는 *.(hex)\r\n\r\n"
                                                         "기존화일명 : a  b.txt");
    QTest::newRow("a load that fails, a name like markup")
        << QStringLiteral("<b>  a.txt") << false << QStringLiteral("<b>  a.txt 파일을 읽을 수 없습니다.");
}

void PanesX11::theBoxesShowTheirTextAsGiven()
{
    QFETCH(QString, name);
    QFETCH(bool, rename);
    QFETCH(QString, shown);
    qv::FrmSerial& form = w();
    QCOMPARE(form.Dir1->setPath(dataFolder_), 0);
    const QString path = QDir(dataFolder_).filePath(name);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("0a"), 2);
    }
    form.File1->refresh();
    const QList<QListWidgetItem*> found = form.File1->findItems(name, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    form.File1->scrollToItem(found.first());
    settle();
    const QPoint onFile = form.File1->visualItemRect(found.first()).center();
    clickAt(*form.File1->viewport(), onFile, 1);
    QCOMPARE(form.File1->fileName(), name);

    const RealDialogs real;
    const QString shot = rename ? QStringLiteral("box-rename-prompt") : QStringLiteral("box-load-failed");
    QString label;
    const auto clickButton = [](QAbstractButton* button) {
        if (button)
            clickAt(*button, button->rect().center(), 1);
    };
    const auto readLabel = [&](QWidget* box, const QLabel* text) {
        QVERIFY(QTest::qWaitForWindowExposed(box));
        settle();
        label = shownText(text);
        session->shot(QStringLiteral(QV_SHOT_DIR), shot);
    };
    std::vector<BoxSteps::Step> steps;
    if (rename) {
        // Yes to the question, then the prompt read and cancelled, then the cancellation's message.
        steps.push_back([&](QWidget* box) {
            QVERIFY(QTest::qWaitForWindowExposed(box));
            if (auto* question = qobject_cast<QMessageBox*>(box))
                clickButton(question->button(QMessageBox::Yes));
        });
        steps.push_back([&](QWidget* box) {
            auto* input = qobject_cast<QInputDialog*>(box);
            readLabel(box, input ? input->findChild<QLabel*>() : nullptr);
            auto* buttons = box->findChild<QDialogButtonBox*>();
            clickButton(buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr);
        });
    } else {
        QVERIFY(QFile::remove(path));
    }
    steps.push_back([&](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        if (!rename)
            readLabel(box,
                      message ? message->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")) : nullptr);
        clickButton(message ? message->button(QMessageBox::Ok) : nullptr);
    });
    const std::size_t expected = steps.size();
    const BoxSteps hands(std::move(steps));
    clickAt(*form.File1->viewport(), onFile, rename ? 2 : 1, rename ? 1 : 2);
    QTRY_COMPARE_WITH_TIMEOUT(hands.taken(), expected, 10000);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(label, shown);
    QFile::remove(path);
    form.File1->refresh();
}

int main(int argc, char* argv[])
{
    const QStringList missing = XSession::missingTools();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "%s not installed (make test installs them)\n",
                     qPrintable(missing.join(QLatin1Char(' '))));
        return 1;
    }
    XSession x;
    if (!x.start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    session = &x;
    // This process is the program's window on that display, at 96 dpi.
    const QProcessEnvironment env = x.programEnvironment();
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "QT_FONT_DPI"})
        qputenv(name, env.value(QString::fromLatin1(name)).toLocal8Bit());
    qunsetenv("QT_SCALE_FACTOR");
    // The platform's compose input method, with a table of two Korean syllables, as the input method.
    QTemporaryDir setup;
    const QString composeFile = setup.filePath(QStringLiteral("Compose"));
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // Sequences begin with F12, a key of every keymap: xdotool would bind a key missing from the keymap
    // (Multi_key) for one press only, and this server keeps no such binding for Qt to read.
    if (!setup.isValid() || !put(composeFile, "<F12> <h> <a> <n> : \"\xED\x95\x9C\"\n"
                                              "<F12> <g> <u> <l> : \"\xEA\xB8\x80\"\n")) {
        std::fprintf(stderr, "cannot write the compose table\n");
        return 1;
    }
    qputenv("XCOMPOSEFILE", QFile::encodeName(composeFile));
    qputenv("QT_IM_MODULE", "compose");
    qputenv("LC_ALL", "C.UTF-8");
    QApplication app(argc, argv);
    PanesX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_panesx11.moc"
