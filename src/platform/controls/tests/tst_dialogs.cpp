// platform
#include "platform/controls/dialogs.h"
#include "platform/controls/qtdialogs.h"
#include "platform/controls/scripteddialogs.h"

// Qt
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

// std
#include <functional>

using namespace qv;

namespace
{

// Runs action on the first visible top-level widget of type T once it appears (a modal box being open).
template <typename T> void whenShown(std::function<void(T*)> action)
{
    // Call this before the dialog call: that call blocks in an event loop of its own, and it is in
    // that loop that the timer fires. The timer belongs to qApp because it has to live on after
    // this function returns.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    // The action is copied into the lambda, but what it captured by reference is not, so the
    // caller's locals must live until the box has closed.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // The list of top-level widgets holds hidden ones too, so a box that exists but is not
            // open yet is passed over until a later tick.
            if (auto* box = qobject_cast<T*>(w); box && box->isVisible()) {
                // Stopped before the action runs: if the action handles events, another tick could
                // act on the same box again. deleteLater() is needed because this code runs inside
                // the timer's own signal, and a plain delete would destroy the lambda while it
                // executes.
                timer->stop();
                timer->deleteLater();
                action(box);
                // Leaves the loop at once, because the action may have destroyed the box or other
                // widgets and the list being walked could now hold dead pointers.
                return;
            }
        }
    });
    timer->start();
}

// Values copied out of a message box while it is open, so that they can be compared after
// message() has returned.
struct Seen {
    QString title;
    QString text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

} // namespace

// Checks the filter conversion, the scripted dialogs and the real Qt boxes. A test of a real box
// first arms whenShown() and then makes the blocking call; the armed action reads the box and
// closes it, which lets the call return.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    // QTest pairs the two by the _data suffix: this one fills the table, then fileDialogFilters()
    // runs once for each row.
    void fileDialogFilters_data();
    void fileDialogFilters();
    void scriptedRecordsAndAnswers();
    void scriptedDefaultsWithEmptyQueue();
    void scriptedOnShowSeesTheOpenBox();
    void installReturnsPrevious();
    void qtMessageBoxShowsWhatItIsGiven_data();
    void qtMessageBoxShowsWhatItIsGiven();
    void qtButtonsSpeakKorean();
    void qtInputBoxReturnsTypedTextOrNothing();
    void qtInputBoxOutlivedByNoParent();
    void qtBoxesShowTheirTextAsGiven_data();
    void qtBoxesShowTheirTextAsGiven();
    void qtSaveDialogOffersFilters();
    void qtSaveDialogOpensWhereAsked_data();
    void qtSaveDialogOpensWhereAsked();
};

void TestDialogs::cleanup()
{
    // Runs after each test function and each data row, so no queue or record reaches the next one.
    // install() hands back the previous Dialogs as a unique_ptr, and dropping that result here
    // destroys it.
    Dialogs::install(nullptr);
}

void TestDialogs::fileDialogFilters_data()
{
    // The filter is a chain of descriptions and patterns separated by bars; expected is the list
    // of name filters as QFileDialog takes it.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // The description A(*.txt) already shows its pattern and stays as it is. B does not, so its
    // pattern is added: B (*.bat). The closing bar makes no third entry.
    QTest::newRow("two pairs") << QStringLiteral("A(*.txt)|*.txt|B|*.bat|")
                               << QStringList{QStringLiteral("A(*.txt)"), QStringLiteral("B (*.bat)")};
    // Each description already shows its pattern, with or without a blank before the bracket, so
    // none of them may gain a second one.
    QTest::newRow("the save dialog's four")
        << QStringLiteral(
               "ASCII Text Files(*.txt)|*.txt|Batch Files (*.bat)|*.bat|Hexadecimal Files (*.hex)|*.hex|"
               "Rich Text Files (*.rtf)|*.rtf|")
        << QStringList{QStringLiteral("ASCII Text Files(*.txt)"), QStringLiteral("Batch Files (*.bat)"),
                       QStringLiteral("Hexadecimal Files (*.hex)"),
                       QStringLiteral("Rich Text Files (*.rtf)")};
    // The closing bar is optional: the last pattern ends with the string just as well.
    QTest::newRow("no closing bar") << QStringLiteral("A|*.a|B|*.b")
                                    << QStringList{QStringLiteral("A (*.a)"), QStringLiteral("B (*.b)")};
    // B has no pattern after it, so this half pair yields nothing, while the complete pair before
    // it is kept.
    QTest::newRow("odd part dropped") << QStringLiteral("A|*.a|B|") << QStringList{QStringLiteral("A (*.a)")};
    // Semicolons separate the patterns in the source, blanks in the result: *.txt;*.bat becomes
    // (*.txt *.bat).
    QTest::newRow("several patterns")
        << QStringLiteral("Scripts|*.txt;*.bat|") << QStringList{QStringLiteral("Scripts (*.txt *.bat)")};
    // A bracket in the description counts only if it shows this pair's own pattern. (*.x) is not
    // *.a, so (*.a) is added behind it.
    QTest::newRow("description shows another pattern")
        << QStringLiteral("A (*.x)|*.a|") << QStringList{QStringLiteral("A (*.x) (*.a)")};
    QTest::newRow("empty") << QString() << QStringList{};
    // A is followed by an empty pattern. Its pair is skipped as a whole, so that B is still read
    // as a description and *.b as its pattern.
    QTest::newRow("empty pattern skipped")
        << QStringLiteral("A||B|*.b|") << QStringList{QStringLiteral("B (*.b)")};
}

