// platform
#include "platform/controls/combolist.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/intervaltimer.h"
#include "platform/pane/textpane.h"

// app
#include "app/fontchoice.h"
#include "app/frmserial.h"
#include "app/windowtexts.h"

// support
#include "support/dumplayout.h"

// Qt
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

// std
#include <algorithm>
#include <memory>

using qv::FrmSerial;
using qv::ScriptedDialogs;
using qv::WindowTexts;

namespace
{
// The back colour the tests expect of the pane that has the focus; focusColours checks first that
// it differs from the palette's Midlight, the colour of the other pane.
const QColor white(255, 255, 255);

// Expected geometry is written in the form's own unit and sent through the same FrmSerial::twips
// conversion, edge by edge. Width and height are converted on their own, not as the difference of
// two converted edges.
QRect twipsRect(int left, int top, int width, int height)
{
    return {FrmSerial::twips(left), FrmSerial::twips(top), FrmSerial::twips(width), FrmSerial::twips(height)};
}

// The caption or the entries of a control, whatever its kind.
QStringList captionOf(QWidget* w)
{
    // The casts go by base class, so push buttons and check boxes both take the QAbstractButton
    // branch, and lists derived from QComboBox give their entries in order.
    if (auto* l = qobject_cast<QLabel*>(w))
        return {l->text()};
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return {b->text()};
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStringList entries;
        for (int i = 0; i < c->count(); ++i)
            entries << c->itemText(i);
        return entries;
    }
    // Panes, progress bars and the directory and file lists end here with an empty list, which is
    // why their rows in controls_data carry {} as caption.
    return {};
}

// A dump of full lines as the receive handler writes them: line number, 16 hex cells, 16 text cells.
QString fullDump(int lines)
{
    QStringList out;
    for (int n = 1; n <= lines; ++n) {
        QString hex;
        QString text;
        for (int i = 0; i < 16; ++i) {
            const int byte = 0x40 + (n * 16 + i) % 0x3F;
            hex += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
            text += QChar(byte);
        }
        // Column count of a line: 8 digits and 2 blanks make 10, 16 hex cells of 3 make 58, one
        // blank makes 59, 16 text cells make 75. The column numbers in the dump tests rest on this
        // sum.
        out << QStringLiteral("%1  ").arg(n, 8, 10, QLatin1Char('0')) + hex + QLatin1Char(' ') + text;
    }
    // join puts the break between lines only, so a line takes 75 + 2 = 77 positions except the
    // last, which takes 75.
    return out.join(QStringLiteral("\r\n"));
}

// Fusion draws the face as a gentle gradient of the colour: light green comes out near (100, 252, 100).
bool isGreen(QRgb p)
{
    // The limits leave room for the gradient yet reject a white or grey face: white has a red of
    // 255, far above 140.
    return qGreen(p) > 200 && qRed(p) < 140 && qBlue(p) < 140;
}
} // namespace

// Drives one real FrmSerial per test row through mouse, keyboard and direct calls, then compares
// its controls, its state() and the dialogs it asked for. A slot named X_data fills the table from
// which X fetches its columns, so a column added in one must be fetched with the same name and
// type in the other. Message boxes go to ScriptedDialogs, which records them and calls onShow
// while the box counts as open.
class TestFrmSerial : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after each row of a data table, not just once per test
    // function, so no row sees the form of the row before.
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void fonts_data();
    void fonts();
    void captionsAreNotCutOff();
    void dumpLineFitsBesideScrollBar();
    void dumpHeadersStandOverTheirColumns_data();
    void dumpHeadersStandOverTheirColumns();
    void checkBoxShowsItsBox();
    void startValues();
    void window();
    void menuItemRaisesClickWithIndex0();
    void comboBackColourShows_data();
    void comboBackColourShows();

    void focusOrderFollowsTab();
    void firstFocusGoesToOutputPane();
    void focusColours();
    void clear_data();
    void clear();
    void clipboardReduction_data();
    void clipboardReduction();
    void abortShowsMessageThenUnloads_data();
    void abortShowsMessageThenUnloads();
    void abortKeepsTheScript_data();
    void abortKeepsTheScript();
    void abortAfterUnloadDoesNothing();
    void closingRaisesUnloadOnce();
    void closeInsideUnloadRaisesItOnce();

private:
    void showAndActivate();
    // Lives from init to cleanup; a test may close the window, but the object stays so that its
    // state can still be read.
    std::unique_ptr<FrmSerial> form_;
    // Borrowed from ScriptedDialogs::installNew and set anew in init; this class does not delete
    // it.
    ScriptedDialogs* dialogs_ = nullptr;
};

void TestFrmSerial::init()
{
    // The dialogs are installed before the form is built, so a box asked for during construction
    // would be recorded too. Tests compare records.size() with exact numbers and do not clear it,
    // which is why each row needs its own install.
    dialogs_ = &ScriptedDialogs::installNew();
    form_ = std::make_unique<FrmSerial>();
}

void TestFrmSerial::cleanup()
{
    form_.reset();
    // The clipboard belongs to the whole application, not to the form, so what clipboardReduction
    // put there would otherwise reach the next row.
    QGuiApplication::clipboard()->clear();
}

