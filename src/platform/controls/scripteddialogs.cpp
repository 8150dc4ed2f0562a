/*
 * Answers dialogs without opening a window: each call appends a Record, runs onShow if it is set
 * and then, except for a plain notice, takes the front Answer of one queue shared by all kinds of
 * box. Answers must be queued in the order the boxes will ask, since nothing checks that an answer
 * suits the box that takes it.
 */
#include "platform/controls/scripteddialogs.h"

namespace qv
{

std::optional<ScriptedDialogs::Answer> ScriptedDialogs::next()
{
    if (answers.empty())
        return std::nullopt;
    // Member by member: moving the whole std::optional<QString> trips gcc 12's -Wmaybe-uninitialized.
    Answer& front = answers.front();
    std::optional<Answer> a(std::in_place);
    a->button = front.button;
    a->text = std::move(front.text);
    if (front.file)
        a->file.emplace(std::move(*front.file));
    answers.pop_front();
    return a;
}

int ScriptedDialogs::message(QWidget*, const QString& text, MsgButtons buttons, MsgIcon icon,
                             const QString& title)
{
    Record r{Kind::Message, text, title, buttons, icon, {}, {}};
    records.append(r);
    if (onShow)
        onShow(r);
    if (buttons == MsgButtons::Ok)
        return MsgOk; // a notice takes no answer from the queue
    auto a = next();
    return a ? a->button : MsgNo;
}

QString ScriptedDialogs::input(QWidget*, const QString& prompt, const QString& title,
                               const QString& defaultText)
{
    Record r{Kind::Input, prompt, title, MsgButtons::Ok, MsgIcon::None, defaultText, {}};
    records.append(r);
    if (onShow)
        onShow(r);
    auto a = next();
    return a ? a->text : QString();
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget*, const SaveFileRequest& request)
{
    Record r{Kind::Save, {}, request.title, MsgButtons::Ok, MsgIcon::None, {}, request};
    records.append(r);
    if (onShow)
        onShow(r);
    auto a = next();
    // An empty queue and an answer without a file both come out as Cancel.
    return a ? a->file : std::nullopt;
}

ScriptedDialogs& ScriptedDialogs::installNew()
{
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // Taken before the move leaves the unique_ptr null; the object itself stays where it is.
    ScriptedDialogs& ref = *dialogs;
    Dialogs::install(std::move(dialogs));
    return ref;
}

} // namespace qv
