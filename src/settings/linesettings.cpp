#include "settings/linesettings.h"

// platform
#include "platform/controls/combolist.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/echo.h"
#include "platform/errorcodes.h"
#include "platform/pane/textpane.h"

// dump
#include "dump/dumpview.h"

// script
#include "script/samplescripts.h"

// app
#include "app/windowtexts.h"

// Qt
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>

// std
#include <cerrno>
#include <cstring>

// system
#include <sys/stat.h>

namespace qv
{

namespace
{

const QString kSettingsFile = QStringLiteral("Serial.cfg");
// Comm Default differs from the start-up defaults in the baud rate: entry 6, "19200".
constexpr std::array<int, 6> kCommDefault{0, 6, 1, 2, 0, 0};

} // namespace

LineSettings::LineSettings(LineSettingsView view) : QObject(view.window), view_(std::move(view))
{
    view_.onUnload(this, [this] { Form_Unload(); });
    connect(view_.cmdCommDefault, &QPushButton::clicked, this, &LineSettings::cmdCommDefault_Click);
    connect(view_.Combo6, &ComboList::GotFocus, this, &LineSettings::Combo6_GotFocus);
    flowList_ = view_.Combo6;
    view_.Combo6->installEventFilter(this);
}

void LineSettings::Form_Load()
{
    view_.Check1->setToolTip(QStringLiteral("시리얼을 항상 ON 하실려면 Check 하세요"));
    *view_.linkOpen = 0;
    *view_.appDir = QDir::currentPath();
    if (!loadSaved())
        Fallback();
}

bool LineSettings::loadSaved()
{
    const QString dataFolder = QDir(*view_.appDir).filePath(WindowTexts::dataFolderName());
    const QString problem = dataFolderProblem(dataFolder);
    if (!problem.isEmpty()) {
        // The lists show the working directory instead, and the user learns why the folder is not there.
        qWarning("quorvane: %s; the lists show %s", qUtf8Printable(problem),
                 qUtf8Printable(echo::escaped(QDir::toNativeSeparators(*view_.appDir))));
        (void)view_.Dir1->setPath(*view_.appDir);
        (void)view_.File1->setNativePath(view_.Dir1->nativePath());
        return false;
    }
    if (view_.Dir1->setPath(dataFolder) != err::Ok)
        return false;
    if (view_.File1->setNativePath(view_.Dir1->nativePath()) != err::Ok)
        return false;

    QString skipped;
    const std::optional<SettingsFile::Values> values = SettingsFile::read(settingsPath(), &skipped);
    if (!skipped.isEmpty())
        qWarning("quorvane: %s is not read: %s; the default settings are used",
                 qUtf8Printable(echo::escaped(QDir::toNativeSeparators(settingsPath()))),
                 qUtf8Printable(skipped));
    if (!values)
        return false;
    storeSaved(*values);
    selectEntries({*view_.savedPort, *view_.savedBaud, *view_.savedDataBits, *view_.savedParity,
                   *view_.savedStopBits, *view_.savedFlow});
    // Ticking runs the click behaviour of Check1 now, nested: it locks the lists and opens the port.
    view_.Check1->setChecked(*view_.savedKeepOpen == 1);
    // A port that would not open has unticked the box again.
    return check1Value() == *view_.savedKeepOpen;
}

QString LineSettings::dataFolderProblem(const QString& dataFolder)
{
    const QFileInfo data(dataFolder);
    const QString shown = echo::escaped(QDir::toNativeSeparators(dataFolder));
    // Anything of that name counts as existing, a file or a dangling link too; showing it then fails.
    if (!data.exists() && !data.isSymLink()) {
        if (::mkdir(QFile::encodeName(dataFolder).constData(), 0777) != 0)
            return QStringLiteral("the data folder %1 cannot be created: %2")
                .arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
        // A data folder made now starts with a few scripts to try; one that cannot be written is left out.
        (void)SampleScripts::write(dataFolder);
        return {};
    }
    if (!data.isDir())
        return QStringLiteral("%1 is in the place of the data folder but is not a folder").arg(shown);
    if (!data.isReadable() || !data.isExecutable())
        return QStringLiteral("the data folder %1 cannot be opened: permission denied").arg(shown);
    return {};
}

void LineSettings::Fallback()
{
    storeSaved(SettingsFile::defaults);
    const auto& d = SettingsFile::defaults;
    selectEntries({d[0], d[1], d[2], d[3], d[4], d[5]});
    // Check1 keeps its value: it is unticked on every way that leads here.
    // Settings the user saved stay in the file when only this start could not use them (the port of a
    // saved keep-open mode is unplugged, the data folder is blocked): the window starts with the defaults,
    // the unload compares with them, and only a confirmed change at closing rewrites the file.
    if (SettingsFile::read(settingsPath()))
        return;
    if (SettingsFile::write(settingsPath(), SettingsFile::defaults) != err::Ok)
        LastResort();
}

void LineSettings::LastResort()
{
    view_.Dir1->refresh();
    view_.File1->refresh();
}

void LineSettings::Form_Unload()
{
    const auto lists = view_.settingLists;
    const std::array<int, 6> saved{*view_.savedPort,   *view_.savedBaud,     *view_.savedDataBits,
                                   *view_.savedParity, *view_.savedStopBits, *view_.savedFlow};
    int changed = 0;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (lists[i]->currentIndex() != saved[i])
            ++changed;
    }
    // The box is ticked before its open is tried: a window closed during the open's wait or behind its
    // failure box has a port that never opened, and keep-open mode stays as it was saved.
    const bool neverOpened = check1Value() == 1 && *view_.linkOpen == 0;
    const int keepOpen = neverOpened ? *view_.savedKeepOpen : check1Value();
    if (keepOpen != *view_.savedKeepOpen)
        ++changed;
    if (changed == 0)
        return;