void TestFrmSerial::showAndActivate()
{
    form_->show();
    form_->activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so tests
    // that read the focus or send keys to it have to wait for activation first.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TestFrmSerial::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("caption");
    QTest::addColumn<QRect>("geometry");

    auto row = [](const char* name, const char* kind, const QStringList& caption, QRect geometry) {
        // The object name serves as row tag and as the key for findChildren in controls(); the
        // remaining columns are what that control must show.
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << caption << geometry;
    };
    row("Label1", "QLabel", {"Port"}, twipsRect(120, 0, 1095, 255));
    row("Label2", "QLabel", {"Baudrate"}, twipsRect(1320, 0, 1095, 255));
    row("Label3", "QLabel", {"Databits"}, twipsRect(2520, 0, 1095, 255));
    row("Label4", "QLabel", {"Parity"}, twipsRect(3720, 0, 1095, 255));
    row("Label5", "QLabel", {"Stopbits"}, twipsRect(4920, 0, 1095, 255));
    row("Label6", "QLabel", {"Flowcontrol"}, twipsRect(6120, 0, 1095, 255));
    row("Check1", "QCheckBox", {"Check1"}, twipsRect(960, 25, 255, 195));
    row("Combo1", "qv::ComboList", {"COM1", "COM2", "LPT1"}, twipsRect(120, 240, 1095, 315));
    row("Combo2", "qv::ComboList",
        {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"},
        twipsRect(1320, 240, 1095, 315));
    row("Combo3", "qv::ComboList", {"7", "8"}, twipsRect(2520, 240, 1095, 315));
    // A two-syllable word, 15 blanks and the parity letter.
    row("Combo4", "qv::ComboList",
        {QStringLiteral("짝수") + QString(15, QLatin1Char(' ')) + "E",
         QStringLiteral("홀수") + QString(15, QLatin1Char(' ')) + "O",
         QStringLiteral("없음") + QString(15, QLatin1Char(' ')) + "N"},
        twipsRect(3720, 240, 1095, 315));
    row("Combo5", "qv::ComboList", {"1", "2"}, twipsRect(4920, 240, 1095, 315));
    row("Combo6", "qv::ComboList", {QStringLiteral("없음"), "DTR/DSR", "CTS/RTS", "Xon/Xoff"},
        twipsRect(6120, 240, 1095, 315));
    // Some neighbours overlap slightly, and the rows hold them to it: this pane ends at 600 + 3015
    // = 3615, while the progress bar below starts at 3600. Moving one of them to close the overlap
    // breaks its row.
    row("OutputTextBox", "qv::TextPane", {}, twipsRect(120, 600, 7095, 3015));
    row("OutputProgressBar", "QProgressBar", {}, twipsRect(120, 3600, 7095, 135));
    row("cmdPrinting", "QPushButton", {"Printing"}, twipsRect(120, 3720, 1335, 495));
    row("cmdFeeding", "QPushButton", {"Feeding"}, twipsRect(1560, 3720, 1335, 495));
    row("cmdClear", "QPushButton", {"Clear"}, twipsRect(3000, 3720, 1335, 495));
    row("cmdCommDefault", "QPushButton", {"Comm Default"}, twipsRect(4440, 3720, 1335, 495));
    row("TextSave", "QPushButton", {"Save"}, twipsRect(5880, 3720, 1335, 495));
    row("Dir1", "qv::DirListBox", {}, twipsRect(120, 4320, 3495, 1980));
    row("File1", "qv::FileListBox", {}, twipsRect(3720, 4320, 3495, 1980));
    row("Label7", "QLabel", {"Line"}, twipsRect(120, 6315, 855, 255));
    row("Label8", "QLabel", {"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
        twipsRect(950, 6315, 4455, 255));
    row("Label9", "QLabel", {"Text Data"}, twipsRect(5400, 6315, 1575, 255));
    row("InputTextBox", "qv::DumpView", {}, twipsRect(120, 6480, 7095, 2895));
    row("InputProgressBar", "QProgressBar", {}, twipsRect(120, 9360, 7095, 135));
}

void TestFrmSerial::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QStringList, caption);
    QFETCH(QRect, geometry);

    const QList<QWidget*> found = form_->findChildren<QWidget*>(name);
    // Exactly one match also catches a control created twice under the same name, which findChild
    // would hide by returning just one of them.
    QCOMPARE(found.size(), 1);
    QWidget* w = found.constFirst();
    // className() gives the most derived class that has Q_OBJECT, with its namespace, hence
    // "qv::ComboList" and not "QComboBox" in the table.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    QCOMPARE(captionOf(w), caption);
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->parentWidget(), form_->centralWidget());

    if (auto* l = qobject_cast<QLabel*>(w))
        QVERIFY(l->alignment() & Qt::AlignHCenter);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QVERIFY(!c->isEditable());
        // The form opens with no entry chosen, although the lists are already filled.
        QCOMPARE(c->currentIndex(), -1);
    }
    if (auto* p = qobject_cast<QProgressBar*>(w)) {
        QCOMPARE(p->minimum(), 0);
        QCOMPARE(p->maximum(), 160);
        QCOMPARE(p->value(), 0);
    }
}

