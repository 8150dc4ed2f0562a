#pragma once

// Qt
#include <QString>

// std
#include <optional>

namespace qv
{

// The naming rules of the file list's rename: the prompt, the offered default and how a typed answer
// becomes the new file name. Extensions are compared in lower case and the recognised ones are written in
// lower case; the rest of the name keeps the case in which it was typed.
class RenameRules
{
public:
    // The last four characters of the lower-cased name, for example ".txt".
    [[nodiscard]] static QString oldExtension(const QString& selected);
    // The input box's prompt, ending with the selected name.
    [[nodiscard]] static QString prompt(const QString& selected);
    // The input box's default text: "*" and the old extension.
    [[nodiscard]] static QString defaultAnswer(const QString& selected);
    // True for an answer that names nothing: empty, or one of the offered templates "*.txt", "*.bat",
    // "*.hex".
    [[nodiscard]] static bool cancels(const QString& answer);
    // The new file name (without folder) for an answer, or nothing when the answer cancels.
    [[nodiscard]] static std::optional<QString> newName(const QString& selected, const QString& answer);
    // False for a name that would leave the folder (a path separator, "." or "..") or that the file systems
    // of the original platform refuse (control characters and * ? " < > | : \).
    [[nodiscard]] static bool acceptableName(const QString& name);
};

} // namespace qv
