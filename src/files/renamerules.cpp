#include "files/renamerules.h"

// std
#include <algorithm>

namespace qv
{
namespace
{

QString lowerTail(const QString& s)
{
    // The tail of the original text, lower-cased: lower-casing first could change the length.
    return s.right(4).toLower();
}

bool isRecognised(const QString& extension)
{
    return extension == QLatin1String(".txt") || extension == QLatin1String(".bat") ||
           extension == QLatin1String(".hex");
}

} // namespace

QString RenameRules::oldExtension(const QString& selected)
{
    return lowerTail(selected);
}

QString RenameRules::prompt(const QString& selected)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("새로운 이름을 입력하세요") + crlf + crlf +
           QStringLiteral("    확장자를 생략하면 기존 형식으로 저장 됩니다") + crlf +
           QStringLiteral("    확장자가 기존형식과 다르면 변경됩니다.") + crlf +
           QStringLiteral("    *.(txt) 또는 *.(bat) 또는 *.(hex)") + crlf + crlf +
           QStringLiteral("기존화일명 : ") + selected;
}

QString RenameRules::defaultAnswer(const QString& selected)
{
    return QLatin1Char('*') + oldExtension(selected);
}

bool RenameRules::cancels(const QString& answer)
{
    const QString lower = answer.toLower();
    return lower.isEmpty() || lower == QLatin1String("*.txt") || lower == QLatin1String("*.bat") ||
           lower == QLatin1String("*.hex");
}

std::optional<QString> RenameRules::newName(const QString& selected, const QString& answer)
{
    if (cancels(answer))
        return std::nullopt;
    // ".rtf" is never taken from the answer: only the three plain kinds change a file's extension.
    const QString tail = lowerTail(answer);
    const QString newExt = isRecognised(tail) ? tail : oldExtension(selected);
    // The answer's own last four characters give way: lower-casing may have made them longer.
    if (tail == newExt)
        return answer.left(answer.size() - std::min<qsizetype>(4, answer.size())) + newExt;
    return answer + newExt;
}

bool RenameRules::acceptableName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c == QChar(0x7F))
            return false;
        switch (c.unicode()) {
        case '/':
        case '\\':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
        case ':':
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace qv
