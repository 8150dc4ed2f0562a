#include "app/frmserial.h"

// platform
#include "platform/comm/serialcomm.h"
#include "platform/controls/combolist.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/echo.h"
#include "platform/errorcodes.h"
#include "platform/intervaltimer.h"
#include "platform/pane/textpane.h"

// app
#include "app/fontchoice.h"
#include "app/windowtexts.h"

// Qt
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

// std
#include <algorithm>

namespace qv
{
namespace
{
// The fallback fonts run wider than the classic bitmap fonts the sizes were made for: a caption that
// would not fit its control gets a smaller size of the same font instead of being cut off.
void shrinkToFit(QWidget* w, const QString& text, int room)
{
    QFont f = w->font();
    const qreal smallest = f.pointSizeF() * 0.7;
    while (QFontMetrics(f).horizontalAdvance(text) > room && f.pointSizeF() - 0.25 >= smallest)
        f.setPointSizeF(f.pointSizeF() - 0.25);
    if (f != w->font())
        w->setFont(f);
}
} // namespace

int FrmSerial::twips(int value)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return qRound(value / 15.0 * dpi / 96.0);
}

FrmSerial::FrmSerial(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmSerial"));
    setWindowTitle(WindowTexts::caption());
    // A fixed single border: no maximize button, and the size follows the contents only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    createControls();
    applyFonts();
    setFocusOrder();
    // Fixed once, from the contents: a size constraint on the layout instead would lay the whole window out
    // again for every caption change during a send.
    ensurePolished();
    setFixedSize(sizeHint());
}

FrmSerial::~FrmSerial() = default;