void TestFrmSerial::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family"); // empty: the window font, none of its own
    QTest::addColumn<double>("points");

    const QString sans = QStringLiteral("MS Sans Serif");
    const QString gothic = QStringLiteral("MS Gothic");
    for (const char* n : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Dir1"})
        QTest::newRow(n) << n << QString() << 9.75;
    QTest::newRow("Check1") << "Check1" << QStringLiteral("굴림") << 9.0;
    for (const char* n : {"Combo1", "Combo2", "Combo3", "Combo4", "Combo5", "Combo6", "File1"})
        QTest::newRow(n) << n << sans << 8.25;
    QTest::newRow("OutputTextBox") << "OutputTextBox" << gothic << 11.25;
    for (const char* n : {"cmdPrinting", "cmdFeeding", "cmdClear", "TextSave"})
        QTest::newRow(n) << n << sans << 12.0;
    QTest::newRow("cmdCommDefault") << "cmdCommDefault" << QString() << 9.75;
    // The dump and its headers: the classic half-width advance (halfWidthFont), tested in dumpColumns*.
    for (const char* n : {"Label7", "Label8", "Label9", "InputTextBox"})
        QTest::newRow(n) << n << QStringLiteral("dump") << 9.0;
}

void TestFrmSerial::fonts()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(double, points);

    const qv::FontChoice choice = qv::FontChoice::fromSystem();
    // The window font is checked in each row because rows with an empty family take their expected
    // family from it.
    QCOMPARE(form_->font().family(), choice.family(QStringLiteral("MS Sans Serif")));
    QCOMPARE(form_->font().pointSizeF(), 9.75);

    auto* w = form_->findChild<QWidget*>(name);
    QVERIFY(w);
    if (family == QLatin1String("dump")) {
        QCOMPARE(w->font(), choice.halfWidthFont(points, form_.get()));
        return;
    }
    // Named families also pass through FontChoice, so the test compares with what the system at
    // hand offers and not with the literal name.
    const QString expectedFamily = family.isEmpty() ? form_->font().family() : choice.family(family);
    QCOMPARE(w->font().family(), expectedFamily);
    // A caption too wide for its control in the fallback font may take a smaller size, never a larger one.
    QVERIFY2(w->font().pointSizeF() <= points, qPrintable(QString::number(w->font().pointSizeF())));
    // Shrinking has a floor of 70 percent: a 12 point button may go down to 8.4 points, an 8.25
    // point list to about 5.8.
    QVERIFY(w->font().pointSizeF() >= points * 0.7);
    const auto* b = qobject_cast<QAbstractButton*>(w);
    const auto* l = qobject_cast<QLabel*>(w);
    // Controls that are neither button nor label give an empty text, which skips the check below;
    // for them only the range of sizes counts.
    const QString text = b ? b->text() : l ? l->text() : QString();
    if (!text.isEmpty() && w->font().pointSizeF() < points) {
        QFont full = w->font();
        full.setPointSizeF(points);
        // A smaller size is accepted only if the caption at full size would take more than 80
        // percent of the width. In a control 100 px wide, a text of 70 px must therefore keep its
        // full size.
        QVERIFY2(QFontMetrics(full).horizontalAdvance(text) > w->width() * 0.8,
                 "shrunk although the caption had room");
    }
}

void TestFrmSerial::dumpLineFitsBesideScrollBar()
{
    showAndActivate();
    qv::DumpView* pane = form_->InputTextBox;
    const QString dump = fullDump(40);
    // Guards the column arithmetic below: 40 lines of 77 positions less the missing last line
    // break, 3078 in all.
    QVERIFY(dump.size() == 40 * 77 - 2);
    pane->setText(dump);
    // Forty lines are enough to bring up the vertical scroll bar, which takes width from the
    // viewport. The fit has to be measured with the bar present, so its visibility is checked
    // first.
    pane->setSelStart(pane->textLength());
    pane->refresh();
    QCoreApplication::processEvents();
    QVERIFY(pane->verticalScrollBar()->isVisible());
    // Every text cell stands in the pane: no horizontal scroll bar, and the end of the last cell of a line
    // lies inside the viewport.
    QVERIFY2(!pane->horizontalScrollBar()->isVisible(),
             qPrintable(QStringLiteral("scrolls by %1 px").arg(pane->horizontalScrollBar()->maximum())));
    const QRect end = pane->cursorRect(39 * 77 + 75);
    QVERIFY2(
        end.left() < pane->viewport()->width(),
        qPrintable(QStringLiteral("line ends at %1 of %2").arg(end.left()).arg(pane->viewport()->width())));
}

void TestFrmSerial::dumpHeadersStandOverTheirColumns_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("first"); // the columns under the header's text
    QTest::addColumn<int>("last");

    // Columns count from 0 within a dump line. The line number fills 0 to 7; hex cell 15 starts at
    // 10 + 15 * 3 = 55 and its second digit stands at 56; the text starts behind the separating
    // blank at 59 and ends at 59 + 15 = 74.
    QTest::newRow("Line over the line number") << "Label7" << 0 << 7;
    QTest::newRow("00 ... 0F over the hex cells") << "Label8" << 10 << 56;
    QTest::newRow("Text Data over the text cells") << "Label9" << 59 << 74;
}

