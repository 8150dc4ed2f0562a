#pragma once

// platform
#include "platform/controls/dialogs.h"

// Qt
#include <QList>

// std
#include <deque>
#include <functional>

namespace qv
{

// Dialogs for tests: each box is recorded and answered from a queue of answers. With the queue empty a
// message box answers OK (or No for a question), the input box is cancelled and the save dialog too.
class ScriptedDialogs : public Dialogs
{
public:
    enum class Kind { Message, Input, Save };
    struct Record {
        Kind kind;
        QString text;  // message text or input prompt
        QString title; // as given by the caller (empty: the application's title)
        MsgButtons buttons = MsgButtons::Ok;
        MsgIcon icon = MsgIcon::None;
        QString defaultText;     // input box
        SaveFileRequest request; // save dialog
    };
    struct Answer {
        int button = MsgOk;          // message box
        QString text;                // input box
        std::optional<QString> file; // save dialog (nothing = Cancel)
    };

    QList<Record> records;
    std::deque<Answer> answers;
    // Runs while a box is "open", before it is answered: lets a test act from inside a modal box.
    std::function<void(const Record&)> onShow;

    void answerButton(int button) { answers.push_back(Answer{button, {}, {}}); }
    void answerText(const QString& text) { answers.push_back(Answer{MsgOk, text, {}}); }
    void answerFile(std::optional<QString> file) { answers.push_back(Answer{MsgOk, {}, std::move(file)}); }

    int message(QWidget* parent, const QString& text, MsgButtons buttons, MsgIcon icon,
                const QString& title) override;
    QString input(QWidget* parent, const QString& prompt, const QString& title,
                  const QString& defaultText) override;
    std::optional<QString> saveFile(QWidget* parent, const SaveFileRequest& request) override;

    // Installs a fresh ScriptedDialogs and returns it (owned by the seam).
    static ScriptedDialogs& installNew();

private:
    std::optional<Answer> next();
};

} // namespace qv