void FrmSerial::createControls()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);

    auto place = [](QWidget* w, const char* name, int left, int top, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(twips(left), twips(top), twips(width), twips(height));
    };
    auto label = [&](const char* name, const QString& text, int left, int top, int width, int height) {
        auto* l = new QLabel(text, client);
        // Centred across, at the top: the dump headers overlap the input pane below them.
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        place(l, name, left, top, width, height);
        return l;
    };
    auto combo = [&](const char* name, const QStringList& entries, int left) {
        auto* c = new ComboList(client);
        c->addItems(entries);
        c->setCurrentIndex(-1);
        place(c, name, left, 240, 1095, 315);
        return c;
    };
    auto button = [&](const char* name, const QString& text, int left) {
        auto* b = new QPushButton(text, client);
        b->setAutoDefault(false);
        place(b, name, left, 3720, 1335, 495);
        return b;
    };

    Label1 = label("Label1", QStringLiteral("Port"), 120, 0, 1095, 255);
    Label2 = label("Label2", QStringLiteral("Baudrate"), 1320, 0, 1095, 255);
    Label3 = label("Label3", QStringLiteral("Databits"), 2520, 0, 1095, 255);
    Label4 = label("Label4", QStringLiteral("Parity"), 3720, 0, 1095, 255);
    Label5 = label("Label5", QStringLiteral("Stopbits"), 4920, 0, 1095, 255);
    Label6 = label("Label6", QStringLiteral("Flowcontrol"), 6120, 0, 1095, 255);

    // The box is narrower than its caption: the caption stays the control's text (and accessible name)
    // but only the box shows, as with the classic control of that size.
    Check1 = new QCheckBox(QStringLiteral("Check1"), client);
    place(Check1, "Check1", 960, 25, 255, 195);
    Check1->setForegroundRole(QPalette::WindowText);
    // The style's box may be a pixel taller than the control (13 px at 96 dpi): draw it to fit.
    const int box =
        std::min(Check1->height(), Check1->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, Check1));
    Check1->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(box));

    const std::array<QStringList, 6> entries = WindowTexts::settingEntries();
    Combo1 = combo("Combo1", entries[0], 120);
    Combo2 = combo("Combo2", entries[1], 1320);
    Combo3 = combo("Combo3", entries[2], 2520);
    Combo4 = combo("Combo4", entries[3], 3720);
    Combo5 = combo("Combo5", entries[4], 4920);
    Combo6 = combo("Combo6", entries[5], 6120);

    OutputTextBox = new TextPane(client);
    place(OutputTextBox, "OutputTextBox", 120, 600, 7095, 3015);
    OutputProgressBar = new QProgressBar(client);
    place(OutputProgressBar, "OutputProgressBar", 120, 3600, 7095, 135);
    OutputProgressBar->setRange(0, 160);
    OutputProgressBar->setValue(0);
    OutputProgressBar->setTextVisible(false);

    cmdPrinting = button("cmdPrinting", QStringLiteral("Printing"), 120);
    cmdFeeding = button("cmdFeeding", QStringLiteral("Feeding"), 1560);
    cmdClear = button("cmdClear", QStringLiteral("Clear"), 3000);
    cmdCommDefault = button("cmdCommDefault", QStringLiteral("Comm Default"), 4440);
    TextSave = button("TextSave", QStringLiteral("Save"), 5880);

    Dir1 = new DirListBox(client);
    place(Dir1, "Dir1", 120, 4320, 3495, 1980);
    File1 = new FileListBox(client);
    place(File1, "File1", 3720, 4320, 3495, 1980);
    File1->setPattern(WindowTexts::scriptPattern());

    Label7 = label("Label7", QStringLiteral("Line"), 120, 6315, 855, 255);
    Label8 = label("Label8", QStringLiteral("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"), 950, 6315,
                   4455, 255);
    Label9 = label("Label9", QStringLiteral("Text Data"), 5400, 6315, 1575, 255);

    // The dump pane takes no drop: dropped text would break its grid as a paste in the middle of a line does.
    InputTextBox = new DumpView(client);
    place(InputTextBox, "InputTextBox", 120, 6480, 7095, 2895);
    // A dump line's 75 columns fit beside the vertical scroll bar (the dump font keeps the classic width),
    // but the plain text layout reserves a few pixels more than the text takes and would show a horizontal
    // bar that covers the last line for one pixel of scrolling. The caret still scrolls a longer line that
    // the user types into the pane.
    InputTextBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    InputProgressBar = new QProgressBar(client);
    place(InputProgressBar, "InputProgressBar", 120, 9360, 7095, 135);
    InputProgressBar->setRange(0, 160);
    InputProgressBar->setValue(0);
    InputProgressBar->setTextVisible(false);

    QAction* test = menuBar()->addAction(QStringLiteral("Test"));
    test->setObjectName(QStringLiteral("mnuTEST"));
    mnuTEST[0] = test;
    connect(test, &QAction::triggered, this, [this] { emit mnuTESTClick(0); });

    OutputProgressBarTimer = new IntervalTimer(this);
    OutputProgressBarTimer->setObjectName(QStringLiteral("OutputProgressBarTimer"));
    InputProgressBarTimer = new IntervalTimer(this);
    InputProgressBarTimer->setObjectName(QStringLiteral("InputProgressBarTimer"));
    MSComm1 = new SerialComm(this);
    MSComm1->setObjectName(QStringLiteral("MSComm1"));

    // The listed outer size is smaller than the controls' extent: the client area holds every control in
    // full, with the left margin (120 twips) repeated on the right and at the bottom.
    QRect extent;
    for (QWidget* w : client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        extent = extent.united(w->geometry());
    client->setFixedSize(extent.right() + 1 + twips(120), extent.bottom() + 1 + twips(120));

    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, Label3, Label4, Label5, Label6, Label7,
                                                      Label8, Label9, OutputProgressBar, InputProgressBar})
        w->setFocusPolicy(Qt::NoFocus);
    // The classic panes draw their text 45 twips (3 px at 96 dpi) inside their outer edge, border included:
    // the dump's columns then stand under their headers, which the control table places for that inset.
    OutputTextBox->setTextInset(std::max(0, twips(45) - OutputTextBox->frameWidth()));
    InputTextBox->setTextInset(std::max(0, twips(45) - InputTextBox->frameWidth()));
    // Tab leaves the panes, as it leaves every other control: the focus order is the Tab order.
    OutputTextBox->setTabChangesFocus(true);
    InputTextBox->setTabChangesFocus(true);

    connect(OutputTextBox, &TextPane::GotFocus, this, &FrmSerial::OutputTextBox_GotFocus);
    connect(InputTextBox, &DumpView::GotFocus, this, &FrmSerial::InputTextBox_GotFocus);
    connect(OutputTextBox, &TextPane::MouseUp, this, &FrmSerial::OutputTextBox_MouseUp);
    connect(cmdClear, &QPushButton::clicked, this, &FrmSerial::cmdClear_Click);
}