void TestFrmSerial::dumpHeadersStandOverTheirColumns()
{
    QFETCH(QString, header);
    QFETCH(int, first);
    QFETCH(int, last);
    showAndActivate();
    form_->InputTextBox->setText(fullDump(3));
    // Text and layout must be up to date before positions are measured, hence the refresh and the
    // pass through the event queue.
    form_->InputTextBox->refresh();
    QCoreApplication::processEvents();

    auto* label = form_->findChild<QLabel*>(header);
    QVERIFY(label);
    const qv::test::HeaderOffsets o = qv::test::headerOffsets(*form_, *label, 1, first, last);
    // The header's text and its columns share their middle, within half a cell.
    QVERIFY2(std::abs(o.middle) <= o.cell / 2,
             qPrintable(QStringLiteral("header middle %1 px beside its columns (a cell is %2 px)")
                            .arg(o.middle)
                            .arg(o.cell)));
    // Only this header mirrors its columns character by character. Equal middles alone would let a
    // wider or narrower header pass, so both ends are compared as well.
    if (header == QLatin1String("Label8")) {
        // The digits line up one by one: the header's "00" over hex cell 0 and its "0F" over cell 15.
        QVERIFY2(std::abs(o.left) <= o.cell / 2, qPrintable(QString::number(o.left)));
        QVERIFY2(std::abs(o.right) <= o.cell / 2, qPrintable(QString::number(o.right)));
    }
}

void TestFrmSerial::captionsAreNotCutOff()
{
    // Measured with the font the control really has, so this complements fonts(): there a caption
    // may shrink, here it must have shrunk enough to fit.
    for (QLabel* l : form_->centralWidget()->findChildren<QLabel*>()) {
        const int advance = QFontMetrics(l->font()).horizontalAdvance(l->text());
        QVERIFY2(advance <= l->width(), qPrintable(l->objectName()));
    }
    for (QPushButton* b : form_->centralWidget()->findChildren<QPushButton*>()) {
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        const int advance = QFontMetrics(b->font()).horizontalAdvance(b->text());
        // A button loses the style's frame on both sides, so with a frame of 2 px a button 89 px
        // wide has 85 px for its caption.
        QVERIFY2(advance <= b->width() - 2 * frame, qPrintable(b->objectName()));
    }
    // The feed button also reads "Stop" while a send runs.
    QVERIFY(QFontMetrics(form_->cmdFeeding->font()).horizontalAdvance(QStringLiteral("Stop")) <
            form_->cmdFeeding->width());
}

void TestFrmSerial::checkBoxShowsItsBox()
{
    QStyleOptionButton option;
    // initFrom copies state, palette and rectangle from the widget but not the caption, so the
    // text is set by hand before the style is asked.
    option.initFrom(form_->Check1);
    option.text = form_->Check1->text();
    const QRect box =
        form_->Check1->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, form_->Check1);
    // The control is only 255 by 195 twips, so an indicator that the style places or sizes beyond
    // that would be clipped by the widget's edge.
    QVERIFY2(form_->Check1->rect().contains(box), qPrintable(QStringLiteral("indicator %1x%2 at %3,%4")
                                                                 .arg(box.width())
                                                                 .arg(box.height())
                                                                 .arg(box.x())
                                                                 .arg(box.y())));
    QVERIFY(!form_->Check1->isChecked());
    QCOMPARE(form_->Check1->palette().color(form_->Check1->foregroundRole()),
             QApplication::palette().color(QPalette::WindowText));
}

void TestFrmSerial::startValues()
{
    const qv::FormState& s = form_->state();
    // 0 stands for neither pane. It holds only because this test leaves the form hidden:
    // firstFocusGoesToOutputPane shows that show() alone already turns it into 1.
    QCOMPARE(s.focusPane, 0);
    QVERIFY(!s.linkFile);
    QCOMPARE(s.linkOpen, 0);
    QCOMPARE(s.savedPort + s.savedBaud + s.savedDataBits + s.savedParity + s.savedStopBits + s.savedFlow +
                 s.savedKeepOpen,
             0);
    QCOMPARE(s.dumpColumn, 0);
    QCOMPARE(s.markLine, 0);
    QCOMPARE(s.markHex, 0);
    QCOMPARE(s.markText, 0);
    QCOMPARE(s.sending, 0);
    QVERIFY(s.appDir.isEmpty());
    QVERIFY(form_->OutputTextBox->text().isEmpty());
    QVERIFY(form_->InputTextBox->text().isEmpty());
    QVERIFY(!form_->unloaded());
    QCOMPARE(form_->OutputProgressBarTimer->interval(), 0);
    QCOMPARE(form_->InputProgressBarTimer->interval(), 0);
    QVERIFY(form_->MSComm1);
}

