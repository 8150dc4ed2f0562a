#pragma once

// Qt
#include <QString>
#include <QStringList>

// std
#include <memory>
#include <optional>

class QWidget;

namespace qv
{

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Question, Information, Exclamation, Critical };

// Answers of a message box, numbered as the classic toolkit numbers them (Yes is 6).
inline constexpr int MsgOk = 1;
inline constexpr int MsgYes = 6;
inline constexpr int MsgNo = 7;

struct SaveFileRequest {
    QString title;       // empty: the dialog's standard title
    QString filter;      // "description|pattern|description|pattern|..." as the caller gives it
    int filterIndex = 1; // 1-based pair preselected
    bool overwritePrompt = true;
    QString directory; // the folder shown first (empty: the platform's choice)
    QString fileName;  // the full name offered (empty: none); its folder is then the one shown first
};

// The one seam through which every modal box and the save dialog pass. The program installs the Qt one;
// tests install a scripted one that answers and records every text and title.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // Shows a modal message box; title empty means the application's title. Returns MsgOk, MsgYes or MsgNo.
    virtual int message(QWidget* parent, const QString& text, MsgButtons buttons, MsgIcon icon,
                        const QString& title) = 0;
    // Shows the input box; returns the text typed, or an empty text when cancelled.
    virtual QString input(QWidget* parent, const QString& prompt, const QString& title,
                          const QString& defaultText) = 0;
    // Shows the save-file dialog; returns the full chosen name, or nothing on Cancel.
    virtual std::optional<QString> saveFile(QWidget* parent, const SaveFileRequest& request) = 0;

    // The dialogs in use (the Qt ones unless a test installed others).
    static Dialogs& current();
    // Installs new dialogs and returns the previous ones.
    static std::unique_ptr<Dialogs> install(std::unique_ptr<Dialogs> dialogs);
};

// The title an untitled box shows.
[[nodiscard]] QString applicationTitle();

// Splits "description|pattern|description|pattern|" into the name filters QFileDialog understands:
// "description (pattern)", or the description alone when it already ends with its pattern in parentheses.
// Patterns separated by ';' are shown separated by blanks, as QFileDialog reads them.
[[nodiscard]] QStringList fileDialogFilters(const QString& filter);

} // namespace qv