void FrmSerial::applyFonts()
{
    const FontChoice fonts = FontChoice::fromSystem();
    const QString sans = QStringLiteral("MS Sans Serif");
    const QString gothic = QStringLiteral("MS Gothic");
    setFont(fonts.font(sans, 9.75));
    menuBar()->setFont(font());
    Check1->setFont(fonts.font(QStringLiteral("굴림"), 9));
    for (ComboList* c : settingLists())
        c->setFont(fonts.font(sans, 8.25));
    File1->setFont(fonts.font(sans, 8.25));
    for (QPushButton* b : {cmdPrinting, cmdFeeding, cmdClear, TextSave})
        b->setFont(fonts.font(sans, 12));
    OutputTextBox->setFont(fonts.font(gothic, 11.25));
    // The dump and its headers: columns of exactly the classic font's width.
    const QFont dump = fonts.halfWidthFont(9, this);
    InputTextBox->setFont(dump);
    for (QLabel* l : {Label7, Label8, Label9})
        l->setFont(dump);

    for (QLabel* l : {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9})
        shrinkToFit(l, l->text(), l->width());
    for (QPushButton* b : {cmdPrinting, cmdFeeding, cmdClear, cmdCommDefault, TextSave}) {
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        shrinkToFit(b, b->text(), b->width() - 2 * frame - margin);
    }
}

void FrmSerial::setFocusOrder()
{
    const std::initializer_list<QWidget*> order = {
        OutputTextBox, cmdPrinting, cmdFeeding, cmdClear, cmdCommDefault, TextSave, Combo1, Combo2,
        Combo3,        Combo4,      Combo5,     Combo6,   Check1,         Dir1,     File1,  InputTextBox};
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}

void FrmSerial::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shownOnce_ || event->spontaneous())
        return;
    shownOnce_ = true;
    // The first control of the focus order takes the focus on the first show. A window that is not
    // active yet gets its focus event only with the activation, which the pane does not report as
    // GotFocus: run the handler here so that focusPane is 1 from the start either way.
    OutputTextBox->setFocus(Qt::TabFocusReason);
    if (state_.focusPane != 1)
        OutputTextBox_GotFocus();
}

void FrmSerial::OutputTextBox_GotFocus()
{
    state_.focusPane = 1;
    OutputTextBox->setBackColor(QColor(255, 255, 255));
    InputTextBox->setBackColor(palette().color(QPalette::Midlight));
}

void FrmSerial::InputTextBox_GotFocus()
{
    state_.focusPane = 2;
    OutputTextBox->setBackColor(palette().color(QPalette::Midlight));
    InputTextBox->setBackColor(QColor(255, 255, 255));
}

void FrmSerial::OutputTextBox_MouseUp(int button)
{
    if (button != 2)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text();
    clipboard->clear();
    clipboard->setText(text);
}

void FrmSerial::cmdClear_Click()
{
    if (state_.focusPane == 1) {
        OutputTextBox->setFocus(Qt::OtherFocusReason);
        OutputTextBox->setText(QString());
    } else if (state_.focusPane == 2) {
        InputTextBox->setFocus(Qt::OtherFocusReason);
        InputTextBox->setText(QString());
    }
}

void FrmSerial::keepScript()
{
    // A script loaded or saved and not changed since is in its file already. The script of a send that
    // failed is kept all the same: a record of what was being sent, whatever its file holds later.
    if (OutputTextBox->textLength() == 0 || (state_.sending == 0 && !OutputTextBox->changedSinceFile()))
        return;
    const QString appDir = state_.appDir.isEmpty() ? QDir::currentPath() : state_.appDir;
    const QString data = QDir(appDir).filePath(WindowTexts::dataFolderName());
    const QDir folder(QFileInfo(data).isDir() ? data : appDir);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = folder.filePath(QStringLiteral("복구-%1.txt").arg(stamp));
    for (int n = 2; QFileInfo(path).exists() || QFileInfo(path).isSymLink(); ++n)
        path = folder.filePath(QStringLiteral("복구-%1-%2.txt").arg(stamp).arg(n));
    const QString shown = echo::escaped(QDir::toNativeSeparators(path));
    if (const int code = OutputTextBox->saveFile(path, 1))
        qWarning("quorvane: the script of the upper pane could not be kept in %s (error %d)",
                 qUtf8Printable(shown), code);
    else
        qWarning("quorvane: the program ends after a failed transfer; the script of the upper pane is kept "
                 "in %s",
                 qUtf8Printable(shown));
}

void FrmSerial::AbortOnTransferError(int code)
{
    if (aborting_ || unloaded_)
        return;
    aborting_ = true;
    keepScript();
    emit transferAborting(code);
    Dialogs::current().message(this, WindowTexts::abortMessage(code), MsgButtons::Ok, MsgIcon::None,
                               QString());
    close();
}

void FrmSerial::closeEvent(QCloseEvent* event)
{
    if (!unloaded_) {
        unloaded_ = true;
        emit Unload();
    }
    event->accept(); // closing is never cancelled
}

} // namespace qv