void TestFrmSerial::window()
{
    QCOMPARE(form_->objectName(), QStringLiteral("frmSerial"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("Quorvane") + QString(14, QLatin1Char(' ')) + "Ver 1.33");
    QCOMPARE(WindowTexts::caption(), form_->windowTitle());
    // The missing maximize button and the equal minimum and maximum sizes go together: the window
    // has one fixed size.
    QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form_->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(form_->windowFlags() & Qt::WindowMinimizeButtonHint);

    showAndActivate();
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    QCOMPARE(form_->size(), form_->minimumSize());
    // Qt bounds resize() by the minimum and maximum size, so asking for 50 px more has to leave
    // the size as it was.
    form_->resize(form_->width() + 50, form_->height() + 50);
    QCOMPARE(form_->size(), form_->minimumSize());

    // Every control fits the client area in full, and the client area sits below the menu bar.
    QWidget* client = form_->centralWidget();
    QVERIFY(form_->rect().contains(client->geometry()));
    // isVisible() is true only once the window itself is shown, so this check has to come after
    // showAndActivate.
    QVERIFY(form_->menuBar()->isVisible());
    QVERIFY(client->geometry().top() >= form_->menuBar()->geometry().bottom());
    for (QWidget* w : client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY2(client->rect().contains(w->geometry()), qPrintable(w->objectName()));
    // The lowest edge is that of InputProgressBar, 9360 + 135 = 9495, and the rightmost that of
    // the panes, 120 + 7095 = 7215. The margin of 120 behind each equals the one on the left.
    QCOMPARE(client->height(), FrmSerial::twips(9495) + FrmSerial::twips(120));
    QCOMPARE(client->width(), FrmSerial::twips(7215) + FrmSerial::twips(120));
}

void TestFrmSerial::menuItemRaisesClickWithIndex0()
{
    const QList<QAction*> items = form_->menuBar()->actions();
    QCOMPARE(items.size(), 1);
    QAction* test = items.constFirst();
    QCOMPARE(test, form_->mnuTEST[0]);
    QCOMPARE(test->objectName(), QStringLiteral("mnuTEST"));
    QCOMPARE(test->text(), QStringLiteral("Test"));
    QVERIFY(!test->menu()); // an item of the bar itself, no drop-down

    showAndActivate();
    QSignalSpy clicks(form_.get(), &FrmSerial::mnuTESTClick);
    QMenuBar* bar = form_->menuBar();
    // The click goes to the place where the bar draws the item, so the whole way from mouse to
    // signal is tested and not just QAction::trigger().
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(test).center());
    // QTRY_COMPARE keeps the event loop running until the signal arrives or its time limit passes,
    // so a delayed trigger does not fail the test.
    QTRY_COMPARE(clicks.size(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), 0);
}

void TestFrmSerial::comboBackColourShows_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no entry") << -1 << true;
    QTest::newRow("an entry") << 0 << true;
    QTest::newRow("an entry, disabled (locked)") << 0 << false;
}

// The lists turn light green while locked: the colour must really show in the style in use.
void TestFrmSerial::comboBackColourShows()
{
    QFETCH(int, selected);
    QFETCH(bool, enabled);
    showAndActivate();
    qv::ComboList* list = form_->Combo2;
    list->setCurrentIndex(selected);
    list->setEnabled(enabled);
    // Set after setEnabled, in the locked state itself, because a style may paint a disabled list
    // from another palette group.
    list->setBackColor(QColor(0, 255, 0));
    QCOMPARE(list->backColor(), QColor(0, 255, 0));
    // The check reads painted pixels because backColor() would return the stored colour even if
    // the style ignored it. Positions are fractions of the image, so they also hold on a scaled
    // screen.
    QImage shot = list->grab().toImage();
    // Right of the text, left of the arrow, mid height: the list's face.
    QVERIFY2(isGreen(shot.pixel(shot.width() / 2, shot.height() / 2)),
             qPrintable(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)).name()));

    if (selected >= 0) {
        // The entry stays readable on the colour, locked (disabled) or not.
        int darkest = 255;
        // Scans the left half, where the entry "300" stands, leaving out 2 px of border at top,
        // bottom and left. The green face itself stays above the limit: qGray of (100, 252, 100)
        // is (1100 + 4032 + 500) / 32 = 176, so only the text can go below 120.
        for (int y = 2; y < shot.height() - 2; ++y) {
            for (int x = 2; x < shot.width() / 2; ++x)
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
        }
        QVERIFY2(darkest < 120, qPrintable(QString::number(darkest)));
    }

    // Going back to white must replace the green fully, as when the list is unlocked again.
    list->setBackColor(white);
    shot = list->grab().toImage();
    const QColor face(shot.pixel(shot.width() / 2, shot.height() / 2));
    QVERIFY2(face.red() > 235 && face.green() > 235 && face.blue() > 235, qPrintable(face.name()));
}