void TestDialogs::fileDialogFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    // The qv:: is needed: inside this class the bare name finds the test method and hides the
    // function under test.
    QCOMPARE(qv::fileDialogFilters(filter), expected);
}

void TestDialogs::scriptedRecordsAndAnswers()
{
    ScriptedDialogs& dialogs = ScriptedDialogs::installNew();
    // The boxes below are opened through Dialogs::current(), so it must first be certain that this
    // leads to the object whose queue and records are checked.
    QCOMPARE(&Dialogs::current(), &dialogs);
    // Queued in the order the boxes will ask: Yes for the first question, then the text, the file,
    // and No for the last question.
    dialogs.answerButton(MsgYes);
    dialogs.answerText(QStringLiteral("new.txt"));
    dialogs.answerFile(QStringLiteral("/tmp/x.rtf"));
    dialogs.answerButton(MsgNo);

    // A notice takes no answer from the queue.
    QCOMPARE(
        Dialogs::current().message(nullptr, QStringLiteral("알림"), MsgButtons::Ok, MsgIcon::Exclamation, {}),
        MsgOk);
    QCOMPARE(Dialogs::current().message(nullptr, QStringLiteral("저장할까요?"), MsgButtons::YesNo,
                                        MsgIcon::Question, QStringLiteral("제목")),
             MsgYes);
    QCOMPARE(Dialogs::current().input(nullptr, QStringLiteral("새 이름"), QStringLiteral("이름"),
                                      QStringLiteral("old.txt")),
             QStringLiteral("new.txt"));
    SaveFileRequest request;
    request.title = QStringLiteral("저장");
    request.filter = QStringLiteral("A|*.a|");
    QCOMPARE(Dialogs::current().saveFile(nullptr, request),
             std::optional<QString>(QStringLiteral("/tmp/x.rtf")));
    QCOMPARE(
        Dialogs::current().message(nullptr, QStringLiteral("또?"), MsgButtons::YesNo, MsgIcon::Question, {}),
        MsgNo);
    // The No just returned is also what an empty queue would give. That the queue held it until
    // then and is empty now shows that all four answers were taken, one for each box that asks.
    QVERIFY(dialogs.answers.empty());

    // Five records against four answers, since the notice is recorded as well.
    QCOMPARE(dialogs.records.size(), 5);
    QCOMPARE(dialogs.records.at(0).kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(dialogs.records.at(0).text, QStringLiteral("알림"));
    // The title is recorded as the caller gave it. The application's title is not put in its place
    // here, which lets a test see that none was given.
    QCOMPARE(dialogs.records.at(0).title, QString());
    QCOMPARE(dialogs.records.at(0).icon, MsgIcon::Exclamation);
    QCOMPARE(dialogs.records.at(1).title, QStringLiteral("제목"));
    QCOMPARE(dialogs.records.at(1).buttons, MsgButtons::YesNo);
    QCOMPARE(dialogs.records.at(2).kind, ScriptedDialogs::Kind::Input);
    QCOMPARE(dialogs.records.at(2).text, QStringLiteral("새 이름"));
    QCOMPARE(dialogs.records.at(2).defaultText, QStringLiteral("old.txt"));
    QCOMPARE(dialogs.records.at(3).kind, ScriptedDialogs::Kind::Save);
    QCOMPARE(dialogs.records.at(3).title, QStringLiteral("저장"));
    // The whole request is kept in the record, so what the save dialog was asked for can be
    // checked afterwards.
    QCOMPARE(dialogs.records.at(3).request.filter, QStringLiteral("A|*.a|"));
}

void TestDialogs::scriptedDefaultsWithEmptyQueue()
{
    ScriptedDialogs& dialogs = ScriptedDialogs::installNew();
    // Nothing is queued, so each of these calls falls back to its refusing answer: No, an empty
    // text, no file.
    QCOMPARE(dialogs.message(nullptr, QStringLiteral("?"), MsgButtons::YesNo, MsgIcon::Question, {}), MsgNo);
    // The default text is what the box would have offered, not what a cancelled box returns.
    QCOMPARE(dialogs.input(nullptr, QStringLiteral("?"), {}, QStringLiteral("default")), QString());
    QCOMPARE(dialogs.saveFile(nullptr, SaveFileRequest{}), std::nullopt);
    // Cancel can also be queued on purpose. The result equals that of an empty queue, but this
    // entry is used up, which matters when more answers follow it.
    dialogs.answerFile(std::nullopt);
    QCOMPARE(dialogs.saveFile(nullptr, SaveFileRequest{}), std::nullopt);
    // Refused boxes are recorded too: one message, one input and two save dialogs.
    QCOMPARE(dialogs.records.size(), 4);
}

void TestDialogs::scriptedOnShowSeesTheOpenBox()
{
    ScriptedDialogs& dialogs = ScriptedDialogs::installNew();
    // No queue has the size -1, so the check at the end also fails if onShow never ran.
    int seenBefore = -1;
    dialogs.onShow = [&](const ScriptedDialogs::Record& record) {
        // A failing QCOMPARE returns from the lambda only, not from the test. seenBefore then
        // keeps its -1 and the last check fails as well.
        QCOMPARE(record.text, QStringLiteral("질문"));
        seenBefore = static_cast<int>(dialogs.answers.size()); // not answered yet
    };
    dialogs.answerButton(MsgYes);
    QCOMPARE(dialogs.message(nullptr, QStringLiteral("질문"), MsgButtons::YesNo, MsgIcon::Question, {}),
             MsgYes);
    // One answer was still waiting when onShow ran. Had the answer been taken before the callback,
    // the size seen would be 0.
    QCOMPARE(seenBefore, 1);
}

void TestDialogs::installReturnsPrevious()
{
    ScriptedDialogs& first = ScriptedDialogs::installNew();
    auto second = std::make_unique<ScriptedDialogs>();
    // Kept as a raw pointer because the move below leaves second null.
    ScriptedDialogs* secondPtr = second.get();
    // Holding the result keeps the first object alive. If it were dropped, first would refer to a
    // destroyed object in the comparison that follows.
    std::unique_ptr<Dialogs> previous = Dialogs::install(std::move(second));
    QCOMPARE(previous.get(), &first);
    QCOMPARE(&Dialogs::current(), secondPtr);
}

void TestDialogs::qtMessageBoxShowsWhatItIsGiven_data()
{
    // The enums travel through the table as int, and the test casts them back. click is the Qt
    // button to press, answer the Msg value that message() has to return for it.
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("click");
    QTest::addColumn<QString>("expectedTitle");
    QTest::addColumn<int>("expectedIcon");
    QTest::addColumn<int>("expectedButtons");
    QTest::addColumn<int>("answer");
    // Both buttons in one bit mask, the form in which standardButtons() reports them. The
    // comparison is for equality, so a box with an additional Cancel would fail.
    const int yesNo = QMessageBox::Yes | QMessageBox::No;
    QTest::newRow("question, yes") << int(MsgButtons::YesNo) << int(MsgIcon::Question)
                                   << QStringLiteral("저장") << int(QMessageBox::Yes)
                                   << QStringLiteral("저장") << int(QMessageBox::Question) << yesNo << MsgYes;
    QTest::newRow("question, no") << int(MsgButtons::YesNo) << int(MsgIcon::Question)
                                  << QStringLiteral("저장") << int(QMessageBox::No) << QStringLiteral("저장")
                                  << int(QMessageBox::Question) << yesNo << MsgNo;
    // Without a title the real box has to show applicationTitle(), whereas a scripted one just
    // records the empty string. Exclamation comes out as Qt's Warning icon.
    QTest::newRow("notice, untitled")
        << int(MsgButtons::Ok) << int(MsgIcon::Exclamation) << QString() << int(QMessageBox::Ok)
        << applicationTitle() << int(QMessageBox::Warning) << int(QMessageBox::Ok) << MsgOk;
    QTest::newRow("critical") << int(MsgButtons::Ok) << int(MsgIcon::Critical) << QStringLiteral("t")
                              << int(QMessageBox::Ok) << QStringLiteral("t") << int(QMessageBox::Critical)
                              << int(QMessageBox::Ok) << MsgOk;
    QTest::newRow("no icon") << int(MsgButtons::Ok) << int(MsgIcon::None) << QStringLiteral("t")
                             << int(QMessageBox::Ok) << QStringLiteral("t") << int(QMessageBox::NoIcon)
                             << int(QMessageBox::Ok) << MsgOk;
}

void TestDialogs::qtMessageBoxShowsWhatItIsGiven()
{
    QFETCH(int, buttons);
    QFETCH(int, icon);
    QFETCH(QString, title);
    QFETCH(int, click);
    QFETCH(QString, expectedTitle);
    QFETCH(int, expectedIcon);
    QFETCH(int, expectedButtons);
    QFETCH(int, answer);
    QtDialogs dialogs;
    Seen seen;
    // Zero is no button at all, so the value can match a row only if the action has read it from
    // an open box.
    int standardButtons = 0;
    // Armed before message() is called, since that call does not return until a button is pressed.
    // Everything is read before the click, because the click closes the box.
    whenShown<QMessageBox>([&](QMessageBox* box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        standardButtons = int(box->standardButtons());
        // Pressing the button itself, rather than ending the box with a result code, takes the
        // same way as a user's click.
        box->button(static_cast<QMessageBox::StandardButton>(click))->click();
    });
    const int result = dialogs.message(nullptr, QStringLiteral("포트를 열 수 없습니다"),
                                       static_cast<MsgButtons>(buttons), static_cast<MsgIcon>(icon), title);
    QCOMPARE(result, answer);
    QCOMPARE(seen.title, expectedTitle);
    QCOMPARE(seen.text, QStringLiteral("포트를 열 수 없습니다"));
    QCOMPARE(int(seen.icon), expectedIcon);
    QCOMPARE(standardButtons, expectedButtons);
}

void TestDialogs::qtButtonsSpeakKorean()
{
    // With Qt's own Korean translations installed (as the program does for a Korean desktop), the
    // standard buttons beside the Korean messages are Korean too.
    QTranslator translator;
    // The locale and the prefix make the name qtbase_ko, looked for in the folder where Qt keeps
    // its own translations. A missing file fails the test instead of skipping it, so the gap is
    // noticed.
    if (!translator.load(QLocale(QLocale::Korean), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QFAIL("Qt's Korean translations are missing: make deps installs them (qt6-translations-l10n)");
    // Installed before the box is opened, so that its buttons get their texts through it.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QtDialogs dialogs;
    QStringList texts;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        // The labels are copied while the box is open; the click below ends it.
        for (QAbstractButton* button : box->buttons())
            texts << button->text();
        box->button(QMessageBox::No)->click();
    });
    QCOMPARE(
        dialogs.message(nullptr, QStringLiteral("저장할까요?"), MsgButtons::YesNo, MsgIcon::Question, {}),
        MsgNo);
    // The labels are plain copies by now, so the translator can go before they are checked.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(texts.size(), 2);
    // The texts are joined because the order of the buttons depends on the platform. They are
    // searched, not compared, because a label may carry a mnemonic beside the word.
    QVERIFY2(texts.join(QLatin1Char(' ')).contains(QStringLiteral("예")),
             qPrintable(texts.join(QLatin1Char(' '))));
    QVERIFY2(texts.join(QLatin1Char(' ')).contains(QStringLiteral("아니요")),
             qPrintable(texts.join(QLatin1Char(' '))));
}

void TestDialogs::qtInputBoxReturnsTypedTextOrNothing()
{
    QtDialogs dialogs;
    QString shownLabel;
    QString shownTitle;
    whenShown<QInputDialog>([&](QInputDialog* box) {
        shownLabel = box->labelText();
        shownTitle = box->windowTitle();
        // The default text has to stand in the field already, so it is read before the next line
        // overwrites it.
        QCOMPARE(box->textValue(), QStringLiteral("old.txt"));
        box->setTextValue(QStringLiteral("new.txt"));
        box->accept();
    });
    QCOMPARE(dialogs.input(nullptr, QStringLiteral("새 이름"), QStringLiteral("이름 바꾸기"),
                           QStringLiteral("old.txt")),
             QStringLiteral("new.txt"));
    QCOMPARE(shownLabel, QStringLiteral("새 이름"));
    QCOMPARE(shownTitle, QStringLiteral("이름 바꾸기"));

    // The first timer stopped when its box was found, so only this action meets the second box. It
    // types a text and then cancels, and the typed text must not come back.
    whenShown<QInputDialog>([](QInputDialog* box) {
        box->setTextValue(QStringLiteral("typed"));
        box->reject();
    });
    QCOMPARE(dialogs.input(nullptr, QStringLiteral("?"), {}, {}), QString());
}

void TestDialogs::qtInputBoxOutlivedByNoParent()
{
    // The window that opened the box goes away while it is open (the program is told to end): the box goes
    // with it, and the answer is that of a cancelled box.
    QtDialogs dialogs;
    // Made with new because the action deletes it while input() is still running; a window on the
    // stack would be destroyed a second time at the end of the test.
    auto* window = new QWidget;
    window->show();
    bool shown = false;
    whenShown<QInputDialog>([&](QInputDialog* box) {
        shown = true;
        box->setTextValue(QStringLiteral("typed"));
        // The box is destroyed together with its parent, so nothing may touch it after this line.
        // input() is still waiting in its event loop and has to come out of it without reading the
        // dead box.
        delete window;
    });
    // Neither the typed text nor the default *.txt may come back.
    QCOMPARE(dialogs.input(window, QStringLiteral("?"), {}, QStringLiteral("*.txt")), QString());
    // Without this check an input() that returned at once, with no box opened, would pass too.
    QVERIFY(shown);
}

void TestDialogs::qtBoxesShowTheirTextAsGiven_data()
{
    // What the label shows, as a screen reader is told it: every character as given, the blanks at the
    // start of a line and runs of blanks included, whatever the text holds.
    QTest::addColumn<bool>("input"); // the input box's prompt, or a message box's text
    QTest::addColumn<QString>("text");
    // Holds the hard cases together: empty lines, lines that begin with four blanks, and a last
    // line whose file name starts like a tag followed by two blanks. Shown as rich text, the tag
    // would vanish and the runs of blanks would shrink to one.
    const QString prompt = QStringLiteral("새로운 이름을 입력하세요\r\n\r\n"
                                          "    확장자를 생략하면 기존 형식으로 저장 됩니다\r\n"
                                          "    확장자가 기존형식과 다르면 변경됩니다.\r\n"
                                          "    *.(txt) 또는 *.(bat) 또는 *.(hex)\r\n\r\n"
                                          "기존화일명 : <b>  a.txt");
    QTest::newRow("the rename prompt") << true << prompt;
    // A tag at the very start makes Qt's automatic text format take the whole text for rich text,
    // which would swallow the <b> and the line break.
    QTest::newRow("a prompt that begins like markup") << true << QStringLiteral("<b>  a.txt\r\n    b");
    QTest::newRow("a message naming a file like markup")
        << false << QStringLiteral("<b>  a.txt 파일을 읽을 수 없습니다.");
    // The label must show &lt; as these four characters and not turn it into a single <.
    QTest::newRow("a message naming a file like an entity")
        << false << QStringLiteral("&lt;b&gt;  a.txt 파일을 삭제할 수 없습니다.");
    // No markup here: only the leading blanks of the two lines are at stake.
    QTest::newRow("a message of blanks") << false << QStringLiteral("    a\r\n    b");
}

void TestDialogs::qtBoxesShowTheirTextAsGiven()
{
    QFETCH(bool, input);
    QFETCH(QString, text);
    QtDialogs dialogs;
    QString shown;
    // Asks the label's accessible interface for its name instead of calling text(), which returns
    // the source string even when that is markup and looks different on the screen.
    const auto read = [&shown](QLabel* label) {
        // With no label or no interface a marker text is stored, so the comparison at the end
        // fails with a readable reason instead of a crash here.
        QAccessibleInterface* face = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
        shown = face ? face->text(QAccessible::Name) : QStringLiteral("<no label>");
    };
    // The two kinds of box are closed in different ways, and each branch checks the answer that
    // belongs to its way. What the label showed is compared once, below both.
    if (input) {
        whenShown<QInputDialog>([&](QInputDialog* box) {
            read(box->findChild<QLabel*>());
            box->reject();
        });
        QCOMPARE(dialogs.input(nullptr, text, QStringLiteral("이름변경"), QStringLiteral("*.txt")),
                 QString());
    } else {
        whenShown<QMessageBox>([&](QMessageBox* box) {
            // A message box can hold an icon label besides the text. qt_msgbox_label is the object
            // name Qt gives the text label, so the search cannot hit the wrong one.
            read(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
            box->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(dialogs.message(nullptr, text, MsgButtons::Ok, MsgIcon::None, QStringLiteral("오류")),
                 MsgOk);
    }
    QCOMPARE(shown, text);
}

void TestDialogs::qtSaveDialogOffersFilters()
{
    QtDialogs dialogs;
    QStringList filters;
    QString selectedFilter;
    QString title;
    // The filters and the title are read before reject(), which ends the dialog and lets
    // saveFile() return.
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        title = dialog->windowTitle();
        dialog->reject();
    });
    SaveFileRequest request;
    request.title = QStringLiteral("출력 저장");
    request.filter = QStringLiteral("ASCII Text Files(*.txt)|*.txt|Rich Text Files (*.rtf)|*.rtf|");
    // Counted from 1: the 2 asks for the second pair, Rich Text Files, which is expected as the
    // selected filter below.
    request.filterIndex = 2;
    // A rejected dialog gives no path at all, which differs from an empty path.
    QCOMPARE(dialogs.saveFile(nullptr, request), std::nullopt);
    QCOMPARE(filters, (QStringList{QStringLiteral("ASCII Text Files(*.txt)"),
                                   QStringLiteral("Rich Text Files (*.rtf)")}));
    QCOMPARE(selectedFilter, QStringLiteral("Rich Text Files (*.rtf)"));
    QCOMPARE(title, QStringLiteral("출력 저장"));
}

void TestDialogs::qtSaveDialogOpensWhereAsked_data()
{
    QTest::addColumn<QString>("directory"); // relative to a scratch folder
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("shownFolder");
    QTest::addColumn<QString>("shownName");

    // No name is offered here, so only the folder is compared.
    QTest::newRow("the listed folder") << "데이타" << QString() << "데이타" << QString();
    // The offered name brings a folder of its own, and that one wins: 데이타 is asked for as the
    // directory, but the dialog has to open in other with taken.txt in the name field.
    QTest::newRow("the name offered again") << "데이타"
                                            << "other/taken.txt"
                                            << "other"
                                            << "taken.txt";
}

void TestDialogs::qtSaveDialogOpensWhereAsked()
{
    QFETCH(QString, directory);
    QFETCH(QString, fileName);
    QFETCH(QString, shownFolder);
    QFETCH(QString, shownName);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both folders must exist, because canonicalPath() is empty for a missing one and two empty
    // strings would compare as equal.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("데이타")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("other")));

    QtDialogs dialogs;
    QString folder;
    QString name;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        // Canonical on both sides of the comparison, so that a temporary path that runs through a
        // link still matches.
        folder = QDir(dialog->directory()).canonicalPath();
        const QStringList selected = dialog->selectedFiles();
        // selectedFiles() gives full paths. Just the name is kept, as the folder is compared
        // separately, and first() needs a list that is not empty.
        name = selected.isEmpty() ? QString() : QFileInfo(selected.first()).fileName();
        dialog->reject();
    });
    SaveFileRequest request;
    request.filter = QStringLiteral("ASCII Text Files(*.txt)|*.txt|");
    request.directory = dir.filePath(directory);
    // An empty column leaves the request without a name. Passed through filePath() it would become
    // the scratch folder's own path and be offered as a file.
    if (!fileName.isEmpty())
        request.fileName = dir.filePath(fileName);
    QCOMPARE(dialogs.saveFile(nullptr, request), std::nullopt);
    QCOMPARE(folder, QDir(dir.filePath(shownFolder)).canonicalPath());
    // With no name offered, Qt may report the folder itself as the selected file, so there is
    // nothing definite to compare.
    if (!shownName.isEmpty())
        QCOMPARE(name, shownName);
}

// Creates the application object that the timers of whenShown() belong to.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