    const int answer = Dialogs::current().message(
        view_.window, QStringLiteral("통신상태가 변경되었습니다. 저장하시겠습니까?"), MsgButtons::YesNo,
        MsgIcon::Question, WindowTexts::caption());
    if (answer != MsgYes)
        return;
    SettingsFile::Values values{};
    for (std::size_t i = 0; i < lists.size(); ++i)
        values[i] = lists[i]->currentIndex();
    values[6] = keepOpen;
    // The window closes whatever happens, but the user learns that the settings were not kept.
    if (SettingsFile::write(settingsPath(), values) != err::Ok)
        (void)Dialogs::current().message(view_.window,
                                         QStringLiteral("Serial.cfg 파일을 저장할 수 없습니다."),
                                         MsgButtons::Ok, MsgIcon::None, QStringLiteral("오류"));
}

void LineSettings::cmdCommDefault_Click()
{
    // When the box was ticked, its click behaviour unlocks the lists and closes the link.
    view_.Check1->setChecked(false);
    const auto focusPane = *view_.focusPane;
    if (focusPane == 1)
        view_.OutputTextBox->setFocus(Qt::OtherFocusReason);
    else if (focusPane == 2)
        view_.InputTextBox->setFocus(Qt::OtherFocusReason);
    selectEntries(kCommDefault);
}

void LineSettings::Combo6_GotFocus()
{
    Dialogs::current().message(view_.window, QStringLiteral("현재 설정되지 않습니다. "), MsgButtons::Ok,
                               MsgIcon::None, QString());
    view_.OutputTextBox->setFocus(Qt::OtherFocusReason);
}

bool LineSettings::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by address only: the list's last events come while the window is already being destroyed.
    if (watched != flowList_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        // The focus has already been given (and moved on) by the time the press arrives here.
        return true;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key != Qt::Key_Tab && key != Qt::Key_Backtab;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void LineSettings::selectEntries(const std::array<int, 6>& indices)
{
    const auto lists = view_.settingLists;
    for (std::size_t i = 0; i < lists.size(); ++i)
        lists[i]->setCurrentIndex(indices[i]);
}

void LineSettings::storeSaved(const SettingsFile::Values& values)
{
    *view_.savedPort = static_cast<std::int16_t>(values[0]);
    *view_.savedBaud = static_cast<std::int16_t>(values[1]);
    *view_.savedDataBits = static_cast<std::int16_t>(values[2]);
    *view_.savedParity = static_cast<std::int16_t>(values[3]);
    *view_.savedStopBits = static_cast<std::int16_t>(values[4]);
    *view_.savedFlow = static_cast<std::int16_t>(values[5]);
    *view_.savedKeepOpen = static_cast<std::int16_t>(values[6]);
}

int LineSettings::check1Value() const
{
    return view_.Check1->isChecked() ? 1 : 0;
}

QString LineSettings::settingsPath() const
{
    return QDir(*view_.appDir).filePath(kSettingsFile);
}

} // namespace qv