void TestFrmSerial::focusOrderFollowsTab()
{
    const QStringList expected = {"OutputTextBox",  "cmdPrinting", "cmdFeeding", "cmdClear",
                                  "cmdCommDefault", "TextSave",    "Combo1",     "Combo2",
                                  "Combo3",         "Combo4",      "Combo5",     "Combo6",
                                  "Check1",         "Dir1",        "File1",      "InputTextBox"};
    for (QWidget* w : form_->centralWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const bool takesFocus = w->focusPolicy() != Qt::NoFocus;
        // Works in both directions: a control missing from the list must refuse the focus, and a
        // listed one must accept it. A new focusable control therefore fails here until it gets
        // its place in the order.
        QCOMPARE(takesFocus, expected.contains(w->objectName()));
        if (!takesFocus)
            QVERIFY(qobject_cast<QLabel*>(w) || qobject_cast<QProgressBar*>(w));
    }

    showAndActivate();
    // The pane gets a text so that a Tab typed into it, instead of moving the focus on, would show
    // up in the comparison below.
    form_->OutputTextBox->setPlainText(QStringLiteral("1b 40"));
    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // The name is recorded before the key is sent, so the first entry is the control that has
        // the focus on opening. The focus widget is asked for again each time, since each Tab
        // moves it; the last Tab must lead back to the start.
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, expected);
    QCOMPARE(QApplication::focusWidget(), form_->OutputTextBox);     // round again
    QCOMPARE(form_->OutputTextBox->text(), QStringLiteral("1b 40")); // Tab moved on, typed nothing

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form_->InputTextBox);
}

void TestFrmSerial::firstFocusGoesToOutputPane()
{
    QSignalSpy got(form_->OutputTextBox, &qv::TextPane::GotFocus);
    // Shown directly and not through showAndActivate, because waiting for activation would hide
    // whether the state is right at once.
    form_->show();
    // At once, before the window is even active.
    QCOMPARE(form_->state().focusPane, 1);
    QCOMPARE(form_->OutputTextBox->backColor(), white);
    QCOMPARE(form_->InputTextBox->backColor(), form_->palette().color(QPalette::Midlight));
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), form_->OutputTextBox);
    QCOMPARE(form_->state().focusPane, 1);
}

void TestFrmSerial::focusColours()
{
    showAndActivate();
    const QColor light = form_->palette().color(QPalette::Midlight);
    // With equal colours the comparisons below would pass whether or not the panes were
    // recoloured.
    QVERIFY(light != white);
    QCOMPARE(form_->state().focusPane, 1);
    QCOMPARE(form_->OutputTextBox->backColor(), white);
    QCOMPARE(form_->InputTextBox->backColor(), light);

    // Mouse events of a scroll area arrive at its viewport, so the click is sent there while the
    // focus is expected on the pane itself.
    QTest::mouseClick(form_->InputTextBox->viewport(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form_->InputTextBox);
    QCOMPARE(form_->state().focusPane, 2);
    QCOMPARE(form_->OutputTextBox->backColor(), light);
    QCOMPARE(form_->InputTextBox->backColor(), white);

    // Other controls leave pane and colours as they are.
    QTest::mouseClick(form_->cmdPrinting, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form_->cmdPrinting);
    form_->Dir1->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), form_->Dir1);
    // focusPane names the pane that last had the focus, not the control that has it now. Clear
    // depends on this, as clicking its button takes the focus away from the pane.
    QCOMPARE(form_->state().focusPane, 2);
    QCOMPARE(form_->OutputTextBox->backColor(), light);
    QCOMPARE(form_->InputTextBox->backColor(), white);

    QTest::mouseClick(form_->OutputTextBox->viewport(), Qt::LeftButton);
    QCOMPARE(form_->state().focusPane, 1);
    QCOMPARE(form_->OutputTextBox->backColor(), white);
    QCOMPARE(form_->InputTextBox->backColor(), light);
}

void TestFrmSerial::clear_data()
{
    QTest::addColumn<int>("pane");
    QTest::newRow("neither pane yet") << 0;
    QTest::newRow("output pane") << 1;
    QTest::newRow("input pane") << 2;
}

void TestFrmSerial::clear()
{
    QFETCH(int, pane);
    showAndActivate();
    const QString script = QStringLiteral("1b 40 \"AB\"\r\n0a");
    const QString dump = QStringLiteral("00000001 12");
    form_->OutputTextBox->setText(script);
    form_->InputTextBox->setText(dump);
    if (pane == 2)
        QTest::mouseClick(form_->InputTextBox->viewport(), Qt::LeftButton);
    // Set last, because showing the form and clicking a pane both write focusPane. The 0 case can
    // be reached only this way here, since showing the form has already made it 1.
    form_->state().focusPane = static_cast<std::int16_t>(pane);

    QTest::mouseClick(form_->cmdClear, Qt::LeftButton);

    QCOMPARE(form_->OutputTextBox->text(), pane == 1 ? QString() : script);
    QCOMPARE(form_->InputTextBox->text(), pane == 2 ? QString() : dump);
    QCOMPARE(form_->state().focusPane, pane);
    QWidget* focused = QApplication::focusWidget();
    // Clearing hands the focus back to the emptied pane; with neither pane chosen it stays on the
    // button just clicked. The casts give the three branches one common pointer type.
    QCOMPARE(focused, pane == 1   ? static_cast<QWidget*>(form_->OutputTextBox)
                      : pane == 2 ? static_cast<QWidget*>(form_->InputTextBox)
                                  : static_cast<QWidget*>(form_->cmdClear));
    if (pane != 0)
        QCOMPARE(pane == 1 ? form_->OutputTextBox->backColor() : form_->InputTextBox->backColor(), white);
}

void TestFrmSerial::clipboardReduction_data()
{
    QTest::addColumn<QString>("held"); // "rich" or "image"
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("reduced");

    // Only the right button reduces the clipboard, whatever it holds; the other buttons must leave
    // the richer formats in place.
    QTest::newRow("right, rich text") << "rich" << int(Qt::RightButton) << true;
    QTest::newRow("right, picture") << "image" << int(Qt::RightButton) << true;
    QTest::newRow("left, rich text") << "rich" << int(Qt::LeftButton) << false;
    QTest::newRow("middle, rich text") << "rich" << int(Qt::MiddleButton) << false;
    QTest::newRow("left, picture") << "image" << int(Qt::LeftButton) << false;
}

void TestFrmSerial::clipboardReduction()
{
    QFETCH(QString, held);
    QFETCH(int, button);
    QFETCH(bool, reduced);
    showAndActivate();

    const QString plain = QStringLiteral("굵은 글씨 and \"AB\"");
    auto* data = new QMimeData;
    if (held == QLatin1String("rich")) {
        data->setHtml(QStringLiteral("<b>굵은</b> 글씨 and \"AB\""));
        data->setText(plain);
    } else {
        QImage picture(16, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        data->setImageData(picture);
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    // setMimeData takes over ownership of data, so the test neither deletes nor reads it
    // afterwards.
    clipboard->setMimeData(data);

    qv::TextPane* pane = form_->OutputTextBox;
    pane->setText(QStringLiteral("1b 40\r\n0a 0a"));
    pane->setSelStart(2);
    // The selection covers positions 2 to 6: blank, "4", "0" and both characters of the line
    // break. It crosses a line on purpose of the check below, which counts CR and LF as two.
    pane->setSelLength(5);
    QSignalSpy ups(pane, &qv::TextPane::MouseUp);
    QTest::mouseClick(pane->viewport(), Qt::MouseButton(button), {}, QPoint(60, 40));
    QCOMPARE(ups.size(), 1);

    // Fetched anew after the click, since replacing the clipboard's content does away with the old
    // data object.
    const QMimeData* now = clipboard->mimeData();
    QVERIFY(now);
    if (reduced) {
        QCOMPARE(now->formats(), QStringList{QStringLiteral("text/plain")});
        // A picture has no text to keep, yet text/plain must still be the one format left, with an
        // empty text.
        QCOMPARE(now->text(), held == QLatin1String("rich") ? plain : QString());
        QVERIFY(!now->hasHtml());
        QVERIFY(!now->hasImage());
    } else if (held == QLatin1String("rich")) {
        QVERIFY(now->hasHtml());
        QCOMPARE(now->text(), plain);
    } else {
        QVERIFY(now->hasImage());
    }
    // Left out for the other buttons, because an ordinary left click moves the caret and drops the
    // selection.
    if (button == Qt::RightButton) {
        // The pane's content, caret and selection stay as they were.
        QCOMPARE(pane->text(), QStringLiteral("1b 40\r\n0a 0a"));
        QCOMPARE(pane->selStart(), 2);
        QCOMPARE(pane->selLength(), 5);
    }
}

void TestFrmSerial::abortShowsMessageThenUnloads_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Code 5 has a text of its own without a number; other codes, 0 included, are put into the
    // general text.
    QTest::newRow("invalid call, 5") << 5 << QStringLiteral("통신중 중단되었습니다. 프로그램을 종료합니다.");
    QTest::newRow("13") << 13 << QStringLiteral("오류코드 13 번 에러로 프로그램을 종료합니다.");
    QTest::newRow("8020") << 8020 << QStringLiteral("오류코드 8020 번 에러로 프로그램을 종료합니다.");
    QTest::newRow("0") << 0 << QStringLiteral("오류코드 0 번 에러로 프로그램을 종료합니다.");
}

void TestFrmSerial::abortShowsMessageThenUnloads()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    showAndActivate();
    QSignalSpy unloads(form_.get(), &FrmSerial::Unload);
    // Both flags start with the value that fails, so the test also fails if onShow is not called
    // at all.
    bool unloadedWhileShown = true;
    bool visibleWhileShown = false;
    dialogs_->onShow = [&](const ScriptedDialogs::Record&) {
        // The box has to come while the form is still loaded and visible; Unload and hiding follow
        // only after it is answered.
        unloadedWhileShown = form_->unloaded() || unloads.size() > 0;
        visibleWhileShown = form_->isVisible();
    };

    form_->AbortOnTransferError(code);

    QCOMPARE(dialogs_->records.size(), 1);
    const ScriptedDialogs::Record& box = dialogs_->records.constFirst();
    QCOMPARE(box.kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(box.text, text);
    QCOMPARE(box.buttons, qv::MsgButtons::Ok);
    QCOMPARE(box.icon, qv::MsgIcon::None);
    QVERIFY(box.title.isEmpty()); // the seam shows the application's title
    QVERIFY(!qv::applicationTitle().isEmpty());
    QVERIFY(!unloadedWhileShown);
    QVERIFY(visibleWhileShown);

    QCOMPARE(unloads.size(), 1);
    QVERIFY(form_->unloaded());
    QVERIFY(!form_->isVisible());
}

void TestFrmSerial::abortKeepsTheScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("dataFolder"); // the data folder exists in appDir

    QTest::newRow("into the data folder") << QStringLiteral("1b 40 \"시리얼 통신\"\r\n0a 0a") << true;
    QTest::newRow("no data folder: the working directory") << QStringLiteral("\"AB\" 0a") << false;
    QTest::newRow("empty pane: nothing") << QString() << true;
}

void TestFrmSerial::abortKeepsTheScript()
{
    QFETCH(QString, script);
    QFETCH(bool, dataFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString data = dir.filePath(WindowTexts::dataFolderName());
    if (dataFolder)
        QVERIFY(QDir().mkdir(data));
    // A new form has an empty appDir, so the test points it to a temporary folder before the abort
    // and the rescued file lands there.
    form_->state().appDir = dir.path();
    // Without the data folder the file is expected in appDir itself; the abort is not expected to
    // create the folder.
    const QDir expectedFolder(dataFolder ? data : dir.path());
    showAndActivate();
    form_->OutputTextBox->setText(script);
    const QRegularExpression name(QStringLiteral("^복구-\\d{8}-\\d{6}\\.txt$"));
    const auto kept = [&] { return expectedFolder.entryList(QDir::Files).filter(name); };
    QStringList keptWhileShown;
    dialogs_->onShow = [&](const ScriptedDialogs::Record&) { keptWhileShown = kept(); };
    if (!script.isEmpty())
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^quorvane: .* the script of the upper pane is "
                                                            "kept in %1/복구-\\d{8}-\\d{6}\\.txt$")
                                                 .arg(QRegularExpression::escape(expectedFolder.path()))));

    form_->AbortOnTransferError(57);
    QVERIFY(form_->unloaded());
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(dialogs_->records.first().text, WindowTexts::abortMessage(57));
    if (script.isEmpty()) {
        QVERIFY(kept().isEmpty());
        // Looks in appDir too, so an empty script written to the fallback folder would also be
        // noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{});
        return;
    }
    // Kept before the box is shown, as the plain text the pane saves, where the file list looks.
    QCOMPARE(keptWhileShown.size(), 1);
    // The same single file before and after the box: unloading neither removes it nor writes a
    // second one.
    QCOMPARE(kept(), keptWhileShown);
    QVERIFY(form_->File1->matches(kept().first()));
    qv::TextPane probe;
    // Read back through a separate pane, so the comparison covers the whole way to disk and back,
    // with the line break and the Korean text of the first row.
    QCOMPARE(probe.loadFile(expectedFolder.filePath(kept().first()), 1), 0);
    QCOMPARE(probe.text(), script);
}

void TestFrmSerial::abortAfterUnloadDoesNothing()
{
    showAndActivate();
    QSignalSpy unloads(form_.get(), &FrmSerial::Unload);
    // A second failure reported from inside the first abort's box, and one after the window closed.
    dialogs_->onShow = [&](const ScriptedDialogs::Record&) { form_->AbortOnTransferError(13); };
    form_->AbortOnTransferError(5);
    dialogs_->onShow = nullptr;
    form_->AbortOnTransferError(8020);
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(unloads.size(), 1);
}

void TestFrmSerial::closingRaisesUnloadOnce()
{
    // Closed before it was ever shown (during start-up), then again.
    QSignalSpy unloads(form_.get(), &FrmSerial::Unload);
    // Unload belongs to the form's life and not to its visibility: closing a form that was not yet
    // shown raises it as well.
    QVERIFY(form_->close());
    QCOMPARE(unloads.size(), 1);
    QVERIFY(form_->unloaded());

    // Showing the form again does not reset unloaded(), so the second close succeeds and hides the
    // window without a second Unload.
    form_->show();
    QVERIFY(form_->close());
    QCOMPARE(unloads.size(), 1);
    QVERIFY(!form_->isVisible());
}

void TestFrmSerial::closeInsideUnloadRaisesItOnce()
{
    showAndActivate();
    int unloads = 0;
    connect(form_.get(), &FrmSerial::Unload, this, [&] {
        ++unloads;
        // unloaded() must already be true when the signal goes out. That is what stops the close
        // and the abort below from raising Unload again or showing a box from within the handler.
        QVERIFY(form_->unloaded());
        form_->close(); // a nested handler closing again
        form_->AbortOnTransferError(5);
    });
    QVERIFY(form_->close());
    QCOMPARE(unloads, 1);
    QVERIFY(dialogs_->records.isEmpty());
    QVERIFY(!form_->isVisible());
}

// With Qt Widgets in use the macro creates a QApplication, which the form needs, and runs the
// slots. The moc output is included below it because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(TestFrmSerial)
#include "tst_frmserial.moc"
